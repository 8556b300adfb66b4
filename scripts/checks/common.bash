# What the checks of the scripts share, sourced by each: the root of the tree, and failures said
# under the check's name (its file's name) and counted. Not a check itself: the build runs only
# scripts/checks/*.sh.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check=$(basename "${BASH_SOURCE[1]}" .sh)
failures=0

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
