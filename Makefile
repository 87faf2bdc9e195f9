# Thin wrapper over CMake. `make run` builds and starts the app, `make test` builds and runs
# every test twice: in a normal build and in one with AddressSanitizer and UBSan.

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test build check sanitize bench bench-vpn format clean

run:
	@tools/ensure-packages run
	cmake -S . -B $(BUILD_DIR) -DKELVRA_BUILD_TESTS=OFF -DKELVRA_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kelvra-vpn
	$(BUILD_DIR)/src/app/kelvra-vpn

test:
	@tools/ensure-packages test
	$(MAKE) --no-print-directory check sanitize

build:
	cmake -S . -B $(BUILD_DIR) -DKELVRA_BUILD_TESTS=ON -DKELVRA_BUILD_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

check: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

sanitize:
	cmake -S . -B $(SANITIZE_DIR) -DKELVRA_SANITIZE=ON -DKELVRA_BUILD_TESTS=ON -DKELVRA_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD_DIR)/bench/kelvra-bench
	$(BUILD_DIR)/bench/kelvra-bench-load-stall
	$(BUILD_DIR)/bench/kelvra-bench-load-stall --window

# Connect/disconnect cycles on a real tunnel in network namespaces (needs root).
bench-vpn: build
	tools/with-vpn-stack tools/with-secret-service $(BUILD_DIR)/bench/kelvra-bench-vpn

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
