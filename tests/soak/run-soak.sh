#!/usr/bin/env bash
# make soak: the desktop program under Wine through HOURS hours of generated
# audio (24 for make soak), then the capture ring's thousand Start/Stop cycles
# over three hours of it. Prints each run's figures and checks; exit status 0
# when both pass. The Windows build may be moved with KEYLARK_WINDOWS_BUILD.
#
#   run-soak.sh HOURS
set -euo pipefail

if [[ $# -ne 1 ]]; then
    echo "usage: run-soak.sh HOURS" >&2
    exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
soak=${KEYLARK_WINDOWS_BUILD:-$root/build/windows}/tests/soak/keylark_soak.exe
[[ -f $soak ]] || { echo "run-soak.sh: no $soak (make build/windows builds it)" >&2; exit 1; }

status=0
echo "== $1 hours of audio"
"$root/cmake/wine-run.sh" "$soak" --hours "$1" || status=1
echo "== 1000 Start/Stop cycles over 3 hours of audio"
"$root/cmake/wine-run.sh" "$soak" --hours 3 --cycles 1000 || status=1
exit $status
