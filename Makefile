# The two entry points: `make run` and `make test`. Both install what is
# missing (scripts/bootstrap), configure and build.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build run test bench clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-client $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@$(BUILD_DIR)/bench/vesk_playback_bench
	@$(BUILD_DIR)/bench/vesk_engine_bench
	@$(BUILD_DIR)/bench/vesk_store_bench
	@$(BUILD_DIR)/bench/vesk_cache_bench
	@$(BUILD_DIR)/bench/vesk_cache_page_bench
	@$(BUILD_DIR)/bench/vesk_popover_bench
	@bench/startup-bench $(BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)
