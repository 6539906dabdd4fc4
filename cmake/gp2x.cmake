# Cross build of the handheld program: Debian's arm-none-eabi toolchain with
# newlib (ARMv4T, ARM state, soft floating point), started and served by the
# program's own start-up file and system-call layer (src/platform/gp2x/), so
# that the binary runs on the handheld's Linux 2.4 and under qemu-arm.
#   cmake -S . -B build-gp2x -DCMAKE_TOOLCHAIN_FILE=cmake/gp2x.cmake
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(KELVO_GP2X_NEWLIB ON)
set(KELVO_PLATFORM gp2x CACHE STRING "Target platform: host or gp2x" FORCE)
# int32_t is int, as on the desktop and in the Linux ARM ABI (this
# toolchain's own choice, long, would change printf formats and overloads).
set(KELVO_INT32 "-U__INT32_TYPE__ -D__INT32_TYPE__=int -U__UINT32_TYPE__ \"-D__UINT32_TYPE__=unsigned int\" -U__INT_LEAST32_TYPE__ -D__INT_LEAST32_TYPE__=int -U__UINT_LEAST32_TYPE__ \"-D__UINT_LEAST32_TYPE__=unsigned int\"")
set(KELVO_ARM_FLAGS "-march=armv4t -marm -mfloat-abi=soft -mtune=arm920t -ffunction-sections -fdata-sections ${KELVO_INT32}")
set(CMAKE_C_FLAGS_INIT "${KELVO_ARM_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "${KELVO_ARM_FLAGS}")
# newlib's libstdc++ is built without exception support in the program's own
# layer: nothing the program calls throws.
set(CMAKE_CXX_FLAGS_INIT "${KELVO_ARM_FLAGS} -fno-exceptions -D_DEFAULT_SOURCE")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -nostartfiles -Wl,--gc-sections -Wl,--no-warn-execstack")
# Configure-time test programs cannot link without the start-up file.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(PKG_CONFIG_EXECUTABLE "" CACHE FILEPATH "no pkg-config for the cross build" FORCE)
# No C library start-up: the program's own _start (start.S) comes first, and
# gcc's init/fini frames go around the program's objects.
set(KELVO_GP2X_ARCH "-march=armv4t -marm -mfloat-abi=soft")
foreach(part crti crtbegin crtend crtn)
  execute_process(COMMAND arm-none-eabi-gcc -march=armv4t -marm -mfloat-abi=soft -print-file-name=${part}.o
    OUTPUT_VARIABLE KELVO_GP2X_${part} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_CXX_COMPILER> <FLAGS> <CMAKE_CXX_LINK_FLAGS> <LINK_FLAGS> ${KELVO_GP2X_crti} ${KELVO_GP2X_crtbegin} <OBJECTS> -o <TARGET> <LINK_LIBRARIES> ${KELVO_GP2X_crtend} ${KELVO_GP2X_crtn}")
set(CMAKE_C_LINK_EXECUTABLE "${CMAKE_CXX_LINK_EXECUTABLE}")
