# Cross build for the handheld's processor class: ARMv4T (ARM920T), ARM state,
# soft floating point, with Debian's g++-arm-linux-gnueabi. The programs are
# linked statically so that qemu-arm runs them without a target root.
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake -DKELVO_NO_SDL=ON
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(KELVO_ARM_FLAGS "-march=armv4t -mtune=arm920t -marm -mfloat-abi=soft -fno-pie")
set(CMAKE_C_FLAGS_INIT "${KELVO_ARM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${KELVO_ARM_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -no-pie")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
# Libraries and headers only from the cross toolchain, never the host's.
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The host's pkg-config would report the host's libraries.
set(PKG_CONFIG_EXECUTABLE "" CACHE FILEPATH "no pkg-config for the cross build" FORCE)
# The sound decoders and the CUE sheet parser are built from Debian's source
# packages into the build tree (cmake/decoder-libraries.cmake), as for the
# handheld program.
set(KELVO_LIBS_TARGET arm-linux-gnueabi)
