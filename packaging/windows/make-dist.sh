#!/usr/bin/env bash
# make dist: the zip and the installer of both programs, the same bytes from
# the same sources. Dates come from SOURCE_DATE_EPOCH, by default the time of
# the checkout's last commit.
#
#   make-dist.sh VERSION DESKTOP.exe HANDHELD.exe ICON.ico OUTPUT-FOLDER
#
# writes OUTPUT-FOLDER/keylark-VERSION-win64.zip (a folder keylark-VERSION
# with both programs, README.txt and LICENSE) and keylark-VERSION-setup.exe.
set -euo pipefail

if [[ $# -ne 5 ]]; then
    echo "usage: make-dist.sh VERSION DESKTOP.exe HANDHELD.exe ICON.ico OUTPUT-FOLDER" >&2
    exit 2
fi
version=$1 desktop=$2 handheld=$3 icon=$4 out=$5
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
for file in "$desktop" "$handheld" "$icon" "$root/LICENSE"; do
    [[ -f $file ]] || { echo "make-dist.sh: no $file" >&2; exit 1; }
done
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)
fi
export SOURCE_DATE_EPOCH

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$desktop" "$stage/keylark_desktop.exe"
cp "$handheld" "$stage/keylark_handheld.exe"
cp "$icon" "$stage/keylark.ico"
# Text files with Windows line ends, for the plainest of editors.
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE"
sed "s/@VERSION@/$version/g; s/\$/\r/" "$here/README.txt" >"$stage/README.txt"

mkdir -p "$out"
zip=$out/keylark-$version-win64.zip
setup=$out/keylark-$version-setup.exe
rm -f "$zip" "$setup"
python3 "$here/make_zip.py" "$zip" "keylark-$version" "$stage/keylark_desktop.exe" \
    "$stage/keylark_handheld.exe" "$stage/README.txt" "$stage/LICENSE"

size_kb=$(( ($(cat "$stage"/keylark_*.exe "$stage/README.txt" "$stage/LICENSE" | wc -c) + 1023) / 1024 ))
makensis -V2 -WX -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$setup" \
    -DSIZE_KB="$size_kb" "$here/keylark.nsi"
echo "$zip"
echo "$setup"
