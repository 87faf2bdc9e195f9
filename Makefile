# Thin wrapper over CMake. `make run` builds and starts the app, `make test` builds and runs
# every test twice: in a normal build and in one with AddressSanitizer and UBSan.

BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
# How long `make fuzz` runs each target; `make test` runs each for 30 s.
FUZZ_SECONDS ?= 600
JOBS ?= $(shell nproc)
# The sanitizer build's tests run two to three times slower; on a machine's every core at once
# the keyring providers' prompters, started on demand, then now and then come too late.
SANITIZE_JOBS ?= $(shell n=$$(nproc); echo $$((n > 8 ? 8 : n)))
CMAKE_FLAGS ?=
# Warnings are errors in every build of ours; a packager's own build leaves them warnings.
STRICT_FLAGS = -DKELVRA_WERROR=ON

.PHONY: run test build check sanitize fuzz fuzz-smoke bench bench-vpn translations deb install-check \
        format clean

run:
	@tools/ensure-packages run
	cmake -S . -B $(BUILD_DIR) -DKELVRA_BUILD_TESTS=OFF -DKELVRA_BUILD_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target kelvra-vpn
	$(BUILD_DIR)/src/app/kelvra-vpn

test:
	@tools/ensure-packages test
	$(MAKE) --no-print-directory check sanitize fuzz-smoke

build:
	cmake -S . -B $(BUILD_DIR) -DKELVRA_BUILD_TESTS=ON -DKELVRA_BUILD_BENCH=ON $(STRICT_FLAGS) \
	      $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

check: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

sanitize:
	cmake -S . -B $(SANITIZE_DIR) -DKELVRA_SANITIZE=ON -DKELVRA_BUILD_TESTS=ON -DKELVRA_BUILD_BENCH=OFF \
	      $(STRICT_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(SANITIZE_JOBS)

# The libFuzzer targets, all at once, each for FUZZ_SECONDS; a crash fails. Inputs that find
# something new are kept in $(FUZZ_DIR)/fuzz/corpus, crashes in $(FUZZ_DIR)/fuzz/artifacts.
fuzz:
	cmake -S . -B $(FUZZ_DIR) -DKELVRA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
	      -DKELVRA_FUZZ_SECONDS=$(FUZZ_SECONDS) $(STRICT_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	cd $(FUZZ_DIR) && ctest --output-on-failure -j 4

fuzz-smoke:
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=30

bench: build
	$(BUILD_DIR)/bench/kelvra-bench
	$(BUILD_DIR)/bench/kelvra-bench-load-stall
	$(BUILD_DIR)/bench/kelvra-bench-load-stall --window

# Connect/disconnect cycles on a real tunnel in network namespaces (needs root).
bench-vpn: build
	tools/with-vpn-stack tools/with-secret-service $(BUILD_DIR)/bench/kelvra-bench-vpn --benchmark_repetitions=3

# Brings translations/*.ts up to date with the sources: new or changed texts come in
# unfinished, texts the sources no longer have go out. Translate them with Qt Linguist
# (linguist-qt6) or any editor.
translations:
	@tools/ensure-packages run
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) --target update_translations

# The Debian source package and build/deb/kelvra-vpn_<version>_<arch>.deb, checked with lintian.
deb:
	@tools/ensure-packages deb
	tools/make-deb $(JOBS)

# The package from `make deb` installed into clean Debian roots made from this machine's apt
# sources, with and without its Recommends, and checked there (needs root and the registry).
install-check:
	@tools/ensure-packages deb
	tools/install-check

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
