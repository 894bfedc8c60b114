# Front door: make run | test | build | package | bench | fuzz | lint | format | format-check | demo
JOBS ?= $(shell nproc)
ARGS ?=
CMAKE_CONFIGURE = cmake --preset
# ccache takes paths under the source folder relative to the build folder: a second build of the
# same sources elsewhere (the packages' reproducibility checks, another clone) reuses the objects
# of the first.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: run test test-tsan test-windows build build-asan package bench fuzz soak lint format format-check \
	demo deps deps-build deps-macos deps-windows clean

deps-build:
	@scripts/install-deps --build-only

deps:
	@scripts/install-deps

deps-macos:
	@scripts/install-deps --macos

deps-windows:
	@scripts/install-deps --windows

build/build.ninja: | deps-build
	$(CMAKE_CONFIGURE) release >/dev/null

build: build/build.ninja
	cmake --build build -j $(JOBS) --target tarnwick-agent

run: deps-build build/build.ninja
	cmake --build build -j $(JOBS) --target tarnwick-agent
	build/tarnwick-agent -headless $(ARGS)

build-asan: deps
	$(CMAKE_CONFIGURE) debug >/dev/null
	cmake --build build-asan -j $(JOBS)

# Waiting tests (time-outs, back-off, the soak) dominate, so ctest runs more tests than cores.
TEST_JOBS ?= $(shell echo $$(( $(JOBS) + 4 )))

# Style first: a formatting fault fails in seconds, before any build.
test: format-check
	$(MAKE) build-asan
	ctest --test-dir build-asan -j $(TEST_JOBS) --output-on-failure --timeout 600
	$(MAKE) test-tsan
# The Debian package, the cross-built macOS app and the Windows build are made on Linux.
ifneq ($(shell uname -s),Darwin)
	$(MAKE) package
	JOBS=$(JOBS) packaging/check-package build
	JOBS=$(JOBS) packaging/check-macos-app build
	$(MAKE) test-windows
	JOBS=$(JOBS) packaging/check-windows-msi build-windows/tarnwick-agent.exe build
endif

# The Windows tree (build-windows/), cross-built with mingw-w64; its tests run under Wine.
test-windows: | deps-windows
	JOBS=$(JOBS) TEST_JOBS=$(TEST_JOBS) scripts/test-windows build-windows

# ThreadSanitizer over the stop and thread primitives and the tests that drive the poller, the
# settings store and the web UI from many threads at once; only their targets are built.
TSAN_TARGETS = base_stop_test base_thread_test base_condition_variable_test poller_poller_test poller_pairing_trial_test poller_process_job_test poller_protocol_test \
	poller_seen_jobs_test poller_wake_signal_test config_store_test webui_server_test \
	webui_server_settings_test webui_server_access_test \
	webui_http_host_posix_test concurrency_agent_test
TSAN_TESTS = ^(StopTest|ThreadTest|ConditionVariableTest|Poller|PollerRun|ProcessJob|PrintLocalTestPage|PairingTrialTest|StoreServer|SeenJobs|WakeSignal|StoreTest|ServerTest|PairingServerTest|AccessTest|HostLimitsTest|ListenAddress|HostBind|AgentConcurrency)\.

build-tsan/build.ninja: | deps-build
	$(CMAKE_CONFIGURE) tsan >/dev/null

test-tsan: build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS) --target $(TSAN_TARGETS)
	TSAN_OPTIONS=suppressions=$(CURDIR)/tests/concurrency/tsan.supp \
	  ctest --test-dir build-tsan -j $(TEST_JOBS) --output-on-failure --timeout 300 -R '$(TSAN_TESTS)'

# build/tarnwick-agent_<version>_<arch>.deb from the release tree: only the agent and the files
# the package holds are built. Then the macOS app, cross-built for x86_64 and arm64 in
# build-macos-*/: build/Tarnwick Local Print Agent.app and build/tarnwick-agent_<version>_macos.zip.
# Then the Windows program, cross-built in build-windows/, and its installer
# build/tarnwick-agent_<version>_x64.msi.
package: build/build.ninja | deps-macos deps-windows
	JOBS=$(JOBS) packaging/build-package build
	JOBS=$(JOBS) packaging/build-macos-app build
	cmake --build $$(JOBS=$(JOBS) scripts/windows-tree build-windows | tail -1) -j $(JOBS) --target tarnwick-agent
	JOBS=$(JOBS) packaging/build-windows-msi build-windows/tarnwick-agent.exe build

