# Keylark's entry points. CI runs `make test` as root, with no stdin, on a fresh clone.
#
#   make test    install what is missing, build natively and for Windows, run every test
#   make bench   build the optimised native build and run every bench_* program
#   make demo    (arrives with the desktop program)
#   make run     (arrives with the desktop program)

SHELL := /bin/bash
.SHELLFLAGS := -euo pipefail -c
JOBS ?= $(shell nproc)

PACKAGES := g++ cmake googletest libgtest-dev libbenchmark-dev \
	g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 \
	xvfb xdotool x11-utils pulseaudio pulseaudio-utils sox \
	libsndfile1-dev libsoxr-dev imagemagick clang libclang-rt-14-dev python3

.PHONY: test bench demo run packages native windows wineprefix

# The two builds and the Wine prefix are made side by side, sharing one pool
# of $(JOBS) jobs, then every test runs inside the test services.
test: packages
	+$(MAKE) --no-print-directory -j $(JOBS) native windows wineprefix
	tests/services/with-services.sh bash -c '\
		status=0; \
		ctest --preset native -j $(JOBS) || status=1; \
		ctest --preset windows -j $(JOBS) || status=1; \
		exit $$status'

# Configure and build one preset's directory; configuring again is quick and picks
# up subsystem folders that have appeared since. Under a parallel make the build
# takes its jobs from make's pool instead of adding $(JOBS) of its own.
define build_preset
	cmake --preset $(1)
	+cmake --build --preset $(1) $(if $(findstring jobserver,$(MAKEFLAGS)),,-j $(JOBS))
endef

native windows:
	$(call build_preset,$@)

# Made once; a no-op afterwards.
wineprefix:
	cmake/wine-run.sh --prepare

bench: packages
	$(call build_preset,bench)
	@found=0; \
	for program in build/bench/bench_*; do \
		[[ -x $$program ]] || continue; \
		found=1; \
		echo "== $$program"; \
		"$$program"; \
	done; \
	(( found )) || { echo "no bench_* programs in build/bench" >&2; exit 1; }

demo run:
	@echo "make $@: not yet available; it arrives with the desktop program."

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
