# Keylark's entry points. CI runs `make test` as root, with no stdin, on a fresh clone.
#
#   make test    install what is missing, build natively and for Windows, run every test,
#                check make install and make package
#   make bench   build optimised and run every bench_* program, native and under Wine
#   make accuracy  both decoding engines over the generated test sets and the development
#                set (bench/accuracy/RESULTS.md)
#   make skim-accuracy  keylark-skim over generated bands (bench/skim_accuracy/RESULTS.md)
#   make demo    play the bundled QSO into the desktop program under Wine and show what it decodes
#   make dist    dist/keylark-VERSION-win64.zip and dist/keylark-VERSION-setup.exe of both programs
#   make run     start the desktop program on this machine's display and sound input
#   make install build the optimised tools and install them with their manual pages and
#                bash completions under PREFIX (default /usr/local), within DESTDIR if given
#   make package the Debian package of the same (build/release/keylark_VERSION_ARCH.deb)

SHELL := /bin/bash
.SHELLFLAGS := -euo pipefail -c
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

PACKAGES := g++ cmake googletest libgtest-dev libbenchmark-dev \
	g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 \
	xvfb xdotool x11-utils pulseaudio pulseaudio-utils sox \
	libsndfile1-dev libsoxr-dev libpng-dev imagemagick clang libclang-rt-14-dev python3 \
	dpkg-dev file lintian man-db bash-completion nsis inetutils-telnet

.PHONY: test bench accuracy skim-accuracy demo dist run fuzz soak install package packages wineprefix \
	build/native build/windows build/bench build/release

# The builds and the Wine prefix are made side by side, sharing one pool of
# $(JOBS) jobs; then every test runs once inside the test services.
test: packages
	+$(MAKE) --no-print-directory -j $(JOBS) build/native build/windows build/release wineprefix
	tests/services/with-services.sh bash -c '\
		status=0; \
		ctest --preset native -j $(JOBS) || status=1; \
		ctest --preset windows -j $(JOBS) || status=1; \
		exit $$status'
	tests/install/check-install.sh
	fuzz/run.sh 20

# Every bench_* program: the native ones from the optimised build, and the
# Windows ones (drawing, which only exists there) under Wine.
bench: packages
	+$(MAKE) --no-print-directory -j $(JOBS) build/bench build/windows wineprefix
	@status=0; found=0; \
	for program in build/bench/bench_* build/windows/bench_*.exe; do \
		[[ -f $$program ]] || continue; \
		found=1; \
		echo "== $$program"; \
		case $$program in \
			*.exe) cmake/wine-run.sh "$$program" || status=1 ;; \
			*) "$$program" || status=1 ;; \
		esac; \
	done; \
	(( found )) || { echo "no bench_* programs in build/bench or build/windows" >&2; exit 1; }; \
	exit $$status

# Both engines of keylark-decode over the generated test sets (the groups at the
# edge of the noise on $(JOBS) threads); rewrites the tables in
# bench/accuracy/RESULTS.md that the README shows.
# REAL_AUDIO: the development set's folder (its rows are skipped without it).
REAL_AUDIO ?= ../shared/real-audio
accuracy: build/bench
	build/bench/keylark-accuracy --jobs $(JOBS) --real-audio $(REAL_AUDIO) bench/accuracy/RESULTS.md

# keylark-skim over generated bands of 10, 50 and 200 stations, a whole
# contest band of 1000, an hour of noise and the development set (REAL_AUDIO,
# as for accuracy), the bands side by side on $(JOBS) threads; rewrites
# bench/skim_accuracy/RESULTS.md and the waterfall picture, which the README shows.
skim-accuracy: build/bench
	build/bench/keylark-skim-accuracy --jobs $(JOBS) --real-audio $(REAL_AUDIO) bench/skim_accuracy/RESULTS.md docs/skim-waterfall.png

# Configure and build one preset's directory; configuring again is quick and
# picks up subsystem folders that have appeared since. Under a parallel make the
# build takes its jobs from make's pool instead of adding $(JOBS) of its own.
build/native build/windows build/bench build/release: packages
	cmake --preset $(notdir $@)
	+cmake --build --preset $(notdir $@) $(if $(findstring jobserver,$(MAKEFLAGS)),,-j $(JOBS))

# The tools from the optimised build (not the sanitised one in build/native).
install: build/release
	DESTDIR='$(DESTDIR)' cmake --install build/release --prefix '$(PREFIX)'

# The Debian package, from the same install rules, under /usr.
package: build/release
	cd build/release && cpack -G DEB

# Every fuzz target for three minutes, side by side (make test gives each 20 s).
fuzz: packages
	fuzz/run.sh 180

# The desktop program under Wine through 24 hours of generated audio, then the
# capture ring's Start/Stop and re-entrancy run (make test runs a 2-hour soak).
soak: packages
	+$(MAKE) --no-print-directory -j $(JOBS) build/windows wineprefix
	tests/soak/run-soak.sh 24

# Made once; a no-op afterwards.
wineprefix:
	cmake/wine-run.sh --prepare

# The desktop program decoding a generated QSO under Wine, with a private sound
# server and screen; prints the pane and where the screenshot is.
demo: packages
	shell/demo/run-demo.sh

# The release packages: the two programs alone are built for them, stripped
# and the same bytes from the same sources (make test checks both packages).
dist: packages
	cmake --preset windows
	+cmake --build --preset windows --target dist $(if $(findstring jobserver,$(MAKEFLAGS)),,-j $(JOBS))

# The desktop program on this machine's display and default input device.
run: packages
	shell/demo/run-program.sh

# Only when something is missing: apt-get update alone costs many seconds.
packages:
	@missing=; \
	for package in $(PACKAGES); do \
		dpkg-query -W -f='$${db:Status-Status}' $$package 2>/dev/null | grep -qx installed \
			|| missing+=" $$package"; \
	done; \
	if [[ -n $$missing ]]; then \
		if (( EUID != 0 )); then echo "missing packages; as root run: apt-get install$$missing" >&2; exit 1; fi; \
		echo "installing$$missing"; \
		apt-get update -qq </dev/null; \
		DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing </dev/null; \
	fi