FUZZ_SECONDS ?= 60

# Every fuzz target for FUZZ_SECONDS, six at a time; new coverage is merged into fuzz/corpus/.
fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) fuzz/run-fuzz

SOAK_SECONDS ?= 600

soak: build/build.ninja
	cmake --build build -j $(JOBS) --target tarnwick-agent tarnwick-store-sim soak_test
	TARNWICK_SOAK_SECONDS=$(SOAK_SECONDS) build/tests/soak/soak_test

bench: build/build.ninja
	cmake --build build -j $(JOBS)
	@for b in build/bench/*_bench; do [ -x "$$b" ] && "$$b" || true; done
	bench/agent_process.sh build
	bench/worst_document_agent.sh build

# The demo agent's page; DEMO_PORT=18400 when 18321 is taken.
DEMO_PORT ?= 18321

demo: build/build.ninja
	cmake --build build -j $(JOBS) --target tarnwick-agent tarnwick-store-sim
	@set -e; dir=$$(mktemp -d); sim=; agent=; \
	trap 'kill $$agent $$sim 2>/dev/null || true; wait; rm -rf "$$dir"' EXIT; \
	trap 'exit 0' INT TERM; \
	token=sim_$$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n'); \
	build/tarnwick-store-sim -listen 127.0.0.1:0 -token "$$token" \
	  -jobs tools/store-sim/samples/demo.json -ready-file "$$dir/store.url" \
	  -ack-log "$$dir/acks.jsonl" & sim=$$!; \
	while [ ! -s "$$dir/store.url" ]; do kill -0 $$sim 2>/dev/null || exit 1; sleep 0.1; done; \
	url=$$(cat "$$dir/store.url"); \
	(umask 077; printf '{"store_url":"%s","auth_token":"%s","output_mode":"preview_only"}\n' \
	  "$$url" "$$token" > "$$dir/config.json"); \
	echo "demo: store simulator at $$url, agent settings in $$dir/config.json; Ctrl-C stops both"; \
	build/tarnwick-agent -headless -config "$$dir/config.json" -addr 127.0.0.1:$(DEMO_PORT) $(ARGS) & agent=$$!; \
	until page=$$(build/tarnwick-agent -url -config "$$dir/config.json" -addr 127.0.0.1:$(DEMO_PORT) 2>/dev/null); do \
	  kill -0 $$agent 2>/dev/null || exit 1; sleep 0.2; done; \
	echo; echo "Open this address in your browser on this computer within 2 minutes (already paired, preview only):"; \
	echo "  $$page"; \
	echo "It works once; for another one run: build/tarnwick-agent -url -config $$dir/config.json -addr 127.0.0.1:$(DEMO_PORT)"; echo; \
	wait $$agent

# clang-tidy with the repo's .clang-tidy over every project source: src, tests, tools and bench
# from the release tree's compile database (not the files generated into build/), fuzz/ from the
# fuzz tree's (clang). The *_darwin.cpp files are left out: they compile on macOS only.
# Exits non-zero on any finding.
build-fuzz/compile_commands.json:
	cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19 \
	  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

lint: build/build.ninja build-fuzz/compile_commands.json
	@command -v run-clang-tidy-19 >/dev/null || { echo "lint: run-clang-tidy-19 not found (make deps installs clang-tidy-19)" >&2; exit 1; }
	run-clang-tidy-19 -p build -j $(JOBS) -quiet '^$(CURDIR)/(src|tests|tools|bench)/'
	run-clang-tidy-19 -p build-fuzz -j $(JOBS) -quiet '^$(CURDIR)/fuzz/'

format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

# The tracked sources as .clang-format has them; lists the files that differ. Changes nothing.
format-check:
	@command -v clang-format >/dev/null || scripts/install-deps
	@out=$$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror 2>&1) && exit 0; \
	files=$$(printf '%s\n' "$$out" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u); \
	if [ -z "$$files" ]; then printf '%s\n' "$$out" >&2; exit 1; fi; \
	echo "format-check: these files are not formatted as .clang-format says:" >&2; \
	printf '  %s\n' $$files >&2; \
	echo "Fix them with 'make format' (every file) or 'clang-format -i FILE...', then commit." >&2; \
	exit 1

clean:
	rm -rf build build-asan build-tsan build-fuzz build-pkg-repro build-macos-* build-windows
