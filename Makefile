# The two commands of the README: `make run` and `make test`. Both install what is missing
# (as root, with apt-get), then configure and build.
BUILD    ?= build
SANITIZE ?= OFF
JOBS     ?= $(shell nproc)

# Debian packages the build and the tests need (dpkg-dev and man-db for the package test).
PACKAGES = cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev tmux dpkg-dev man-db

.PHONY: all deps build run test package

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

run: build
	cd $(BUILD)/sample && exec ../bin/spellcheck

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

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
	iconv -f UTF-8 -t CP866 data/spec-full.txt -o $(BUILD)/dict/spec.dat
