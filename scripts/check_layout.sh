#!/usr/bin/env bash
# Fails when the folders stop showing the layers: src/lib (and src/fs above it) include nothing
# of ours from higher up, and test doubles live only under tests/ or a testing/ folder, which
# no product file includes.
set -uo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root" || exit 2
problems=()

# Our includes of a file, one a line: the quoted name.
quoted_includes() { sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1"; }

# $1 folder, the rest the top folders of src/ it may include from.
check_layer() {
  local folder=$1
  shift
  local file name top allowed ok
  while IFS= read -r file; do
    while IFS= read -r name; do
      if [[ $name != */* ]]; then
        [ -e "$(dirname "$file")/$name" ] && continue
        problems+=("$file includes \"$name\", which is not beside it")
        continue
      fi
      top=${name%%/*}
      ok=no
      for allowed in "$@"; do [ "$top" = "$allowed" ] && ok=yes; done
      # A testing/ folder beside the file (its own test doubles) is the same layer.
      [ "$top" = testing ] && [ -e "$(dirname "$file")/$name" ] && ok=yes
      [ $ok = yes ] || problems+=("$file includes \"$name\": $folder may use only ${*/%//} of src")
    done < <(quoted_includes "$file")
  done < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | sort)
}

check_layer src/lib lib
check_layer src/fs lib fs

# Test doubles: by name, only under tests/ or a testing/ folder.
while IFS= read -r file; do
  case "/$file" in
    */tests/* | */testing/*) ;;
    *) problems+=("$file is a test double inside a product folder: move it under tests/ or a testing/ folder") ;;
  esac
done < <(git ls-files -- src manifest | grep -E '(^|/)(fake_[^/]*|[^/]*_testing\.[^/]*|[^/]*fixture[^/]*|[^/]*test_support[^/]*|[^/]*_for_tests?\.[^/]*)$')

# Product files never include a test double.
while IFS= read -r file; do
  case "$file" in */testing/* | *_test.cpp | *_test_main.cpp) continue ;; esac
  while IFS= read -r name; do
    [[ $name == testing/* || $name == */testing/* ]] &&
      problems+=("$file is product code but includes the test double \"$name\"")
  done < <(quoted_includes "$file")
done < <(git ls-files -- src manifest | grep -E '\.(cpp|hpp|h)$')

if ((${#problems[@]})); then
  printf '%s\n' "${problems[@]}" >&2
  exit 1
fi
echo "layout: src/lib and src/fs depend on nothing above them; test doubles live apart"
