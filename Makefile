# Cindral: `make run` starts the app, `make test` runs every test. Each target installs what it
# needs first (scripts/install-deps is quiet when everything is there).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Warnings fail only the test builds (CI's): a user's `make run` and a packager's plain cmake
# build never fail on one. `make test` switches the main build to warnings-as-errors; a later
# `make run` keeps what the folder has rather than rebuild everything.
WERROR_MAIN := OFF
WERROR := -DCINDRAL_WERROR=ON
# Each extra configuration of `make test` builds in a folder of its own beside $(BUILD).
# The Release folder is the packagers' build: `make package` and `make install` use it.
RELEASE_BUILD ?= $(BUILD)-release
SANITIZE_BUILD ?= $(BUILD)-sanitize
FUZZ_BUILD ?= $(BUILD)-fuzz
WINDOWS_BUILD ?= $(BUILD)-windows
FUZZ_SECONDS ?= 30
# A finding stops the test at once. The tests start the CLI under faketime, whose library comes
# before the sanitizer's in the load order; leaks are checked.
SANITIZER_ENV := ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:verify_asan_link_order=0:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# `make install PREFIX=/usr DESTDIR=/tmp/stage` installs there (DESTDIR is prepended to every path).
PREFIX ?= /usr/local
DESTDIR ?=
# The packagers' build carries Debian's hardening flags (fortified functions, stack protector,
# read-only relocations, immediate binding), which lintian looks for in the package.
DEB_CXXFLAGS = $(shell dpkg-buildflags --get CXXFLAGS 2>/dev/null) \
  $(shell dpkg-buildflags --get CPPFLAGS 2>/dev/null)
DEB_CFLAGS = $(shell dpkg-buildflags --get CFLAGS 2>/dev/null) \
  $(shell dpkg-buildflags --get CPPFLAGS 2>/dev/null)
DEB_LDFLAGS = $(shell dpkg-buildflags --get LDFLAGS 2>/dev/null)
RELEASE_WERROR := OFF

.PHONY: all deps configure build page test test-backend test-page test-release test-sanitizers \
  test-fuzz test-package test-windows format format-check tidy run bench clean release package install

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DCINDRAL_WERROR=$(WERROR_MAIN) >/dev/null
	@ln -sf $(BUILD)/compile_commands.json compile_commands.json

configure: deps $(BUILD)/CMakeCache.txt
	@if [ $(WERROR_MAIN) = ON ] && ! grep -qx 'CINDRAL_WERROR:BOOL=ON' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -DCINDRAL_WERROR=ON >/dev/null; fi

test: WERROR_MAIN := ON
test: RELEASE_WERROR := ON

page: deps
	@if [ -f package.json ]; then npm run --silent build; fi

build: configure page
	@cmake --build $(BUILD) -j $(JOBS)

format-check: deps
	@scripts/check-layout
	@git ls-files -- '*.cpp' '*.hpp' '*.c' '*.h' | grep -v '^shared/' | \
	  xargs -r clang-format --dry-run -Werror

format:
	@git ls-files -- '*.cpp' '*.hpp' | xargs -r clang-format -i

test-backend: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-page: deps
	@if [ -f package.json ]; then npm run --silent check; fi

# The packagers' configuration: both programs and what is installed beside them, -O3 (which brings
# warnings of its own) with Debian's flags. Warnings are errors under `make test`; like the main
# build, a later `make package` keeps what the folder has rather than rebuild everything.
release: deps
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCINDRAL_BUILD_TESTS=OFF \
	  $(if $(filter ON,$(RELEASE_WERROR)),$(WERROR)) "-DCMAKE_CXX_FLAGS=$(strip $(DEB_CXXFLAGS))" \
	  "-DCMAKE_C_FLAGS=$(strip $(DEB_CFLAGS))" "-DCMAKE_EXE_LINKER_FLAGS=$(strip $(DEB_LDFLAGS))" >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)

test-release: release

# The Debian package (CPack; its Depends come from dpkg-shlibdeps), written to $(RELEASE_BUILD).
package: release
	@cd $(RELEASE_BUILD) && cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }
	@sed -n 's/^CPack: - package: \(.*\) generated\.$$/package: \1/p' $(RELEASE_BUILD)/cpack.log

install: release
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --prefix "$(PREFIX)" --strip

# The package as a user gets it: validators, lintian, and the programs run from its files.
test-package: package
	@scripts/check-package $(RELEASE_BUILD)

# The backend suite (and the CLI it starts) under AddressSanitizer and UBSan, in one process (a
# sanitized start costs most of a second, once per test under ctest). Unoptimised with line
# tables only: half the compile time of -O1 -g, and findings still name file and line. Warnings
# are the plain builds' business here (GCC misjudges instrumented code).
test-sanitizers: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
	  -DCINDRAL_SANITIZE=ON -DCINDRAL_WERROR=OFF -DCINDRAL_BUILD_SHELL=OFF >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target cindral_tests
	@$(SANITIZER_ENV) $(SANITIZE_BUILD)/backend/tests/cindral_tests --gtest_brief=1

# libFuzzer (clang) on the decoders of outside input, $(FUZZ_SECONDS) s each, side by side.
test-fuzz: deps
	@cmake -S backend/fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ $(WERROR) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@backend/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Windows cross build (mingw-w64) and its backend suite under Wine, headless.
test-windows: deps
	@scripts/test-windows $(WINDOWS_BUILD)

test: format-check test-backend tidy test-page test-release test-package test-sanitizers test-fuzz \
  test-windows
	@if [ -x e2e/run ]; then e2e/run; fi

# The compile commands are GCC's: a GCC-only warning switch among them is no finding.
tidy: build
	@git ls-files -- 'backend/src/*.cpp' | grep -v '/windows/' | \
	  xargs -r -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet --warnings-as-errors='*' \
	  --extra-arg=-Wno-unknown-warning-option \
	  2>$(BUILD)/tidy-stderr.log || { grep -v 'warnings generated' $(BUILD)/tidy-stderr.log; exit 1; }
	@echo "clang-tidy: no findings"

run: build
	@scripts/run-app $(BUILD)

# Timings against the bench's own reference walker, du, gdu and ncdu, on trees it makes once in
# /var/tmp/cindral-bench; BENCH_QUICK=1 for a short run (backend/bench/run lists the knobs).
bench: build
	@backend/bench/run $(BUILD)

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) dist
