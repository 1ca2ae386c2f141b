#!/usr/bin/env bash
# check-install.sh
#
# What make install and make package give, checked as a user would meet it
# (make test runs this after the build/release build):
#   - make install into a DESTDIR, at a PREFIX of its own: exactly the tools,
#     their manual pages (which man shows without a warning), their bash
#     completions and the licence; the installed tools run, and the README's
#     command-line and skimmer examples run as written with them on the PATH;
#   - make package: lintian finds no error or warning; as root on a machine
#     without keylark installed, dpkg -i installs it with its dependencies met,
#     the tools run from /usr/bin, and apt-get remove takes every file away.
# Exit status 0 when all of that holds.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "check-install: $*" >&2
    exit 1
}

# --- make install --------------------------------------------------------
dest=$work/dest
prefix=/opt/keylark-check
make -C "$root" --no-print-directory -s install DESTDIR="$dest" PREFIX="$prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; fail "make install failed"; }
expected="bin/keylark-decode
bin/keylark-gen
bin/keylark-skim
share/bash-completion/completions/keylark-decode
share/bash-completion/completions/keylark-gen
share/bash-completion/completions/keylark-skim
share/doc/keylark/changelog.gz
share/doc/keylark/copyright
share/man/man1/keylark-decode.1.gz
share/man/man1/keylark-gen.1.gz
share/man/man1/keylark-skim.1.gz"
installed=$(cd "$dest$prefix" && find . -type f -printf '%P\n' | sort)
[[ $installed == "$expected" ]] || fail "make install put in place:"$'\n'"$installed"
outside=$(cd "$dest" && find . -type f -printf '%P\n' | grep -v "^${prefix#/}/" || true)
[[ -z $outside ]] || fail "make install wrote outside PREFIX: $outside"

bin=$dest$prefix/bin
version=$(sed -n 's/^project(Keylark VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
for tool in keylark-decode keylark-gen keylark-skim; do
    [[ $("$bin/$tool" --version) == "$tool $version" ]] || fail "$tool --version"
    # Not the sanitised build: that one carries the sanitizers' runtime.
    ! nm -D "$bin/$tool" | grep -q __asan_init || fail "$tool is the sanitised build"
    page=$dest$prefix/share/man/man1/$tool.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man $tool: $warnings"
    for section in OPTIONS "EXIT STATUS" EXAMPLES "SIGNAL TO NOISE"; do
        LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | grep -q "^$section" || fail "man $tool has no $section"
    done
done

# The completions complete options and their values.
offered() {  # offered TOOL WORD...: what TAB offers after the words
    local tool=$1
    shift
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        shift
        COMP_WORDS=("$@")
        COMP_CWORD=$(( $# - 1 ))
        COMP_LINE="$*"
        COMP_POINT=${#COMP_LINE}
        "_${COMP_WORDS[0]//-/_}"
        echo "${COMPREPLY[*]}"' offered \
        "$dest$prefix/share/bash-completion/completions/$tool" "$tool" "$@"
}
if [[ -f /usr/share/bash-completion/bash_completion ]]; then
    [[ $(offered keylark-decode --eng) == --engine ]] || fail "completion of --eng"
    [[ $(offered keylark-decode --engine a) == adaptive ]] || fail "completion of --engine a"
    [[ $(offered keylark-decode --format p) == pane ]] || fail "completion of --format p"
    [[ $(offered keylark-gen --ve) == --version ]] || fail "completion of keylark-gen --ve"
    [[ $(offered keylark-skim --cl) == --clock ]] || fail "completion of keylark-skim --cl"
    [[ $(offered keylark-skim --format s) == spots ]] || fail "completion of keylark-skim --format s"
else
    echo "check-install: bash-completion is not installed; completions not checked" >&2
fi

# The README's command-line and skimmer examples, as written, from the
# installed tools; those that need a sound card or a radio are left out.
examples=$(awk '/^## (Command-line tools|The skimmer)/ { on = 1; next } /^## / { on = 0 }
                on && /^```/ { block = !block; next }
                on && block' "$root/README.md" | grep -v -e '^make ' -e 'arecord' || true)
[[ -n $examples ]] || fail "no examples in the README's command-line section"
mkdir "$work/examples"
while IFS= read -r example; do
    (cd "$work/examples" && PATH=$bin:$PATH bash -euo pipefail -c "$example" >/dev/null 2>"$work/example.log") ||
        fail "README example failed: $example"$'\n'"$(cat "$work/example.log")"
done <<<"$examples"

# --- make package --------------------------------------------------------
make -C "$root" --no-print-directory -s package >"$work/package.log" 2>&1 ||
    { cat "$work/package.log" >&2; fail "make package failed"; }
deb=$root/build/release/keylark_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no package $deb"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsndfile1 libsoxr0 libpng16-16; do
    [[ $depends == *"$library"* ]] || fail "the package does not depend on $library: $depends"
done
if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
        fail "lintian finds fault with $deb:"$'\n'"$(cat "$work/lintian.log")"
else
    echo "check-install: lintian is not installed; the package is not checked by it" >&2
fi

if (( EUID != 0 )); then
    echo "check-install: not root; the package's install and removal are not checked" >&2
    exit 0
fi
if dpkg-query -W -f='${db:Status-Status}' keylark 2>/dev/null | grep -qx installed; then
    echo "check-install: keylark is installed here; its install and removal are not checked" >&2
    exit 0
fi
# Another package manager at work holds dpkg's lock for a while.
with_dpkg() {
    local try
    for try in 1 2 3 4 5 6; do
        if "$@" >"$work/dpkg.log" 2>&1; then return 0; fi
        grep -q 'lock' "$work/dpkg.log" || break
        sleep 10
    done
    cat "$work/dpkg.log" >&2
    return 1
}
with_dpkg dpkg -i "$deb" || fail "dpkg -i $deb failed"
files=$(dpkg -L keylark)
[[ $(/usr/bin/keylark-decode --version) == "keylark-decode $version" ]] || fail "installed keylark-decode"
/usr/bin/keylark-gen -o "$work/cq.wav" "VVV VVV CQ CQ DE K1ABC K" || fail "installed keylark-gen"
[[ $(/usr/bin/keylark-decode "$work/cq.wav") == *"CQ DE K1ABC"* ]] || fail "installed tools round trip"
/usr/bin/keylark-gen --snr 20 -o "$work/band.wav" "CQ CQ DE K1ABC K1ABC K" || fail "installed keylark-gen --snr"
[[ $(/usr/bin/keylark-skim --format spots "$work/band.wav") == *"K1ABC"* ]] || fail "installed keylark-skim"
DEBIAN_FRONTEND=noninteractive with_dpkg apt-get remove -y -q keylark </dev/null ||
    fail "apt-get remove keylark failed"
! dpkg-query -W -f='${db:Status-Status}' keylark 2>/dev/null | grep -qx installed ||
    fail "keylark still installed after apt-get remove"
while IFS= read -r file; do
    [[ -d $file || ! -e $file ]] || fail "apt-get remove left $file"
done <<<"$files"
echo "check-install: make install, make package, dpkg -i and apt-get remove all clean"
