# The three entry points. Each one installs what the machine lacks, configures
# and builds incrementally, then runs.
PRESET ?= release
JOBS ?= $(shell nproc)
BUILD_DIR = $(if $(filter release,$(PRESET)),build,build/$(PRESET))

.PHONY: run server test bench build deps test-asan clean screens fuzz web run-web test-web

deps:
	@scripts/deps
	@scripts/dashboard-deps

build: deps
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake --preset $(PRESET) >/dev/null
	cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@scripts/run game $(BUILD_DIR) $(ARGS)

server: build
	@scripts/run server $(BUILD_DIR) $(ARGS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)

test-asan:
	$(MAKE) test PRESET=asan

screens: build
	scripts/screens $(BUILD_DIR)

bench:
	$(MAKE) build PRESET=release
	scripts/bench

# Each fuzz target for SECONDS seconds under ASan and UBSan (clang, its own
# build folder); see fuzz/CMakeLists.txt.
SECONDS ?= 60
FUZZ_DIR = build/libfuzzer
fuzz: deps
	@[ -f $(FUZZ_DIR)/build.ninja ] || cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVORTALIN_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(patsubst fuzz/corpus/%,fuzz_%,$(wildcard fuzz/corpus/*))
	scripts/fuzz $(FUZZ_DIR) $(SECONDS)

# The page (build/web/): the native build's package, the libraries built for
# WebAssembly from Debian's sources (scripts/web-deps, cached under
# build/web-deps/), then the game with Emscripten (preset web); new libraries
# or a changed web/Web.cmake or preset start its build folder afresh (a
# cached setting would outlive a new default).
WEB_BUILD = build/web-build
web: deps
	@[ -f build/build.ninja ] || cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target package
	@prefix=$$(JOBS=$(JOBS) scripts/web-deps | tail -1) && \
	  stamp="$$prefix $$(cat web/Web.cmake CMakePresets.json | sha256sum | cut -c1-16)" && \
	  if [ "$$(cat $(WEB_BUILD)/stamp 2>/dev/null)" != "$$stamp" ]; then \
	    rm -rf $(WEB_BUILD) && NODE_PATH=/usr/share/nodejs cmake --preset web -DVORTALIN_WEB_PREFIX=$$prefix >/dev/null && \
	    echo "$$stamp" >$(WEB_BUILD)/stamp; \
	  fi
	cmake --build --preset web -j $(JOBS)

# The page in headless Chromium against the game server (web/page.test.mjs);
# prints its figures as BENCH lines.
test-web: web build
	@scripts/browser-deps
	node --test web/page.test.mjs
	ctest --test-dir $(WEB_BUILD) --output-on-failure
	node tests/webkit/kit.test.mjs build/bin/vortalin-server $(WEB_BUILD)/webkit
	node tests/webkit/page-network.test.mjs build/bin/vortalin-server build/web
	node tests/webkit/page-daily.test.mjs build/bin/vortalin-server build/bin/vortalin build/web
	node tests/webkit/replays.test.mjs build/bin/vortalin $(WEB_BUILD)/webkit/vortalin_node.js build/package

# The game server on 127.0.0.1:8787 serving the page at /play/ (it prints the
# address to open).
run-web: web build
	@scripts/run web build $(ARGS)

clean:
	rm -rf build
