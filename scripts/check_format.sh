#!/usr/bin/env bash
# The layout of the code is the formatters' business: the page's files as Prettier writes
# them, the native files as clang-format writes them (.clang-format). Either tool's write
# mode mends what this reports.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
npx prettier --check --log-level warn 'ui/**/*.{ts,tsx,css}' 'tests/e2e/**/*.ts' || status=1
git ls-files -z '*.cpp' '*.hpp' | xargs -0 clang-format --dry-run -Werror || status=1
exit "$status"
