# The three entry points. Each one installs what the machine lacks, configures
# and builds incrementally, then runs.
PRESET ?= release
JOBS ?= $(shell nproc)
BUILD_DIR = $(if $(filter release,$(PRESET)),build,build/$(PRESET))

.PHONY: run server test bench build deps test-asan clean screens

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

clean:
	rm -rf build
