# The two commands of the README: `make run` and `make test`. Both install what is missing
# (as root, with apt-get), then configure and build. `make test` runs the tests twice, as built
# and under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target for a few
# seconds; `make fuzz` runs all fuzz targets at once on FUZZ_WORKERS processes for FUZZ_SECONDS of
# wall time, adds what they found to tests/fuzz/corpus and prints a table.
BUILD        ?= build
SANITIZE     ?= OFF
SAN_BUILD    ?= build-asan
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= $(shell nproc)
JOBS         ?= $(shell nproc)

# Debian packages the build and the tests need (dpkg-dev, file and man-db for the package test,
# clang and its run-time libraries for libFuzzer, hunspell-tools for the dictionary builder's tests,
# locales and x11-utils's luit for a KOI8-R terminal, python3-pyte as a second terminal emulator,
# screen as a terminal that does not know every start-up question).
PACKAGES = cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev tmux dpkg-dev file man-db \
           clang libclang-rt-14-dev hunspell-tools locales x11-utils python3-pyte screen

.PHONY: all deps build sanitized fuzz-build run test fuzz package

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	  else \
	    echo "missing packages:$$missing"; echo "install them with: sudo apt-get install$$missing"; exit 1; \
	  fi; \
	fi

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DSPELLCHECK_SANITIZE=$(SANITIZE) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Ctrl-C (status 3) is the way to quit, not a failure of the run.
run: build
	@cd $(BUILD)/sample && { ../bin/spellcheck; status=$$?; [ $$status -eq 0 ] || [ $$status -eq 3 ] || exit $$status; }

sanitized: deps
	cmake -S . -B $(SAN_BUILD) -G Ninja -DSPELLCHECK_SANITIZE=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)

fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DSPELLCHECK_FUZZ=ON \
	  -DSPELLCHECK_FUZZ_SECONDS=$(FUZZ_SECONDS) -DSPELLCHECK_FUZZ_WORKERS=$(FUZZ_WORKERS) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

test: build sanitized fuzz-build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure -j $(JOBS) -L fuzz

fuzz: fuzz-build
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_run

# `make package`: the Debian package, built in its own directory as Release with Debian's
# hardening flags, then checked by lintian (no error allowed).
PACKAGE_BUILD ?= build-package
package:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) lintian"
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPELLCHECK_SANITIZE=OFF \
	  -DSPELLCHECK_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -f $(PACKAGE_BUILD)/spellcheck_*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB
	lintian --fail-on error $(PACKAGE_BUILD)/spellcheck_*.deb

# The full dictionary from hunspell-ru, with its affix file: run spellcheck in $(BUILD)/dict.
DICT_PACKAGES = hunspell-ru hunspell-tools hunspell
.PHONY: dict
dict:
	@$(MAKE) --no-print-directory deps PACKAGES="$(DICT_PACKAGES)"
	tools/build-dict -o $(BUILD)/dict/dict.dat
	iconv -f UTF-8 -t CP866 data/affixes-full.txt -o $(BUILD)/dict/spec.dat
