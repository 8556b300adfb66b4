# What the checks of the scripts share, sourced by each: the root of the tree, and failures said
# under the check's name (its file's name) and counted. Not a check itself: the build runs only
# scripts/checks/*.sh.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check=$(basename "${BASH_SOURCE[1]}" .sh)
failures=0

# The factor of this build's deadlines, as the build wrote it from cmake/flags.cmake: every wait
# of a check is scaled by it, as the tests' waits are (src/kest/utils/test/deadline.h).
time_scale=$(sed -n 's/^#define VORN_TEST_TIME_SCALE \([0-9]*\)$/\1/p' \
  "${VORN_BUILD_DIR:-$root/build}/gen/src/kest/utils/test/time_scale_autogen.h" 2>/dev/null) ||
  true
time_scale=${time_scale:-1}

# wait_for BASE COMMAND...: runs COMMAND every tenth of a second until it succeeds, for at most
# BASE seconds times the build's factor; fails the check, saying how long it waited, when it never
# does.
wait_for() {
  local base=$1
  shift
  local limit=$((base * time_scale)) start=$SECONDS
  until "$@"; do
    if ((SECONDS - start >= limit)); then
      fail "waited $((SECONDS - start)) s of a limit of $limit s ($base s × $time_scale) for: $*"
      return 1
    fi
    sleep 0.1
  done
}

# Says one failure on the standard error and counts it; the check goes on.
fail() {
  echo "$check: FAILED: $*" >&2
  failures=$((failures + 1))
}

# Ends the check: fails after any failure, else says the words given, if any.
finish() {
  if [[ $failures -eq 0 && $# -gt 0 ]]; then
    echo "$check: $*"
  fi
  exit $((failures > 0))
}
