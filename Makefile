# The two commands of the README: `make run` and `make test`. Both install what is missing
# (as root, with apt-get), then configure and build. `make run` builds only the programs and the
# full dictionary, in a build directory of its own configured without tests, and starts
# spellcheck on that dictionary (`make run-sample`: on the sample). `make test` runs the tests
# twice, as built and under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target
# for a few seconds; `make check` runs the quick part of the plain build's tests; `make fuzz`
# runs all fuzz targets at once on FUZZ_WORKERS processes for FUZZ_SECONDS of wall time, adds
# what they found to tests/fuzz/corpus and prints a table.
BUILD        ?= build
RUN_BUILD    ?= build-run
SANITIZE     ?= OFF
SAN_BUILD    ?= build-asan
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= $(shell nproc)
JOBS         ?= $(shell nproc)

# Debian packages that running needs: the compiler and build tools (gettext's msgfmt compiles the
# messages), what the dictionary builder reads (hunspell-ru's dictionary, hunspell-tools' unmunch,
# hunspell-en-us's English dictionary and wamerican's English words) and gettext-base, through
# which it speaks the caller's language; and the texts the suggestions' word counts are made from.
RUN_PACKAGES = cmake ninja-build g++ gettext gettext-base hunspell-ru hunspell-tools hunspell-en-us \
               wamerican $(COUNTS_PACKAGES)
# Those texts are installed without what they recommend (dasher-data: dasher and GTK).
COUNTS_PACKAGES = dasher-data manpages-ru
# And those the tests need besides (dpkg-dev, file and man-db for the package test, locales and
# x11-utils's luit for a KOI8-R terminal, python3-pyte as a second terminal emulator, screen as a
# terminal that does not know every start-up question).
PACKAGES = $(RUN_PACKAGES) libgtest-dev libgmock-dev libbenchmark-dev tmux dpkg-dev file man-db \
           locales x11-utils python3-pyte screen
# The fuzz build's compiler and its run-time libraries, without what they recommend (llvm-19-dev
# and more, 300 MB). clang 19, not the distribution's default clang 14: from a corpus that already
# holds all it reaches, clang 14's libFuzzer spends much of its time searching its list of rare
# features, which clang 19's keeps as a bitmap.
FUZZ_PACKAGES = clang-19 libclang-rt-19-dev
FUZZ_CXX      = clang++-19
APT_FLAGS    ?=
# apt-get waits for the dpkg lock that another apt-get holds while it installs, rather than failing.
APT_GET      = apt-get -o DPkg::Lock::Timeout=600
# The package lists' lock is never waited for by apt-get itself: update is tried again while
# another update holds it (up to 10 minutes), and fails at once for any other reason.
APT_UPDATE   = for try in $$(seq 120); do \
	         err=$$($(APT_GET) update -qq 2>&1 >/dev/null) && break; \
	         case $$err in *"Could not get lock"*) sleep 5 ;; *) echo "$$err" >&2; exit 100 ;; esac; \
	       done
# And those `make package` needs.
PACKAGE_PACKAGES = $(RUN_PACKAGES) dpkg-dev file man-db lintian

.PHONY: all deps build sanitized fuzz-build run run-sample run-build print-run-packages \
        print-run-greeting test check fuzz package dict

all: build

deps:
	@missing=""; \
	for p in $(filter-out $(COUNTS_PACKAGES),$(PACKAGES)); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null; then \
	    echo "installing:$$missing"; \
	    $(APT_UPDATE) && \
	    DEBIAN_FRONTEND=noninteractive $(APT_GET) install -y -qq $(APT_FLAGS) $$missing >/dev/null; \
	  else \
	    echo "missing packages:$$missing"; echo "install them with: sudo apt-get install$(if $(APT_FLAGS), $(APT_FLAGS))$$missing"; exit 1; \
	  fi; \
	fi
	$(if $(filter $(COUNTS_PACKAGES),$(PACKAGES)),@$(MAKE) --no-print-directory deps \
	  PACKAGES="$(filter $(COUNTS_PACKAGES),$(PACKAGES))" COUNTS_PACKAGES= APT_FLAGS=--no-install-recommends)

# A tests' build is always configured with the tests, whatever its cache held before; one that
# already is, with the same sanitizing, is not configured again (the build itself runs CMake
# again when a CMakeLists.txt changes). $(call configured,DIR,SANITIZE) is empty unless it is.
configured = $(shell [ -f $(1)/build.ninja ] && grep -qx 'SPELLCHECK_TESTS:BOOL=ON' $(1)/CMakeCache.txt && \
               grep -qx 'SPELLCHECK_SANITIZE:BOOL=$(2)' $(1)/CMakeCache.txt 2>/dev/null && echo yes)

build: deps
	$(if $(call configured,$(BUILD),$(SANITIZE)),,cmake -S . -B $(BUILD) -G Ninja -DSPELLCHECK_SANITIZE=$(SANITIZE) -DSPELLCHECK_TESTS=ON >/dev/null)
	cmake --build $(BUILD) -j $(JOBS)

# The fast inner loop: the plain build's tests that need no terminal emulator (e2e: tmux, pyte,
# screen), no Debian package build (package) and no fuzzing (fuzz); the reliability tests that
# run without a terminal and the benchmarks' short runs (bench) stay in.
CHECK_LEFT_OUT = e2e|fuzz|package
check: build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -LE '$(CHECK_LEFT_OUT)'

