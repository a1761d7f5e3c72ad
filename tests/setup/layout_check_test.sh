#!/usr/bin/env bash
# scripts/check_layout.sh on small trees: each case adds one file to a clean tree.
set -uo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check_layout.sh"
failures=0

run_case() {  # name, expected status, then path=content pairs
  local name=$1 want=$2
  shift 2
  local dir
  dir=$(mktemp -d)
  mkdir -p "$dir/src/lib" "$dir/src/fs"
  printf '#include "result.hpp"\n#include <string>\n' >"$dir/src/lib/json.hpp"
  printf '#pragma once\n' >"$dir/src/lib/result.hpp"
  printf '#include "lib/json.hpp"\n' >"$dir/src/fs/fs_util.hpp"
  local pair
  for pair in "$@"; do
    mkdir -p "$dir/$(dirname "${pair%%=*}")"
    printf '%s\n' "${pair#*=}" >"$dir/${pair%%=*}"
  done
  git -C "$dir" init -q && git -C "$dir" add -A
  local got=0
  bash "$check" "$dir" >/dev/null 2>&1 || got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: status $got, want $want"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
  rm -rf "$dir"
}

run_case "clean tree" 0
run_case "lib includes a command folder" 1 'src/lib/args.cpp=#include "commands/vault/config.hpp"'
run_case "lib includes the app" 1 'src/lib/args.cpp=#include "app/dispatch.hpp"'
run_case "lib includes a missing neighbour" 1 'src/lib/args.cpp=#include "dispatch.hpp"'
run_case "fs includes a command folder" 1 'src/fs/fs_util.cpp=#include "commands/vault/vault_paths.hpp"'
run_case "a command folder may include lib" 0 'src/commands/vault/x.cpp=#include "lib/json.hpp"'
run_case "fake beside product code" 1 'src/commands/ai/fake_service.hpp=#pragma once'
run_case "fixture beside product code" 1 'src/commands/vault/notes_fixture.hpp=#pragma once'
run_case "test support beside product code" 1 'src/app/fs_util_testing.hpp=#pragma once'
run_case "fake in a testing folder" 0 'src/commands/ai/testing/fake_service.hpp=#pragma once'
run_case "product code includes a double" 1 \
  'src/commands/ai/testing/fake_service.hpp=#pragma once' \
  'src/commands/ai/chat.cpp=#include "testing/fake_service.hpp"'
run_case "a test includes a double" 0 \
  'src/commands/ai/testing/fake_service.hpp=#pragma once' \
  'src/commands/ai/chat_test.cpp=#include "testing/fake_service.hpp"'
exit $((failures > 0))
