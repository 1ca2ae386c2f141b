#!/usr/bin/env bash
# The release packages as a user gets them. Makes the zip and the installer
# from the Windows build, and again from a second build of the two programs in
# another folder, and checks:
#   - the two builds' zips (and installers) are the same bytes;
#   - the zip holds a folder keylark-VERSION with both programs, README.txt
#     and LICENSE, the programs as built;
#   - in a fresh Wine prefix the installer, run with /S for all users and
#     then for the current user, puts the programs, the Start menu shortcuts
#     and the Add/Remove Programs entry in place (the installed desktop
#     program comes up with its "Keylark" window and pane); the uninstaller,
#     run with /S, takes all of it away again.
# Records from the test services' sound server (PULSE_SERVER), as the program
# does when it starts.
#
#   check-packages.sh VERSION WINDOWS-BUILD WORK-FOLDER
set -euo pipefail

if [[ $# -ne 3 ]]; then
    echo "usage: check-packages.sh VERSION WINDOWS-BUILD WORK-FOLDER" >&2
    exit 2
fi
version=$1 build=$2 work=$3
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
# Unrandomised, as cmake/wine-run.sh says why.
loader=(setarch "$(uname -m)" --addr-no-randomize /usr/lib/wine/wine64)
server=/usr/lib/wine/wineserver

failures=0
check() {
    local what=$1
    shift
    if "$@"; then
        echo "packages: ok: $what"
    else
        echo "packages: FAILED: $what"
        failures=$((failures + 1))
    fi
}

rm -rf "$work"
mkdir -p "$work"
package() {  # package BUILD OUTPUT
    "$root/packaging/windows/make-dist.sh" "$version" "$1/shell/keylark_desktop.exe" \
        "$1/shell/handheld/keylark_handheld.exe" "$1/resources/keylark.ico" "$2" >/dev/null
}
package "$build" "$work/first"
zip=$work/first/keylark-$version-win64.zip
setup=$work/first/keylark-$version-setup.exe

# The second build: the programs alone, from the same sources, elsewhere.
second=$work/second-build
cmake -S "$root" -B "$second" --preset windows -DKEYLARK_BUILD_TESTS=OFF >"$work/second.log" 2>&1 &&
    cmake --build "$second" -j 4 --target keylark_desktop keylark_handheld >>"$work/second.log" 2>&1 ||
    { echo "packages: the second build failed:" >&2; cat "$work/second.log" >&2; exit 1; }
package "$second" "$work/again"
check "two builds give the same zip" cmp "$zip" "$work/again/keylark-$version-win64.zip"
check "two builds give the same installer" cmp "$setup" "$work/again/keylark-$version-setup.exe"

listing=$(python3 -c 'import sys, zipfile; print(" ".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip")
folder=keylark-$version
check "the zip holds both programs, README.txt and LICENSE in $folder" \
    test "$listing" == "$folder/keylark_desktop.exe $folder/keylark_handheld.exe $folder/README.txt $folder/LICENSE"
python3 -m zipfile -e "$zip" "$work/unzipped"
check "the zip's programs are the ones built" \
    cmp "$work/unzipped/$folder/keylark_desktop.exe" "$build/shell/keylark_desktop.exe"
check "the zip's README names the version" grep -q "^Keylark $version" "$work/unzipped/$folder/README.txt"
check "the zip's LICENSE is the project's" \
    cmp <(tr -d '\r' <"$work/unzipped/$folder/LICENSE") "$root/LICENSE"

# A fresh prefix of its own, headless, with no menu entries made on this
# machine and no runtime downloads offered.
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine() { "${loader[@]}" "$@"; }
absent_key() { ! wine reg query "$1" >/dev/null 2>&1; }
cleanup() { "$server" -k 2>/dev/null || true; }
trap cleanup EXIT
# Its start-up server exits first, so that the one kept running for the
# checks below serves the prefix as written.
{ wine wineboot -i && wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f &&
    "$server" -w && "$server" -p; } >"$work/prefix.log" 2>&1 ||
    { echo "packages: no fresh prefix:" >&2; cat "$work/prefix.log" >&2; exit 1; }

files=(keylark_desktop.exe keylark_handheld.exe README.txt LICENSE uninstall.exe)
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Keylark'
probe() { wine "$build/tests/shell/keylark_probe.exe" "$@"; }

# The installed desktop program comes up as a user starts it.
start_installed() {
    wine "$1\\keylark_desktop.exe" &
    local program=$! status=0
    check "the installed desktop program's \"Keylark\" window comes up" probe wait
    local pane
    pane=$(probe pane || true)
    check "its pane shows its first line" test "${pane%%$'\n'*}" == "Calibrating ... Please wait"
    probe close >/dev/null || true
    wait "$program" || status=$?
    check "it closes with code 0" test "$status" -eq 0
}

# install_and_remove MODE FOLDER START-MENU HIVE [start]: a silent install in
# MODE (AllUsers, CurrentUser) that must land in FOLDER (a Windows path) with
# its shortcuts in START-MENU (below drive C:) and its entry in HIVE; then the
# silent uninstall that entry names.
install_and_remove() {
    local mode=$1 folder=$2 hive=$4
    local installed=$WINEPREFIX/drive_c/${folder#C:\\}
    installed=${installed//\\//}
    local shortcuts=$WINEPREFIX/drive_c/$3 key="$hive\\$uninstall_key"
    echo "packages: == installed for $mode"
    check "the installer runs silently" wine "$setup" /S "/$mode"
    local missing=0 f
    for f in "${files[@]}"; do [[ -f $installed/$f ]] || missing=1; done
    check "the programs, README.txt, LICENSE and the uninstaller are in $folder" test $missing -eq 0
    check "the installed desktop program is the one built" \
        cmp "$installed/keylark_desktop.exe" "$build/shell/keylark_desktop.exe"
    check "the Start menu has a shortcut for each program" \
        test -f "$shortcuts/Keylark.lnk" -a -f "$shortcuts/Keylark Handheld.lnk"
    local entry quiet="\"$folder\\uninstall.exe\" /$mode /S"
    entry=$(wine reg query "$key" 2>/dev/null | tr -d '\r' || true)
    check "Add/Remove Programs lists Keylark $version" \
        grep -q "DisplayVersion    REG_SZ    $version" <<<"$entry"
    check "... and how to uninstall it silently" \
        grep -qxF "    QuietUninstallString    REG_SZ    $quiet" <<<"$entry"
    [[ ${5:-} == start ]] && start_installed "$folder"

    # The uninstaller runs on from a copy of itself and ends at once, so its
    # own exit code tells nothing of the uninstall (once in a clean run it was
    # not 0 and ended this check unexplained): what the uninstall leaves is
    # checked below, and a code other than 0 is shown. It is done when the
    # folder, which it removes last, has gone.
    local code=0
    wine "$folder\\uninstall.exe" "/$mode" /S || code=$?
    (( code == 0 )) || echo "packages: note: the uninstaller's first copy ended with code $code"
    for _ in $(seq 300); do
        [[ -e $installed ]] || break
        sleep 0.1
    done
    check "the uninstaller removed the program folder" test ! -e "$installed"
    check "... and the Start menu shortcuts" test ! -e "$shortcuts"
    check "... and the Add/Remove Programs entry" \
        absent_key "$key"
}

user=$(id -un)
install_and_remove AllUsers 'C:\Program Files\Keylark' \
    'ProgramData/Microsoft/Windows/Start Menu/Programs/Keylark' HKLM start
install_and_remove CurrentUser "C:\\users\\$user\\AppData\\Local\\Programs\\Keylark" \
    "users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Keylark" HKCU

cleanup
trap - EXIT
if (( failures == 0 )); then rm -rf "$work/prefix" "$second"; fi
echo "packages: zip $(stat -c %s "$zip") bytes, installer $(stat -c %s "$setup") bytes"
exit $(( failures > 0 ))
