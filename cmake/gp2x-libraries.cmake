# The handheld program's libraries: the decoders, and zlib, minizip and libpng
# for the program, built by scripts/build-gp2x-libs into the build tree.
set(KELVO_LIBS_TARGET arm-none-eabi)
include(cmake/decoder-libraries.cmake)
kelvo_gp2x_library(ZLIB::ZLIB libz.a)
kelvo_gp2x_library(PkgConfig::MINIZIP libminizip.a)
kelvo_gp2x_library(PkgConfig::PNG libpng16.a)
set_target_properties(PkgConfig::MINIZIP PkgConfig::PNG PROPERTIES INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
set_property(TARGET PkgConfig::MINIZIP APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES
  ${KELVO_GP2X_SYSROOT}/include/minizip)
# One thread: no thread library.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# The start-up file and the system-call layer, linked whole into every
# program, so that the C library's hooks are found whatever the link order;
# named as a target, it is also built before any program that links it.
enable_language(ASM)
add_library(kelvo_gp2x_runtime STATIC src/platform/gp2x/newlib/start.S
  src/platform/gp2x/newlib/system_calls.cpp)
target_include_directories(kelvo_gp2x_runtime PRIVATE src src/platform/gp2x/newlib/include)
add_library(kelvo_gp2x_runtime_link INTERFACE)
target_link_libraries(kelvo_gp2x_runtime_link INTERFACE
  -Wl,--whole-archive kelvo_gp2x_runtime -Wl,--no-whole-archive)
target_include_directories(kelvo_gp2x_runtime_link BEFORE INTERFACE src/platform/gp2x/newlib/include)
target_compile_definitions(kelvo_gp2x_runtime_link INTERFACE KELVO_NO_THREADS=1)
link_libraries(kelvo_gp2x_runtime_link)
