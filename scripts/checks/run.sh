#!/usr/bin/env bash
# scripts/run as a newcomer meets it, with no display: its default run (the flock sample, on
# Vulkan) prints no error, the console programs run as they are, on no display and with no time
# limit, with their own exit status, and a program's standard output is its own.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
unset DISPLAY

work=$(mktemp -d)
server=""
cleanup() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The default run ends at its time limit, which counts as success, and says nothing is wrong.
status=0
VORN_RUN_TIME_LIMIT=4 "$root/scripts/run" >"$work/default" 2>"$work/default.err" || status=$?
if [[ $status -ne 0 ]]; then
  fail "the default run exited with $status:"
  cat "$work/default" "$work/default.err" >&2
elif grep -i -E 'error|warning|failed' "$work/default" "$work/default.err" >&2; then
  fail "the default run printed the lines above"
fi
# The lines of the build and of scripts/run itself.
not_the_program='^\[[0-9]+/[0-9]+\]|^ninja:|^No display:|ran until the time limit'
if grep -E "$not_the_program" "$work/default" >&2; then
  fail "the default run wrote the lines above on its standard output"
fi

# A console program's standard output is the program's alone, and the tools never read
# VORN_RUN_TIME_LIMIT.
status=0
VORN_RUN_TIME_LIMIT=abc "$root/scripts/run" adapter_info >"$work/info" 2>"$work/info.err" ||
  status=$?
"${VORN_BUILD_DIR:-$root/build}/tools/adapter_info" >"$work/info.direct" 2>/dev/null || true
if [[ $status -ne 0 ]]; then
  fail "adapter_info with VORN_RUN_TIME_LIMIT=abc exited with $status:"
  cat "$work/info.err" >&2
elif [[ ! -s $work/info ]] || ! cmp -s "$work/info" "$work/info.direct"; then
  fail "scripts/run adapter_info wrote more than adapter_info does:"
  diff "$work/info.direct" "$work/info" | head -n 20 >&2 || true
fi

# A sample fails on a wrong time limit before anything is built.
status=0
VORN_RUN_TIME_LIMIT=abc "$root/scripts/run" triangle_sample >"$work/limit" 2>"$work/limit.err" ||
  status=$?
if [[ $status -ne 2 ]] ||
   ! grep -q "^VORN_RUN_TIME_LIMIT must be a whole number of seconds, not 'abc'\.$" \
     "$work/limit.err" ||
   [[ -s $work/limit ]]; then
  fail "a sample with VORN_RUN_TIME_LIMIT=abc gave $status and said:"
  cat "$work/limit" "$work/limit.err" >&2
elif grep -E "$not_the_program" "$work/limit.err" >&2; then
  fail "a sample with VORN_RUN_TIME_LIMIT=abc was built first (above)"
fi

# A console program's status is scripts/run's, and it runs on no X server.
status=0
"$root/scripts/run" stage_repeater "$work/missing.wgsl" >"$work/repeater" 2>&1 || status=$?
if [[ $status -ne 1 ]]; then
  fail "stage_repeater on a missing file gave $status, not 1:"
  cat "$work/repeater" >&2
fi
if grep -E 'Xvfb|time limit' "$work/repeater" >&2; then
  fail "stage_repeater was run as a sample (above)"
fi

# The relay server runs past any time limit until it is stopped.
VORN_RUN_TIME_LIMIT=1 "$root/scripts/run" shader_relay -s -p 0 >"$work/server" 2>&1 &
server=$!
# Listening, or ended: the check below says which.
listening_or_ended() {
  grep -q '^Listening on port' "$work/server" || ! kill -0 "$server" 2>/dev/null
}
wait_for 60 listening_or_ended || true
sleep 3
if ! kill -0 "$server" 2>/dev/null; then
  wait "$server" || true
  server=""
  fail "the relay server ended by itself:"
  cat "$work/server" >&2
elif ! grep -q '^Listening on port [1-9][0-9]*\.\.\.$' "$work/server"; then
  fail "the relay server said:"
  cat "$work/server" >&2
fi
if grep -E 'Xvfb|time limit' "$work/server" >&2; then
  fail "the relay server was run as a sample (above)"
fi

finish "the samples and the console programs run as they should"
