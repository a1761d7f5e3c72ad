#!/usr/bin/env bash
# Sets everything up, then runs every test suite: C++ (ctest, including the real-window and
# real-process tests), the page's unit tests (Vitest) and the browser tests (Playwright).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/node_env.sh
use_project_node

status=0
bash scripts/check_layout.sh || status=1
npm run -s typecheck || status=1
npx eslint ui || status=1
bash scripts/check_format.sh || status=1
bash scripts/session.sh ctest --test-dir build --output-on-failure -j 4 || status=1
npx vitest run || status=1
# The assistant's browser tests keep its key in the private session's keyring.
bash scripts/session.sh npx playwright test || status=1
exit "$status"
