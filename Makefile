# Front door: make run | test | build | bench | fuzz | format | demo
JOBS ?= $(shell nproc)
ARGS ?=
CMAKE_CONFIGURE = cmake --preset

.PHONY: run test build build-asan bench fuzz format demo deps deps-build clean

deps-build:
	@scripts/install-deps --build-only

deps:
	@scripts/install-deps

build/build.ninja: | deps-build
	$(CMAKE_CONFIGURE) release >/dev/null

build: build/build.ninja
	cmake --build build -j $(JOBS) --target tarnwick-agent

run: build/build.ninja
	cmake --build build -j $(JOBS) --target tarnwick-agent
	build/tarnwick-agent -headless $(ARGS)

build-asan: deps
	$(CMAKE_CONFIGURE) debug >/dev/null
	cmake --build build-asan -j $(JOBS)

test: build-asan
	ctest --test-dir build-asan -j $(JOBS) --output-on-failure --timeout 600

bench: build/build.ninja
	cmake --build build -j $(JOBS)
	@for b in build/bench/*_bench; do [ -x "$$b" ] && "$$b" || true; done

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan build-fuzz
