# Thin wrapper around CMake. `make demo` runs the emulator, `make test` runs
# the tests, `make bench` runs the benchmarks.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo bench fuzz asan soak clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	scripts/run-demo $(BUILD)

bench: build
	cd $(BUILD) && ctest -C bench -L bench -V

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan; any report fails the test that caused it. Leaks are not
# looked for here (the libraries keep theirs until exit): make soak watches
# the memory a long run holds.
asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DKELVO_SANITIZE=address,undefined $(CMAKE_FLAGS)" \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1

# The headless runner on a busy disc for a million frames, unpaced, its
# resident memory measured every 100,000 frames: it must not grow.
soak: build
	scripts/soak $(BUILD)

fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -DKELVO_FUZZ=ON -DKELVO_TESTS=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	scripts/run-fuzz $(BUILD)-fuzz

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz build-asan
