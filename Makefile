# Thin wrapper around CMake. `make demo` runs the emulator, `make test` runs
# the tests, `make bench` runs the benchmarks; `make bench-arm` and
# `make test-arm` measure and check the ARMv4T build under qemu-arm. `make tsan`
# runs the sound tests under ThreadSanitizer, `make asan` the whole suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, each in a build folder of its own.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

BUILD_ARM ?= $(BUILD)-arm
BUILD_GP2X ?= build-gp2x

.PHONY: all deps deps-run configure build test demo bench fuzz asan tsan soak clean build-arm bench-arm \
  test-arm gp2x test-gp2x

all: build

# Development packages (tests, benchmarks, fuzzers, the ARM build); `make demo`
# installs only what building and running the demo needs.
deps:
	scripts/install-deps

deps-run:
	scripts/install-deps --run

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	@if command -v arm-none-eabi-g++ >/dev/null && command -v qemu-arm >/dev/null; then \
	  $(MAKE) --no-print-directory test-gp2x; \
	else echo "test-gp2x skipped: no arm-none-eabi toolchain or qemu-arm"; fi

# Only the program and the demo's parts are built (the tests, fuzzers and
# benchmarks are not); the same build folder serves `make test` later.
demo: deps-run
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target demo_parts
	scripts/run-demo $(BUILD)

bench: build
	cd $(BUILD) && ctest -C bench -L bench -V

# The ARMv4T build of the core and its tools (no SDL), run under qemu-arm.
build-arm: build
	cmake -S . -B $(BUILD_ARM) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/arm-linux-gnueabi.cmake \
	  -DKELVO_NO_SDL=ON -DKELVO_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_ARM) -j $(JOBS)

bench-arm: build-arm
	scripts/bench-arm $(BUILD) $(BUILD_ARM)

test-arm: build-arm
	scripts/test-arm $(BUILD) $(BUILD_ARM)

# The handheld program: build-gp2x/kelvo2x.gpe, a static ELF for the GP2X's
# Linux 2.4 (newlib, the program's own start-up and system calls), and the
# SD card's folder build-gp2x/sd/kelvo2x/ (the demo disc and skin from the
# desktop build). `make test-gp2x` runs it under qemu-arm on stand-in devices.
gp2x: build
	cmake -S . -B $(BUILD_GP2X) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/gp2x.cmake \
	  -DKELVO_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_GP2X) -j $(JOBS)
	scripts/gp2x-sd-card $(BUILD) $(BUILD_GP2X)

test-gp2x: gp2x
	scripts/test-gp2x $(BUILD) $(BUILD_GP2X)

# The headless runner on a busy disc for a million frames, unpaced, its
# resident memory measured every 100,000 frames: it must not grow.
soak: build
	scripts/soak $(BUILD)

fuzz: deps
	cmake -S . -B $(BUILD)-fuzz -DKELVO_FUZZ=ON -DKELVO_TESTS=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	scripts/run-fuzz $(BUILD)-fuzz

# The sound tests are the ones with two threads; the in-process ones also run
# shuffled and repeated in one process, so that the threads meet often.
tsan: deps
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVO_SANITIZE=thread \
	  $(CMAKE_FLAGS)
	cmake --build $(BUILD)-tsan -j $(JOBS)
	cd $(BUILD)-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -R Sound
	cd $(BUILD)-tsan && TSAN_OPTIONS="halt_on_error=1" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
	  tests/kelvo_tests --gtest_filter='Sound*:HostSound*' --gtest_shuffle --gtest_repeat=20 \
	  --gtest_brief=1

asan: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKELVO_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && LSAN_OPTIONS="suppressions=$(CURDIR)/scripts/lsan.supp" \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

clean:
	rm -rf $(BUILD) $(BUILD)-fuzz $(BUILD)-asan $(BUILD)-tsan $(BUILD_ARM) $(BUILD_GP2X)
