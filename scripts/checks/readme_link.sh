#!/usr/bin/env bash
# Builds the README's main.c with exactly the commands of its section "Using the library from a
# program of your own" and runs it: the README is the only copy of those commands and of the C
# and C++ files they compile. A program whose C++ file installs the Direct3D stand-in must find a
# Direct3D 12 adapter and write nothing to the standard error; the others must find none and
# write there the library's log of that, and every one a null adapter with a device.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"
build=${VORN_BUILD_DIR:-$root/build}
readme="$root/README.md"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vorn"
ln -s "$root/src" "$work/vorn/src"
ln -s "$build" "$work/vorn/build"

# The section's ```c and ```cpp blocks become the files their first line names ("// NAME"), and
# each of its indented blocks a script of commands.
awk -v dir="$work" '
  /^## / { inside = ($0 == "## Using the library from a program of your own"); next }
  !inside { next }
  fence == 1 && /^```/ { fence = 0; close(file); next }
  fence == 1 {
    if (file == "") {
      if ($0 !~ /^\/\/ [A-Za-z0-9_.]+$/) { print "a cpp block that names no file" > "/dev/stderr"; exit 1 }
      file = dir "/" substr($0, 4)
    }
    print > file
    next
  }
  /^```(c|cpp)$/ { fence = 1; file = ""; next }
  /^    / {
    if (!incommands) { blocks++; incommands = 1 }
    print substr($0, 5) > (dir "/commands." blocks ".sh")
    next
  }
  { incommands = 0 }
' "$readme"

blocks=("$work"/commands.*.sh)
if [[ ! -f "${blocks[0]}" ]]; then
  echo "readme_link: the README's section holds no commands" >&2
  exit 1
fi

if [[ ! -f "$work/main.c" ]]; then
  echo "readme_link: the README's section holds no main.c" >&2
  exit 1
fi

for block in "${blocks[@]}"; do
  echo "readme_link: running the README's commands:"
  sed 's/^/    /' "$block"
  if ! (cd "$work" && bash -euo pipefail "$block"); then
    fail "the commands above"
    continue
  fi
  # The program the block links, and whether one of its objects comes from a file that installs
  # the stand-in.
  program=$(tr '\n' ' ' <"$block" | sed -n 's/.* -o \([A-Za-z0-9_]*\)\( .*\)\{0,1\}$/\1/p')
  [[ -n "$program" ]] || continue
  expected=none
  for object in $(tr '\n' ' ' <"$block" | grep -o '[A-Za-z0-9_]*\.o' | sort -u); do
    source="$work/${object%.o}.cc"
    if [[ -f "$source" ]] && grep -q d3d_standin "$source"; then
      expected=found
    fi
  done
  output=$(cd "$work" && "./$program" 2>"$work/$program.stderr") || {
    fail "$program exited with $?:"
    echo "$output" >&2
    cat "$work/$program.stderr" >&2
    continue
  }
  if ! grep -qx "a buffer of 16 bytes" <<<"$output" ||
    ! grep -qx "d3d12 adapter: $expected" <<<"$output"; then
    fail "$program should say 'a buffer of 16 bytes' and 'd3d12 adapter: $expected':"
    echo "$output" >&2
    continue
  fi
  # What the README says the program writes to the standard error: without the stand-in, the
  # library's log of the Direct3D 12 request that found no libraries, its line and four lines of
  # trace; with it, nothing.
  errors=$(cat "$work/$program.stderr")
  if [[ "$expected" == none ]]; then
    if [[ "$(head -n 1 <<<"$errors")" != \
      "Error: dxgi.dll: cannot open shared object file: No such file or directory" ]] ||
      [[ "$(wc -l <<<"$errors")" != 5 ]] ||
      [[ "$(tail -n +2 <<<"$errors" | grep -cE '^    at [A-Za-z]+ \(src/[^ ]+:[0-9]+\)$')" != 4 ]] ||
      [[ "$(sed -n '2s/^    at \([A-Za-z]*\) .*/\1/p;5s/^    at \([A-Za-z]*\) (\([^:]*\).*/\1 \2/p' \
        <<<"$errors" | tr '\n' ' ')" != "LoadDXGI Initialize src/vorn/native/d3d12/backend_d3d12.cc " ]]; then
      fail "$program should write the README's Direct3D 12 log to the standard error, not:"
      echo "$errors" >&2
      continue
    fi
  elif [[ -n "$errors" ]]; then
    fail "$program should write nothing to the standard error, not:"
    echo "$errors" >&2
    continue
  fi
  echo "readme_link: $program runs"
done
finish
