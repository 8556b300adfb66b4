#!/usr/bin/env bash
# scripts/format --check holds section rulers to the one form, "// --- Title ---" padded with
# dashes to column 100 (indented ones too): each ruler of another form, in a file of a temporary
# folder, fails the check, which names the file and the line; the one form and comments that only
# mention dashes pass.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/.clang-format" "$work/"
# Columns are characters: the cases' lengths are counted in UTF-8.
export LC_ALL=C.UTF-8

# A ruler of `title` after `indent`, ending at column `end`.
ruler() {
  local indent=$1 title=$2 end=$3
  local head="$indent// --- $title "
  local dashes
  dashes=$(printf '%*s' $((end - ${#head})) '' | tr ' ' -)
  echo "$head$dashes"
}

# Each case is one line, the third of its file (an indented one inside a structure, so that it is
# formatted); `pass` says whether the check takes it.
cases=(
  "pass|$(ruler '' 'Textures' 100)"
  "pass|$(ruler '    ' 'Members, in construction order' 100)"
  "pass|$(ruler '' 'Façade and fallbacks (…)' 100)"
  "pass|// --check lists the files; i-- counts down."
  "fail|// ---- Textures ----"
  "fail|    // ---- Diagnostics ----------------------------------------------------------------------"
  "fail|$(ruler '' 'Textures' 99)"
  "fail|$(ruler '' 'Textures' 101)"
  "fail|$(ruler '    ' 'Members' 104)"
  "fail|// Textures ---------------------------------------------------------------------------------------"
  "fail|// --------------------------------------------------------------------------------------------------"
  "fail|//--- Textures -----------------------------------------------------------------------------------"
  "fail|// -- Textures -----------------------------------------------------------------------------------"
  "fail|// --- Textures --"
)

number=0
for entry in "${cases[@]}"; do
  number=$((number + 1))
  expected=${entry%%|*}
  line=${entry#*|}
  file="$work/case_$number.cc"
  if [[ $line == " "* ]]; then
    printf '// One case of the ruler check.\nstruct Case {\n%s\n    int value;\n};\n' "$line"
  else
    printf '// One case of the ruler check.\n\n%s\n\nint value = 0;\n' "$line"
  fi >"$file"
  status=0
  output=$("$root/scripts/format" --check "$file" 2>&1) || status=$?
  if [[ $expected == pass ]]; then
    if [[ $status -ne 0 ]]; then
      fail "the ruler check refused '$line':"
      echo "$output" >&2
    fi
  elif [[ $status -eq 0 ]]; then
    fail "the ruler check took '$line'"
  elif ! grep -qF -- "$file:3: $line" <<<"$output"; then
    fail "the ruler check did not name $file:3 for '$line':"
    echo "$output" >&2
  fi
done

# Every source file of the tree passes.
if ! output=$("$root/scripts/format" --check --all 2>&1); then
  fail "the tree does not pass the format check:"
  echo "$output" >&2
fi

finish "section rulers of any other form fail the format check, by file and line"
