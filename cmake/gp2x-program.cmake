# The handheld program, kelvo2x.gpe: the desktop's program on the gp2x
# platform, fully static.
add_executable(kelvo2x src/main.cpp)
target_link_libraries(kelvo2x PRIVATE kelvo_core)
set_target_properties(kelvo2x PROPERTIES SUFFIX ".gpe")
# Every way out of the program leads back to the menu.
target_sources(kelvo2x PRIVATE src/platform/gp2x/newlib/menu_at_exit.cpp)
