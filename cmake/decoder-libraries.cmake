# The sound decoders and the CUE sheet parser of the ARM builds, built from
# Debian's source packages by scripts/build-gp2x-libs into the build tree for
# KELVO_LIBS_TARGET (arm-none-eabi: the handheld program; arm-linux-gnueabi:
# the glibc build measured and checked under qemu-arm), offered under the
# names the desktop build's pkg-config modules have.
set(KELVO_GP2X_SYSROOT ${CMAKE_BINARY_DIR}/libs/sysroot)
# The script builds only what is not built yet.
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-gp2x-libs ${CMAKE_BINARY_DIR}
  ${KELVO_LIBS_TARGET} RESULT_VARIABLE libs_result)
if(NOT libs_result EQUAL 0)
  message(FATAL_ERROR "the ARM libraries did not build (see ${CMAKE_BINARY_DIR}/libs/build.log)")
endif()
function(kelvo_gp2x_library target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${KELVO_GP2X_SYSROOT}/lib/${file}
    INTERFACE_INCLUDE_DIRECTORIES ${KELVO_GP2X_SYSROOT}/include)
endfunction()
kelvo_gp2x_library(PkgConfig::MAD libmad.a)
kelvo_gp2x_library(PkgConfig::SPEEXDSP libspeexdsp.a)
kelvo_gp2x_library(PkgConfig::CUE libcue.a)
kelvo_gp2x_library(PkgConfig::FLAC libFLAC.a)
kelvo_gp2x_library(kelvo_gp2x_ogg libogg.a)
kelvo_gp2x_library(PkgConfig::TREMOR libvorbisidec.a)
set_target_properties(PkgConfig::TREMOR PROPERTIES INTERFACE_LINK_LIBRARIES kelvo_gp2x_ogg)
# A changed Tremor patch builds Tremor again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/scripts/tremor-halfrate.patch)