# What `make run` installs, one package a line (a test reads it).
print-run-packages:
	@printf '%s\n' $(RUN_PACKAGES)

run-build:
	@$(MAKE) --no-print-directory deps PACKAGES="$(RUN_PACKAGES)"
	cmake -S . -B $(RUN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPELLCHECK_TESTS=OFF \
	  -DSPELLCHECK_BENCH=OFF >/dev/null
	cmake --build $(RUN_BUILD) -j $(JOBS) --target spellcheck spellcheck-basic full_dict sample_data messages

# The line `make run` prints before the program starts, so that a silent screen is not taken for
# a hang: in Russian when the locale of messages (the first of LC_ALL, LC_MESSAGES and LANG that
# is set) is Russian, in the terminal's single-byte Cyrillic character set when it has one.
RUN_GREETING = case "$${LC_ALL:-$${LC_MESSAGES:-$${LANG:-}}}" in \
	  ru*) line='Набирайте текст, ошибки выделятся красным. Выход: Ctrl-C; справка: spellcheck -h' ;; \
	  *) line='Type Russian text; misspelt words turn red. Ctrl-C quits; see spellcheck --help' ;; \
	esac; \
	case $$(locale charmap 2>/dev/null) in \
	  KOI8-R|KOI8-U|CP1251|ISO-8859-5|CP866|IBM866) \
	    line=$$(printf '%s' "$$line" | iconv -f UTF-8 -t "$$(locale charmap)" 2>/dev/null) ;; \
	esac; \
	printf '%s\n' "$$line"

# What `make run` says before the program starts (a test reads it).
print-run-greeting:
	@$(RUN_GREETING)

# Ctrl-C (status 3) is the way to quit, not a failure of the run.
run: run-build
	@$(RUN_GREETING); cd $(RUN_BUILD)/share/spellcheck && \
	  { ../../bin/spellcheck; status=$$?; [ $$status -eq 0 ] || [ $$status -eq 3 ] || exit $$status; }

run-sample: run-build
	@$(RUN_GREETING); cd $(RUN_BUILD)/sample && \
	  { ../bin/spellcheck; status=$$?; [ $$status -eq 0 ] || [ $$status -eq 3 ] || exit $$status; }

sanitized: deps
	$(if $(call configured,$(SAN_BUILD),ON),,cmake -S . -B $(SAN_BUILD) -G Ninja -DSPELLCHECK_SANITIZE=ON -DSPELLCHECK_TESTS=ON >/dev/null)
	cmake --build $(SAN_BUILD) -j $(JOBS)

# A fuzz build configured with another compiler is configured afresh: CMake would drop its cache,
# and the options with it, the first time.
fuzz-build: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)" APT_FLAGS=--no-install-recommends
	@if [ -f $(FUZZ_BUILD)/CMakeCache.txt ] && \
	  ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=\(.*/\)\?$(FUZZ_CXX)$$' $(FUZZ_BUILD)/CMakeCache.txt; then \
	  rm -rf $(FUZZ_BUILD)/CMakeCache.txt $(FUZZ_BUILD)/CMakeFiles; \
	fi
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DSPELLCHECK_FUZZ=ON -DSPELLCHECK_TESTS=ON \
	  -DSPELLCHECK_FUZZ_SECONDS=$(FUZZ_SECONDS) -DSPELLCHECK_FUZZ_WORKERS=$(FUZZ_WORKERS) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

test: build sanitized fuzz-build
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS) -L fuzz

fuzz: fuzz-build
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_run

# `make package`: the two Debian packages (the programs, and their data for all architectures),
# built in their own directory as Release with Debian's hardening flags, then checked by lintian:
# no error, no warning, and no architecture-dependent package holding much architecture-free data.
PACKAGE_BUILD ?= build-package
package:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGE_PACKAGES)"
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPELLCHECK_SANITIZE=OFF \
	  -DSPELLCHECK_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -f $(PACKAGE_BUILD)/spellcheck_*.deb $(PACKAGE_BUILD)/spellcheck-data_*.deb
	cd $(PACKAGE_BUILD) && cpack -G DEB
	lintian --fail-on error,warning --display-info $(PACKAGE_BUILD)/spellcheck_*.deb \
	  $(PACKAGE_BUILD)/spellcheck-data_*.deb >$(PACKAGE_BUILD)/lintian.log 2>&1; \
	  status=$$?; cat $(PACKAGE_BUILD)/lintian.log; [ $$status -eq 0 ] && \
	  ! grep -q arch-dep-package-has-big-usr-share $(PACKAGE_BUILD)/lintian.log

# The full dictionary alone, in $(BUILD)/share/spellcheck: run spellcheck there.
dict: deps
	cmake -S . -B $(BUILD) -G Ninja -DSPELLCHECK_SANITIZE=$(SANITIZE) -DSPELLCHECK_TESTS=ON >/dev/null
	cmake --build $(BUILD) --target full_dict

# What bench/quality and bench/list need: hunspell's two judges, its two texts, and aspell and GNU time
# for the side-by-side timing.
QUALITY_PACKAGES = hunspell hunspell-ru hunspell-en-us hunspell-tools fortunes-ru debian-faq-ru \
                   aspell aspell-ru time
.PHONY: quality-deps
quality-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(QUALITY_PACKAGES)"

# And bench/suggest: the same, and python3 for its peers' pipes.
SUGGEST_PACKAGES = $(QUALITY_PACKAGES) python3
.PHONY: suggest-deps
suggest-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(SUGGEST_PACKAGES)"
