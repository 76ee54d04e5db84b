# The two commands for a fresh Debian 12 machine: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
RUN_CONFIG ?= config/tevrin.config.ini

.PHONY: setup configure build node run test bench fuzz clean

setup:
	@scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Everything: the node, the unit tests and the helper programs of the whole-program tests.
build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The node alone.
node: configure
	cmake --build $(BUILD) -j $(JOBS) --target tevrin-node

# An absolute config path, so that the node reads the same file from whatever folder make runs in.
run: node
	$(BUILD)/bin/tevrin-node $(abspath $(RUN_CONFIG))

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTEVRIN_BENCH=ON -DTEVRIN_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	scripts/run-benchmarks.sh build-bench

fuzz: setup
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTEVRIN_FUZZ=ON -DTEVRIN_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	scripts/run-fuzzers.sh build-fuzz

clean:
	rm -rf $(BUILD) build-bench build-fuzz
