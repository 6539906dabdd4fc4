// The BIOS's commands: the pair table, the mailbox in Z80 RAM that the frame
// loop polls, and the CD audio trap with its writes into the BIOS work area.
#include <gtest/gtest.h>

#include <string>

#include "common/memory.h"
#include "cpu/m68000/m68000.h"
#include "machine/cdda_commands.h"
#include "memmap/address_map.h"
#include "sound/cdda.h"
#include "sound/cdda_fixture.h"

namespace {

constexpr uint32_t POINTER = 0x10F6EA;

class CddaCommands : public CddaTest {
protected:
    void SetUp() override {
        CddaTest::SetUp();
        m68k.r[0] = 0;
    }
    // Points the BIOS's mailbox pointer at Z80 RAM byte i.
    static void mailbox_at(uint32_t i) { m68k_write32(POINTER, 0xE00000 + 2 * i); }
    static std::string poll() {
        testing::internal::CaptureStdout();
        cdda_poll();
        return testing::internal::GetCapturedStdout();
    }
    static std::string trap(uint32_t d0) {
        m68k.r[0] = d0;  // D0
        testing::internal::CaptureStdout();
        cdda_command();
        return testing::internal::GetCapturedStdout();
    }
};

struct PairCase {
    uint8_t command, argument;
    std::string printed;  // "" when the pair is ignored
    int loop;             // the loop flag afterwards (it starts at 1)
};

TEST_F(CddaCommands, PairsPlayTheirBcdTrackOrAreIgnored) {
    const PairCase cases[] = {
        {0x00, 0x12, "pl.trk.12\n", 1},
        {0x01, 0x05, "pl.trk.5\n", 0},
        {0x04, 0x99, "pl.trk.99\n", 1},
        {0x05, 0x02, "pl.trk.2\n", 0},
        {0x01, 0x1A, "pl.trk.20\n", 0},  // BCD of a nibble above 9 is taken as it comes
        {0x01, 0x01, "", 1},             // track 1 is the data track
        {0x01, 0x00, "", 1},
        {0x01, 0xA0, "", 1},  // BCD 100
        {0x00, 0x00, "", 1},
        {0x08, 0x05, "", 1},
        {0x09, 0x05, "", 1},
        {0xFF, 0x05, "", 1},
    };
    for (const PairCase& c : cases) {
        cdda_power_on();
        execute(0, 0x07);  // loop flag 1; track 7 is missing
        const std::string expected =
            c.printed.empty() ? "" : c.printed + "cdda play - mp3 not found\n";
        EXPECT_EQ(execute(c.command, c.argument), expected)
            << int{c.command} << " " << int{c.argument};
        EXPECT_EQ(cdda_state_get().loop, c.loop) << int{c.command} << " " << int{c.argument};
    }
}

TEST_F(CddaCommands, PauseAndResumeCommands) {
    put("tone44s.mp3", "02.mp3");
    for (uint8_t pause : {2, 6}) {
        for (uint8_t resume : {3, 7}) {
            execute(1, 0x02);
            execute(pause, 0x55);  // the argument does not matter
            EXPECT_EQ(cdda_state_get().state, 2);
            execute(resume, 0);
            EXPECT_EQ(cdda_state_get().state, 1);
        }
    }
}

TEST_F(CddaCommands, PollTakesThePairFromTheMailboxAndClearsIt) {
    put("tone44s.mp3", "12.mp3");
    mailbox_at(0x1234);
    mem.z80_ram[0x1234] = 0x00;
    mem.z80_ram[0x1235] = 0x12;
    mem.z80_ram[0x1236] = 0x77;
    const std::string out = poll();
    EXPECT_EQ(out.rfind("pl.trk.12\ncdda play - mp3 found\n", 0), 0u) << out;
    EXPECT_EQ(mem.z80_ram[0x1234], 0);
    EXPECT_EQ(mem.z80_ram[0x1235], 0);
    EXPECT_EQ(mem.z80_ram[0x1236], 0x77);
    EXPECT_EQ(cdda_state_get().state, 1);
    EXPECT_EQ(cdda_state_get().track, 12);
    EXPECT_EQ(cdda_state_get().loop, 1);
    // The emptied mailbox does nothing on the next frame.
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(cdda_state_get().state, 1);
}

TEST_F(CddaCommands, PollWithoutAPointerLeavesZ80RamAlone) {
    m68k_write32(POINTER, 0);
    mem.z80_ram[0] = 0x01;
    mem.z80_ram[1] = 0x02;
    mem.z80_ram[0xF000] = 0x01;
    mem.z80_ram[0xF001] = 0x02;
    EXPECT_EQ(poll(), "");
    EXPECT_EQ(mem.z80_ram[0], 0x01);
    EXPECT_EQ(mem.z80_ram[1], 0x02);
}

TEST_F(CddaCommands, MailboxAddressWrapsInsideZ80Ram) {
    // The last byte of Z80 RAM holds the command; the argument is at 0.
    mailbox_at(0xFFFF);
    mem.z80_ram[0xFFFF] = 0x01;
    mem.z80_ram[0x0000] = 0x08;
    EXPECT_EQ(poll(), "pl.trk.8\ncdda play - mp3 not found\n");
    EXPECT_EQ(mem.z80_ram[0xFFFF], 0);
    EXPECT_EQ(mem.z80_ram[0x0000], 0);
    // A pointer below the window reaches RAM through the same arithmetic.
    m68k_write32(POINTER, 0xDFFFFE);  // byte 0xFFFF again
    mem.z80_ram[0xFFFF] = 0x01;
    mem.z80_ram[0x0000] = 0x09;
    EXPECT_EQ(poll(), "pl.trk.9\ncdda play - mp3 not found\n");
}

TEST_F(CddaCommands, TrapRecordsAPlayInTheBiosWorkArea) {
    put("tone44s.mp3", "02.mp3");
    mailbox_at(0x300);
    mem.z80_ram[0x300] = 0x33;
    mem.z80_ram[0x301] = 0x44;
    const std::string out = trap(0xABCD0102);  // bits 31-16 do not count
    EXPECT_EQ(out.rfind("pl.trk.2\ncdda play - mp3 found\n", 0), 0u) << out;
    EXPECT_EQ(m68k_read8(0x10F64B), 0x02u);
    EXPECT_EQ(m68k_read8(0x10F6F8), 0x02u);
    EXPECT_EQ(m68k_read8(0x10F6F7), 0x01u);
    EXPECT_EQ(m68k_read8(0x10F6F6), 0x01u);
    EXPECT_EQ(m68k_read8(0x10F678), 0x01u);
    EXPECT_EQ(mem.z80_ram[0x300], 0);
    EXPECT_EQ(mem.z80_ram[0x301], 0);
    EXPECT_EQ(cdda_state_get().state, 1);
    EXPECT_EQ(cdda_state_get().loop, 0);
}

TEST_F(CddaCommands, TrapOfAPauseRecordsOnlyTheCommand) {
    put("tone44s.mp3", "02.mp3");
    trap(0x0002);  // play 2 looping
    m68k_write8(0x10F678, 0);
    trap(0x0600);
    EXPECT_EQ(cdda_state_get().state, 2);
    EXPECT_EQ(m68k_read8(0x10F64B), 0x02u);
    EXPECT_EQ(m68k_read8(0x10F6F8), 0x02u);
    EXPECT_EQ(m68k_read8(0x10F6F7), 0x00u);
    EXPECT_EQ(m68k_read8(0x10F6F6), 0x06u);
    EXPECT_EQ(m68k_read8(0x10F678), 0x00u);  // no mailbox pointer
    trap(0x0700);
    EXPECT_EQ(cdda_state_get().state, 1);
    EXPECT_EQ(m68k_read8(0x10F6F6), 0x07u);
}

TEST_F(CddaCommands, TrapOfAnUnknownCommandKeepsTheMailbox) {
    mailbox_at(0x10);
    mem.z80_ram[0x10] = 0x01;
    mem.z80_ram[0x11] = 0x02;
    EXPECT_EQ(trap(0x0905), "");
    EXPECT_EQ(m68k_read8(0x10F6F6), 0x09u);
    EXPECT_EQ(m68k_read8(0x10F6F7), 0x09u);  // bit 1 clear: recorded like a play
    EXPECT_EQ(m68k_read8(0x10F64B), 0x05u);
    EXPECT_EQ(m68k_read8(0x10F678), 0x01u);
    EXPECT_EQ(mem.z80_ram[0x10], 0x01);
    EXPECT_EQ(mem.z80_ram[0x11], 0x02);
    EXPECT_EQ(cdda_state_get().state, 0);
}

}  // namespace
