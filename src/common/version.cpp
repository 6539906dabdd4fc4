#include "common/version.h"

#ifndef KELVO_BUILD_DATE
#define KELVO_BUILD_DATE "unknown date"  // the build gives the day it ran
#endif

const char* kelvo_version_text() {
    static constexpr char text[] = KELVO_VERSION_NUMBER " (built " KELVO_BUILD_DATE ")";
    return text;
}
