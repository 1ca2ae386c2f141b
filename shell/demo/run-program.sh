#!/usr/bin/env bash
# make run: builds the desktop program and starts it under Wine on this
# machine's display, recording from the default input device.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[[ -n ${DISPLAY:-} ]] || { echo "run-program.sh: no display (DISPLAY is not set); try make demo" >&2; exit 1; }
cd "$root"
cmake --preset windows >/dev/null
cmake --build --preset windows --target keylark_desktop >/dev/null
KEYLARK_WINE_GRAPHICS=x11 exec cmake/wine-run.sh build/windows/shell/keylark_desktop.exe
