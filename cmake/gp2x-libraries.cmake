# The handheld program's libraries: built from Debian's source packages by
# scripts/build-gp2x-libs into the build tree, offered under the names the
# desktop build's pkg-config modules have.
set(KELVO_GP2X_SYSROOT ${CMAKE_BINARY_DIR}/libs/sysroot)
# The script builds only what is not built yet.
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-gp2x-libs ${CMAKE_BINARY_DIR}
  RESULT_VARIABLE libs_result)
if(NOT libs_result EQUAL 0)
  message(FATAL_ERROR "the handheld's libraries did not build (see ${CMAKE_BINARY_DIR}/libs/build.log)")
endif()
function(kelvo_gp2x_library target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${KELVO_GP2X_SYSROOT}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES "${KELVO_GP2X_SYSROOT}/include;${KELVO_GP2X_SYSROOT}/include/minizip")
endfunction()
kelvo_gp2x_library(ZLIB::ZLIB libz.a)
kelvo_gp2x_library(PkgConfig::MINIZIP libminizip.a)
kelvo_gp2x_library(PkgConfig::MAD libmad.a)
kelvo_gp2x_library(PkgConfig::SPEEXDSP libspeexdsp.a)
kelvo_gp2x_library(PkgConfig::PNG libpng16.a)
kelvo_gp2x_library(PkgConfig::CUE libcue.a)
kelvo_gp2x_library(PkgConfig::FLAC libFLAC.a)
kelvo_gp2x_library(kelvo_gp2x_ogg libogg.a)
kelvo_gp2x_library(PkgConfig::TREMOR libvorbisidec.a)
set_target_properties(PkgConfig::MINIZIP PkgConfig::PNG PROPERTIES INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
set_target_properties(PkgConfig::TREMOR PROPERTIES INTERFACE_LINK_LIBRARIES kelvo_gp2x_ogg)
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
