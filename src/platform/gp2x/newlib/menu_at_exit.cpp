// The handheld program only: whatever way it ends (a fatal start-up error,
// std::exit, the end of main), the menu is started again, as nothing else on
// the handheld would. Registered before main, so it runs after every other
// exit handler, the program's own (which hands over too) included.
#include <cstdlib>

#include "platform/platform.h"

namespace {

void menu_at_exit() {
    platform_menu_handover();  // returns only when the menu cannot be started
}

[[maybe_unused]] const int registered = std::atexit(menu_at_exit);

}  // namespace
