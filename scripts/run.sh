#!/usr/bin/env bash
# Sets everything up, then starts the program (on its default vault, unless configured).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/node_env.sh
use_project_node
exec ./build/src/gtk_shell/scrivlet
