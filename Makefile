# Cindral: `make run` starts the app, `make test` runs every test. Each target installs what it
# needs first (scripts/install-deps is quiet when everything is there).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build page test test-backend test-page format format-check tidy run bench clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@ln -sf $(BUILD)/compile_commands.json compile_commands.json

configure: deps $(BUILD)/CMakeCache.txt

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

test: format-check test-backend tidy test-page
	@if [ -x e2e/run ]; then e2e/run; fi

tidy: build
	@git ls-files -- 'backend/src/*.cpp' | grep -v '/windows/' | \
	  xargs -r -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet --warnings-as-errors='*' \
	  2>$(BUILD)/tidy-stderr.log || { grep -v 'warnings generated' $(BUILD)/tidy-stderr.log; exit 1; }
	@echo "clang-tidy: no findings"

run: build
	@scripts/run-app $(BUILD)

bench: build
	@if [ -x backend/bench/run ]; then backend/bench/run $(BUILD); else echo "no benchmarks yet"; fi

clean:
	rm -rf $(BUILD) dist
