# The two entry points: `make run` and `make test`. Both install what is
# missing (scripts/bootstrap), configure and build.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build run test bench clean fuzz fuzz-build test-asan package soak

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/run-client $(BUILD_DIR)

test: fuzz-build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

# The Debian package, vesk_<version>_<arch>.deb in $(BUILD_DIR) (CPack).
package: build
	@cmake --build $(BUILD_DIR) --target package

# The libFuzzer targets, built by clang in $(BUILD_DIR)/fuzz when clang is here.
# `make fuzz` runs each for FUZZ_SECONDS (FUZZ_TARGETS: some of them; FUZZ_JOBS
# at once) and keeps what it finds in $(BUILD_DIR)/fuzz/corpus and crashes.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_TARGETS ?=

# After the main build: both use the same build tree. CMake found clang or not.
fuzz-build: build
	@if grep -q '^VESK_CLANGXX:FILEPATH=/' $(BUILD_DIR)/CMakeCache.txt; then \
		cmake --build $(BUILD_DIR) --target vesk_fuzz_build; fi

fuzz: fuzz-build
	@FUZZ_JOBS=$(FUZZ_JOBS) tests/fuzz/run-fuzz campaign $(BUILD_DIR)/fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The whole suite built with GCC's address and undefined-behaviour sanitizers
# (the fuzz targets excepted: they have their own). Leaks of the libraries
# below us are listed in tests/sanitizers/leaks.supp; the web engine frees
# some of its own objects with the wrong size, so that one check is off.
ASAN_BUILD_DIR ?= build-asan
ASAN_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

test-asan: bootstrap
	@cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON \
		-DCMAKE_CXX_FLAGS="$(ASAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(ASAN_FLAGS)" >/dev/null
	@cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	@cd $(ASAN_BUILD_DIR) && \
		ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:new_delete_type_mismatch=0 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/leaks.supp:print_suppressions=0 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 900 -LE fuzz

bench: build
	@$(BUILD_DIR)/bench/vesk_playback_bench
	@$(BUILD_DIR)/bench/vesk_engine_bench
	@$(BUILD_DIR)/bench/vesk_verify_bench
	@$(BUILD_DIR)/bench/vesk_store_bench
	@$(BUILD_DIR)/bench/vesk_cache_bench
	@$(BUILD_DIR)/bench/vesk_cache_page_bench
	@$(BUILD_DIR)/bench/vesk_popover_bench
	@$(BUILD_DIR)/bench/vesk_seam_bench
	@$(BUILD_DIR)/bench/vesk_click_bench
	@bench/startup-bench $(BUILD_DIR)
	@bench/use-memory-bench $(BUILD_DIR)

# The soak: the application for a day of use in about ten minutes, with what
# each process holds sampled every second ($(BUILD_DIR)/soak/soak.json and
# soak.png). Fails when memory grows or threads and fds are not given back.
soak: build
	@$(BUILD_DIR)/bench/vesk_soak_bench $(BUILD_DIR)/soak

clean:
	@rm -rf $(BUILD_DIR)
