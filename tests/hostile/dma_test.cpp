// A DMA that starts a DMA: the copy through the address map writes the DMA
// control register itself.
#include <gtest/gtest.h>

#include "common/memory.h"
#include "memmap/address_map.h"
#include "memmap/cd_controller.h"
#include "support/cdrom_fixtures.h"

namespace {

TEST(HostileDma, ACopyOntoTheDmaStartRegisterDoesNotRestartItself) {
    cdrom_test_memory();
    // Eight words of 0x0040 copied by a type-6 DMA onto 0xFF0060 onwards.
    for (uint32_t i = 0; i < 16; i += 2) m68k_write16(0x100000 + i, 0x0040);
    m68k_write8(0x10FEDA, 6);
    m68k_write32(0xFF0064, 0x00100000);
    m68k_write32(0xFF0068, 0x00FF0060);
    m68k_write32(0xFF0070, 8);
    m68k_write16(0xFF0060, 0x0040);
    // The copy ran once to its end: every register it wrote holds the word
    // (the DMA addresses and count among them).
    EXPECT_EQ(cd_controller.regs[0x30], 0x0040);
    EXPECT_EQ(cd_controller.regs[0x37], 0x0040);
    EXPECT_EQ(cd_controller.dma_address_a, 0x00400040u);

    // The next DMA starts as usual.
    for (uint32_t i = 0; i < 8; i += 2)
        m68k_write16(0x100100 + i, static_cast<uint16_t>(0x1111 * (i + 1)));
    m68k_write8(0x10FEDA, 0);
    m68k_write32(0xFF0064, 0x00100100);
    m68k_write32(0xFF0068, 0x00101000);
    m68k_write32(0xFF0070, 4);
    m68k_write16(0xFF0060, 0x0040);
    EXPECT_EQ(m68k_read16(0x101006), 0x7777u);
}

}  // namespace
