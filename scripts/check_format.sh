#!/usr/bin/env bash
# Fails when a C++ file that this branch changed is not laid out as .clang-format says.
# The branch is compared with its merge base on the main line: KARVO_FORMAT_BASE names
# that line (default: origin/main, else main). Uncommitted changes count too.
# With --fix the files are reformatted in place instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

fix=0
if [ "${1:-}" = "--fix" ]; then fix=1; fi

if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "check_format: not a git checkout, nothing to compare" >&2
  exit 0
fi

base_ref="${KARVO_FORMAT_BASE:-}"
if [ -z "$base_ref" ]; then
  for candidate in origin/main main; do
    if git rev-parse --verify --quiet "$candidate^{commit}" >/dev/null; then
      base_ref="$candidate"
      break
    fi
  done
fi
if [ -z "$base_ref" ]; then
  echo "check_format: no main line to compare with (set KARVO_FORMAT_BASE)" >&2
  exit 1
fi
base="$(git merge-base HEAD "$base_ref")"

# Added, copied, modified and renamed files, committed or not, and new files not yet added;
# generated templates (*.h.in) are left out.
mapfile -t files < <({
  git diff --name-only --diff-filter=ACMR "$base" -- '*.h' '*.cpp'
  git ls-files --others --exclude-standard -- '*.h' '*.cpp'
} | sort -u)
if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi

if [ $fix -eq 1 ]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi

status=0
for file in "${files[@]}"; do
  if ! clang-format --dry-run --Werror --style=file "$file" 2>/dev/null; then
    echo "not formatted: $file (scripts/check_format.sh --fix)"
    status=1
  fi
done
exit $status
