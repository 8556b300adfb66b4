#!/usr/bin/env bash
# scripts/setup fetches the SPIRV-Tools source package through a source list made from the
# machine's own apt configuration, and names no package host itself. The configuration here is
# a made-up one that APT_CONFIG points apt-config at.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if grep -n '[a-z]://' "$root/scripts/setup" >&2; then
  fail "scripts/setup names an address (above)"
fi

mkdir -p "$work/etc/sources.list.d" "$work/etc/apt.conf.d"
echo "Dir::Etc \"$work/etc\";" >"$work/apt.conf"
cat >"$work/etc/sources.list" <<'LIST'
# a comment
deb [signed-by=/keys/mirror.gpg] http://mirror.invalid/debian bookworm main contrib
  deb http://mirror.invalid/debian bookworm-updates main
deb-src http://mirror.invalid/debian bookworm main
# deb http://commented.invalid/debian bookworm main
LIST
cat >"$work/etc/sources.list.d/extra.list" <<'LIST'
deb http://extra.invalid/apt stable main
LIST
cat >"$work/etc/sources.list.d/machine.sources" <<'LIST'
Types: deb
# a comment inside the stanza
URIs: http://mirror.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /keys/mirror.gpg

Types: deb-src
URIs: http://sources-only.invalid/debian
Suites: bookworm
Components: main

Types: deb deb-src
URIs: http://both.invalid/debian
Suites: bookworm
Components: main

Enabled: no
Types: deb
URIs: http://disabled.invalid/debian
Suites: bookworm
Components: main
LIST
echo "deb http://ignored.invalid/debian bookworm main" >"$work/etc/sources.list.d/ignored.txt"

APT_CONFIG="$work/apt.conf" "$root/scripts/apt-source-list" "$work/out"

expected_list='deb-src [signed-by=/keys/mirror.gpg] http://mirror.invalid/debian bookworm main contrib
deb-src http://mirror.invalid/debian bookworm-updates main
deb-src http://extra.invalid/apt stable main'
expected_stanzas='Types: deb-src
URIs: http://mirror.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /keys/mirror.gpg

Types: deb-src
URIs: http://both.invalid/debian
Suites: bookworm
Components: main'
if [[ "$(cat "$work/out/sources.list")" != "$expected_list" ]]; then
  fail "the one-line entries are:"
  cat "$work/out/sources.list" >&2
fi
if [[ "$(cat "$work/out/sources.list.d/machine.sources")" != "$expected_stanzas" ]]; then
  fail "the stanzas are:"
  cat "$work/out/sources.list.d/machine.sources" >&2
fi

finish "the source list is the machine's own"
