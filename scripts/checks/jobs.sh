#!/usr/bin/env bash
# VORN_JOBS limits scripts/configure, scripts/test and scripts/format: each hands it to the tool
# that runs jobs (cmake --build, ctest, xargs). The tools are stand-ins here that record their
# arguments, so nothing is built or run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in cmake ctest clang-format; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$tool" "$work" >"$work/bin/$tool"
done
real_xargs=$(command -v xargs)
printf '#!/bin/sh\necho "xargs $*" >>"%s/calls"\nexec %s "$@"\n' "$work" "$real_xargs" \
  >"$work/bin/xargs"
chmod +x "$work/bin"/*

expect() {
  local what=$1 pattern=$2
  if ! grep -q -- "$pattern" "$work/calls"; then
    fail "$what; the calls were:"
    cat "$work/calls" >&2
  fi
}

: >"$work/calls"
PATH="$work/bin:$PATH" VORN_JOBS=3 VORN_BUILD_DIR="$work/build" "$root/scripts/test" >/dev/null
expect "scripts/configure builds with 3 jobs" '^cmake --build .* -j 3'
expect "scripts/test runs the tests with 3 jobs" '^ctest .*-j 3'
expect "scripts/test checks the format with 3 jobs" '^xargs .*-P 3'

: >"$work/calls"
PATH="$work/bin:$PATH" VORN_JOBS=2 "$root/scripts/format" --all
expect "scripts/format formats with 2 jobs" '^xargs .*-P 2'

# A value that is no number of jobs stops the script before it does anything.
: >"$work/calls"
if PATH="$work/bin:$PATH" VORN_JOBS=many "$root/scripts/format" --all 2>/dev/null; then
  fail "VORN_JOBS=many was taken"
fi
if [[ -s "$work/calls" ]]; then
  fail "VORN_JOBS=many still ran:"
  cat "$work/calls" >&2
fi

finish "every script honours VORN_JOBS"
