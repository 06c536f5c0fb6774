#!/usr/bin/env bash
# scripts/run with stand-ins for scripts/setup and scripts/build: without a
# display it says so before building and ends successfully with how to start
# the editor; with one it starts the editor on the demo song.
set -euo pipefail
run=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$run" "$work/scripts/run"
printf '#!/bin/sh\necho "[setup]"\n' >"$work/scripts/setup"
cat >"$work/scripts/build" <<STUB
#!/bin/sh
echo "[build \$*]"
mkdir -p "$work/build/bin/demo"
printf '#!/bin/sh\\necho "[editor \$*]"\\n' >"$work/build/bin/nesk"
chmod +x "$work/build/bin/nesk"
: >"$work/build/bin/demo/demo.nks"
STUB
chmod +x "$work/scripts/setup" "$work/scripts/build"

failures=0
fail() { echo "FAIL ($1): $2"; failures=$((failures + 1)); }

# name | display variables | the lines wanted, in this order | a line that must not come
cases=(
  "no display||^run: no display.*not started|^\[setup\]|^\[build|^run: the editor is built; start it under X with: .*/build/bin/nesk .*/build/bin/demo/demo.nks$|^\[editor"
  "X display|DISPLAY=:99|^\[setup\]|^\[build|^\[editor .*/build/bin/demo/demo.nks\]$|no display"
)
for c in "${cases[@]}"; do
  IFS='|' read -r -a f <<<"$c"
  name=${f[0]}; vars=${f[1]}; unwanted=${f[${#f[@]}-1]}
  rm -rf "$work/build"
  before=$failures
  status=0
  # shellcheck disable=SC2086
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $vars bash "$work/scripts/run" 2>&1) || status=$?
  [ "$status" = 0 ] || fail "$name" "exit status $status"
  line=0
  for ((i = 2; i < ${#f[@]} - 1; i++)); do
    at=$(grep -n -E -m1 -- "${f[i]}" <<<"$out" | cut -d: -f1 || true)
    if [ -z "$at" ]; then fail "$name" "no line matching ${f[i]}"
    elif [ "$at" -le "$line" ]; then fail "$name" "${f[i]} out of order"
    else line=$at; fi
  done
  if grep -q -E -- "$unwanted" <<<"$out"; then fail "$name" "a line matching $unwanted"; fi
  [ "$failures" = "$before" ] || { echo "--- output of the $name case:"; echo "$out"; }
done
if [ "$failures" != 0 ]; then exit 1; fi
echo "run script: ${#cases[@]} cases passed"
