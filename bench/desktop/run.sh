#!/usr/bin/env bash
# The desktop benchmark from a fresh clone, in one command: installs the peers it measures
# (bench/desktop/setup.sh), builds the program and the bare window when needed, builds the
# screen helper, and runs the benchmark in a private X session.
#   bash bench/desktop/run.sh [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BENCH_BUILD:-$root/build}
rounds=${1:-3}
bash "$root/bench/desktop/setup.sh"
cd "$root"
source scripts/node_env.sh
use_project_node
ensure_node
[ -d node_modules ] || npm ci --no-audit --no-fund
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j 6 --target scrivlet bare_window
probe="$build/bench/desktop/screen_probe"
mkdir -p "$(dirname "$probe")"
if [ ! -x "$probe" ] || [ bench/desktop/screen_probe.c -nt "$probe" ]; then
  gcc -O2 -Wall -o "$probe" bench/desktop/screen_probe.c -lX11 -lXext -lXtst
fi
exec bash scripts/session.sh /usr/bin/python3 bench/desktop/desktop_bench.py "$probe" "$build" "$rounds"
