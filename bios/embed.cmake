# Writes OUTPUT, a C++ source holding the first USED bytes of IMAGE, and
# fails when the image holds anything past them.
file(SIZE ${IMAGE} size)
file(READ ${IMAGE} rest OFFSET ${USED} HEX)
if(NOT rest MATCHES "^0*$")
  message(FATAL_ERROR "${IMAGE} has code past ${USED} bytes: raise USED in bios/CMakeLists.txt")
endif()
file(READ ${IMAGE} hex LIMIT ${USED} HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
  "// Made from ${IMAGE} by bios/embed.cmake.\n"
  "#include \"machine/builtin_bios.h\"\n"
  "const uint8_t builtin_bios_image[${USED}] = {\n${bytes}};\n"
  "const size_t builtin_bios_image_size = ${USED};\n")
