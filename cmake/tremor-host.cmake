# The desktop build's Vorbis decoder: Tremor built from Debian's source
# package with the half-rate patch (scripts/build-gp2x-libs BUILD_DIR host),
# the same decoder the ARM builds carry, over the system's libogg.
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-gp2x-libs ${CMAKE_BINARY_DIR} host
  ${CMAKE_C_COMPILER} RESULT_VARIABLE tremor_result)
if(NOT tremor_result EQUAL 0)
  message(FATAL_ERROR "Tremor did not build (see ${CMAKE_BINARY_DIR}/libs/build.log)")
endif()
add_library(PkgConfig::TREMOR STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::TREMOR PROPERTIES
  IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/libs/sysroot/lib/libvorbisidec.a
  INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/libs/sysroot/include
  INTERFACE_LINK_LIBRARIES PkgConfig::OGG)
# A changed patch builds Tremor again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/scripts/tremor-halfrate.patch)
