#!/usr/bin/env bash
# scripts/run builds at the repository's root and starts the program in the folder it was called
# from, arguments untouched, so a relative --drive or output path means what it means there. The
# script runs in a copy of the repository's layout whose setup, cmake and zib only record where and
# how they were called.
#
# Usage: run_script_test.sh PATH_TO_SCRIPTS_RUN
set -euo pipefail

script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

repo="$work/repo"
mkdir -p "$repo/scripts" "$repo/build/dev" "$work/bin" "$work/elsewhere/sub"
cp "$script" "$repo/scripts/run"
printf '#!/bin/sh\necho "setup in $PWD" >> "%s/calls"\n' "$work" > "$repo/scripts/setup"
printf '#!/bin/sh\necho "cmake in $PWD: $*" >> "%s/calls"\n' "$work" > "$work/bin/cmake"
cat > "$repo/build/dev/zib" <<EOS
#!/bin/sh
{ printf 'zib in %s:' "\$PWD"; for a; do printf ' [%s]' "\$a"; done; echo; } >> "$work/calls"
EOS
chmod +x "$repo/scripts/run" "$repo/scripts/setup" "$work/bin/cmake" "$repo/build/dev/zib"

(cd "$work/elsewhere/sub" && PATH="$work/bin:$PATH" ../../repo/scripts/run --drive c --trace 'my run.vcd')

expected="setup in $repo
cmake in $repo: --preset dev
cmake in $repo: --build --preset dev --target zib
zib in $work/elsewhere/sub: [--drive] [c] [--trace] [my run.vcd]"
[ "$(cat "$work/calls")" = "$expected" ] || fail "calls were:
$(cat "$work/calls")"
echo "PASS"
