/*
 * Spot-checks two bytes of the work-area image, at offsets 0 and 0xA80.
 */
#include <gtest/gtest.h>

#include "machine/memory.h"

TEST(Memory, WorkAreaTellingValues) {
    EXPECT_EQ(bios_work_area_image[0], 0x66);
    EXPECT_EQ(bios_work_area_image[0xFD80 - 0xF300], 0x82);
}
