# The three entry points. Each one installs what the machine lacks, configures
# and builds incrementally, then runs.
PRESET ?= release
JOBS ?= $(shell nproc)
BUILD_DIR = $(if $(filter release,$(PRESET)),build,build/$(PRESET))

.PHONY: run server test bench build deps test-asan clean screens fuzz

deps:
	@scripts/deps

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

clean:
	rm -rf build
