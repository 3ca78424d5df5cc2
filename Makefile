# Cindral: `make run` starts the app, `make test` runs every test. Each target installs what it
# needs first (scripts/install-deps is quiet when everything is there).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Warnings fail only the test builds (CI's): a user's `make run` and a packager's plain cmake
# build never fail on one.
WERROR := -DCINDRAL_WERROR=ON
# Each extra configuration of `make test` builds in a folder of its own beside $(BUILD).
# The Release folder is the packagers' build: `make package` and `make install` use it, and
# `make test` runs the suites and the end-to-end flows on it too (clang-tidy reads its configuration).
RELEASE_BUILD ?= $(BUILD)-release
SANITIZE_BUILD ?= $(BUILD)-sanitize
TIDY_BUILD ?= $(BUILD)-tidy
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
RELEASE_TESTS := OFF
RELEASE_UNITY := OFF
# `make test` runs its stages side by side (TEST_STAGES_JOBS at once, each compiler stage with
# JOBS compilers) and passes TEST_BUILD=1 to them: the Release folder then is the one C++ build of
# the test run, with warnings as errors and the suites, which CTest, the end-to-end flows, clang-tidy
# and the package all use.
TEST_STAGES_JOBS ?= 2
ifeq ($(TEST_BUILD),1)
RELEASE_WERROR := ON
RELEASE_TESTS := ON
# The test run compiles the library in batches of files (a fifth of the compiler time); each file
# still compiles on its own in clang-tidy, which keeps every file's includes honest.
RELEASE_UNITY := ON
# The build stage made the Release folder; the stages after it only read it, side by side.
BUILT_RELEASE :=
CONFIGURED_RELEASE :=
else
BUILT_RELEASE := release
CONFIGURED_RELEASE := release-configure
endif
STAGE_LOG = $(RELEASE_BUILD)/stage-times.tsv
STAGE = @scripts/stage
# ccache keeps every compiler's objects (g++, clang, mingw) in ~/.cache/ccache between runs and
# clones; the precompiled headers of the test programs need its sloppiness about them.
CCACHE := $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_NOHASHDIR := 1
LAUNCHER := -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE)
endif

.PHONY: all deps configure build page test test-backend test-page test-release test-sanitizers \
  test-fuzz test-package test-windows test-e2e test-stages format format-check tidy run bench clean \
  release release-configure package install

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(LAUNCHER) -DCINDRAL_WERROR=OFF >/dev/null
	@ln -sf $(BUILD)/compile_commands.json compile_commands.json

configure: deps $(BUILD)/CMakeCache.txt

page: deps
	@if [ -f package.json ]; then npm run --silent build; fi

# The window's build makes the page itself (npm run build) when a page source changed.
build: configure
	@cmake --build $(BUILD) -j $(JOBS)

format-check: deps
	@scripts/check-layout
	@scripts/check-layout-test
	@git ls-files -- '*.cpp' '*.hpp' '*.c' '*.h' | grep -v '^shared/' | \
	  xargs -r clang-format --dry-run -Werror

format:
	@git ls-files -- '*.cpp' '*.hpp' | xargs -r clang-format -i

# The suites run against the Release build (the programs the package holds).
test-backend: RELEASE_TESTS := ON
test-backend: deps $(BUILT_RELEASE)
	@cd $(RELEASE_BUILD) && ctest --output-on-failure -j $(JOBS) >ctest.log 2>&1 || \
	  { cat $(RELEASE_BUILD)/ctest.log; exit 1; }
	@grep -E 'tests passed|Total Test time' $(RELEASE_BUILD)/ctest.log

test-page: deps
	@if [ -f package.json ]; then npm run --silent check; fi

# The packagers' configuration: both programs and what is installed beside them, -O3 (which brings
# warnings of its own) with Debian's flags. Warnings are errors under `make test`; like the main
# build, a later `make package` keeps what the folder has rather than rebuild everything.
RELEASE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DCINDRAL_BUILD_TESTS=$(RELEASE_TESTS) \
  -DCINDRAL_WERROR=$(RELEASE_WERROR) $(LAUNCHER) "-DCMAKE_CXX_FLAGS=$(strip $(DEB_CXXFLAGS))" \
  "-DCMAKE_C_FLAGS=$(strip $(DEB_CFLAGS))" "-DCMAKE_EXE_LINKER_FLAGS=$(strip $(DEB_LDFLAGS))"
