#!/usr/bin/env bash
# Sets everything up, then starts the program (on its default vault, unless configured).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec ./build/src/gtk_shell/scrivlet