release-configure: deps
	@cmake -S . -B $(RELEASE_BUILD) $(RELEASE_FLAGS) -DCINDRAL_UNITY=$(RELEASE_UNITY) >/dev/null

release: release-configure
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)

test-release: release

# The Debian package (CPack; its Depends come from dpkg-shlibdeps), written to $(RELEASE_BUILD).
package: deps $(BUILT_RELEASE)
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
# are the plain builds' business here (GCC misjudges instrumented code). The library compiles in
# batches of files (a fifth of the time), as in the test run's Release build.
test-sanitizers: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 $(LAUNCHER) \
	  -DCINDRAL_SANITIZE=ON -DCINDRAL_WERROR=OFF -DCINDRAL_BUILD_SHELL=OFF -DCINDRAL_UNITY=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target cindral_tests
	@$(SANITIZER_ENV) $(SANITIZE_BUILD)/backend/tests/cindral_tests --gtest_brief=1

# libFuzzer (clang) on the decoders of outside input, $(FUZZ_SECONDS) s each, side by side.
test-fuzz: deps
	@cmake -S backend/fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ $(LAUNCHER) $(WERROR) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@backend/fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Windows cross build (mingw-w64) and its backend suite under Wine, headless.
test-windows: deps
	@CMAKE_LAUNCHER="$(LAUNCHER)" scripts/test-windows $(WINDOWS_BUILD)

# The end-to-end flows on the real window of the Release build.
test-e2e: RELEASE_TESTS := ON
test-e2e: deps $(BUILT_RELEASE)
	@CINDRAL_E2E_BIN_DIR=$(RELEASE_BUILD) CINDRAL_E2E_OUT=$(RELEASE_BUILD)/e2e e2e/run

# clang-tidy reads the compile commands of the Release configuration, one file each (a folder
# that is only configured, never built: the Release build may batch its files); files that passed
# unchanged are not checked again (scripts/tidy).
tidy: deps
	@cmake -S . -B $(TIDY_BUILD) $(RELEASE_FLAGS) -DCINDRAL_UNITY=OFF >/dev/null
	@scripts/tidy $(TIDY_BUILD)

# Every check, as CI runs it: the stages go side by side where they do not depend on each other,
# each says its time as it ends, and the table of them closes the run.
MAKE_START := $(shell date +%s)
test: deps
	@mkdir -p $(RELEASE_BUILD) && rm -f $(STAGE_LOG)
	@printf 'installs\t%d\tpassed\n' $$(($$(date +%s) - $(MAKE_START))) >$(STAGE_LOG)
	@start=$(MAKE_START); status=0; \
	  $(MAKE) --no-print-directory -j $(TEST_STAGES_JOBS) --output-sync=target TEST_BUILD=1 \
	    test-stages || status=$$?; \
	  scripts/stage-table $(STAGE_LOG) $$start; exit $$status

# Listed in the order they should start: the long compiles first, the flows (mostly waiting on
# the window) as soon as the suites passed, the quick checks in the gaps.
test-stages: stage-format stage-build stage-windows stage-ctest stage-e2e stage-clang-tidy \
  stage-sanitizers stage-page stage-package stage-fuzz

# Each stage is one target of this file, under the name the table shows.
stage_format := format-check
stage_build := release
stage_ctest := test-backend
stage_e2e := test-e2e
stage_clang-tidy := tidy
stage_page := test-page
stage_package := test-package
stage_sanitizers := test-sanitizers
stage_fuzz := test-fuzz
stage_windows := test-windows
# The stages that read the Release build wait for it; the flows wait for the suites. clang-tidy
# needs no build, but started early it takes a slot the sanitizer build needs more: it waits too.
stage-ctest stage-package stage-clang-tidy: stage-build
stage-e2e: stage-ctest
stage-%:
	$(STAGE) $* $(STAGE_LOG) $(MAKE) --no-print-directory $(stage_$*)

run: build
	@scripts/run-app $(BUILD)

# Timings against the bench's own reference walker, du, gdu and ncdu, on trees it makes once in
# /var/tmp/cindral-bench; BENCH_QUICK=1 for a short run (backend/bench/run lists the knobs).
bench: build
	@backend/bench/run $(BUILD)

clean:
	rm -rf $(BUILD) $(RELEASE_BUILD) $(TIDY_BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) dist
