/*
 * Runs the disc loader behind the BIOS's file requests on the fixture disc and checks what it
 * leaves in emulated memory. A test writes a request list into program RAM. bios_load_list then
 * takes it through the whole load, or bios_copy_request and bios_build_load_list are called in
 * that order to look at the steps between. The copy fills the 32-byte records at BIOS_FILE_RECORD,
 * and the build turns those into load_list and load_count. Memory, machine_running and the open
 * source are shared globals, so SetUp prepares them before a test body runs.
 */
#include "cdrom/bios_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cdrom/source.h"
#include "common/machine_values.h"
#include "common/memory.h"
#include "memmap/address_map.h"
#include "support/cdrom_fixtures.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

constexpr uint32_t LIST = 0x120000;

struct Request {
    std::string name;
    uint8_t bank;
    uint32_t address;
};

// Writes a request list as the BIOS lays it out: name, zero, bank, then the
// address at the next even address.
void write_list(uint32_t at, const std::vector<Request>& list) {
    // With an even start, "AB.PRG" puts its zero at +6, bank at +7, address at +8 and the next
    // entry at +12.
    for (const auto& r : list) {
        for (char c : r.name) m68k_write8(at++, static_cast<uint8_t>(c));
        m68k_write8(at++, 0);
        m68k_write8(at++, r.bank);
        at = (at + 1) & ~1u;
        m68k_write32(at, r.address);
        at += 4;
    }
    // A zero where the next name would begin ends the list, so an empty request is this one byte.
    m68k_write8(at, 0);
}

// Stops at the first zero or after 16 bytes, since the bank byte follows at offset 16 of the
// record.
std::string record_name(int k) {
    std::string s;
    for (uint32_t i = 0; i < 16; ++i) {
        char c = static_cast<char>(m68k_read8(BIOS_FILE_RECORD + 32 * k + i));
        if (!c) break;
        s += c;
    }
    return s;
}

// Accepts whatever name bios_build_load_list asks about, so tests of the list format do not depend
// on the files of the disc.
bool always(const char*) {
    return true;
}

class BiosServicesTest : public testing::Test {
protected:
    void SetUp() override {
        cdrom_test_memory();
        // A load started while this is 0 counts as a quit and skips its finishing writes.
        machine_running = 1;
        std::string path = cdrom_fixture_dir() + "/disc/IPL.TXT";
        // Swallows what opening the disc prints.
        CaptureStdout();
        source_open(path.c_str());
        GetCapturedStdout();
    }
    void TearDown() override { source_close(); }

    std::string request(const std::vector<Request>& list) {
        // Written before the capture starts, so the returned text holds only what the load
        // printed.
        write_list(LIST, list);
        CaptureStdout();
        bios_load_list(LIST);
        return GetCapturedStdout();
    }
};

TEST_F(BiosServicesTest, ARequestLoadsItsFileAndFinishesTheBiosLoad) {
    // Seeds that make the result visible: 0x82 and 0x33 must survive the load, while the 1 at
    // 0x10FDDC must become 0.
    m68k_write8(0x10FD80, 0x82);
    m68k_write8(0x10FDC2, 0x33);
    m68k_write8(0x10FDDC, 1);
    std::string out = request({{"stage1.prg", 0, 0x100000}});
    EXPECT_EQ(out, "Loading File: STAGE1.PRG(1000)\n");
    EXPECT_EQ(record_name(0), "STAGE1.PRG");
    EXPECT_EQ(m68k_read8(BIOS_FILE_RECORD + 16), 0u);
    EXPECT_EQ(m68k_read32(BIOS_FILE_RECORD + 18), 0x100000u);
    EXPECT_EQ(m68k_read16(BIOS_FILE_RECORD + 28), 0xFFFFu);
    // The record after the last one used carries 0xFFFF at offset 28 as well.
    EXPECT_EQ(m68k_read16(BIOS_FILE_RECORD + 32 + 28), 0xFFFFu);
    const auto& stage = cdrom_disc_file("STAGE1.PRG");
    for (uint32_t i = 0; i < stage.size(); ++i) ASSERT_EQ(m68k_read8(0x100000 + i), stage[i]) << i;
    EXPECT_EQ(load_finished, 1);

    struct {
        uint32_t address;
        uint32_t value;
    } bytes[] = {{0x10FE88, 0},    {0x10FDDD, 0}, {0x10F6DB, 1},    {0x10FEC4, 1},
                 {0x10F657, 0},    {0x10F6D9, 1}, {0x10F6C3, 1},    {0x10F6F6, 0xFF},
                 {0x10F64B, 0xFF}, {0x10FDDC, 0}, {0x10FE85, 0xFF}, {0x10FDC2, 0x33},
                 {0x10FD80, 0x82}};
    for (const auto& b : bytes) EXPECT_EQ(m68k_read8(b.address), b.value) << std::hex << b.address;
    EXPECT_EQ(m68k_read32(0x10F742), 0u);
    EXPECT_EQ(m68k_read32(0x10F746), 0u);
}

TEST_F(BiosServicesTest, TheListIsLaidOutByteByByte) {
    // AB.PRG: zero at L+6, bank at L+7, address at L+8; A.PRG: one pad byte.
    const uint8_t list[] = {'A', 'B', '.', 'P', 'R', 'G', 0,    2,    0x00, 0x12, 0x34, 0x56, 'A',
                            '.', 'P', 'R', 'G', 0,   7,   0xEE, 0x00, 0x00, 0x10, 0x00, 0};
    // "A.PRG" starts at offset 12, so its bank lies at 18 and the address at 20. The pad at 19 is
    // 0xEE, which would show up in the address if it were not skipped.
    for (size_t i = 0; i < sizeof list; ++i) m68k_write8(LIST + static_cast<uint32_t>(i), list[i]);
    CaptureStdout();
    EXPECT_EQ(bios_copy_request(LIST), 2);
    bios_build_load_list(always);
    GetCapturedStdout();
    ASSERT_EQ(load_count, 2);
    EXPECT_STREQ(load_list[0].name, "AB.PRG");
    EXPECT_EQ(load_list[0].bank, 2u);
    EXPECT_EQ(load_list[0].address, 0x123456u);
    EXPECT_STREQ(load_list[1].name, "A.PRG");
    EXPECT_EQ(load_list[1].bank, 3u);  // 7 & 3
    EXPECT_EQ(load_list[1].address, 0x1000u);
    EXPECT_EQ(load_list[1].type, FileType::Prg);
}

TEST_F(BiosServicesTest, ObjRequestsLoadSpritesAndVersionedOnesNothing) {
    std::string out = request({{"CHR.OBJ", 1, 0}, {"CHR.OBJ;1", 0, 0x300000}});
    EXPECT_EQ(record_name(0), "CHR.SPR");
    EXPECT_EQ(record_name(1), "CHR.OBJ;1");
    // The record keeps ";1" but the load list drops it; the type still comes out as Other, so
    // nothing reaches sprite RAM.
    EXPECT_STREQ(load_list[1].name, "CHR.OBJ");
    EXPECT_EQ(load_list[0].type, FileType::Spr);
    EXPECT_EQ(load_list[1].type, FileType::Other);
    const auto spr = loaded_sprites(cdrom_disc_file("CHR.SPR"));
    // Bank 1 of sprite RAM starts at 0x100000.
    EXPECT_EQ(0, std::memcmp(mem.spr_ram + 0x100000, spr.data(), spr.size()));
    EXPECT_EQ(mem.spr_ram[0x300000], 0);
    EXPECT_EQ(out,
              "Loading File Failed: CHR.OBJ\n"  // the check while the list is built
              "Loading File: CHR.SPR(5000)\n"
              "Loading File Failed: CHR.OBJ\n");
    EXPECT_EQ(load_finished, 1);  // the request still completes
}

TEST_F(BiosServicesTest, AnEmptyRequestChangesNothing) {
    m68k_write8(0x10FE85, 0x12);
    m68k_write8(BIOS_FILE_RECORD, 'X');
    // Set beforehand to show that even an empty request clears the flag.
    load_finished = 1;
    std::string out = request({});
    EXPECT_EQ(out, "");
    EXPECT_EQ(load_finished, 0);
    EXPECT_EQ(m68k_read8(0x10FE85), 0x12u);
    EXPECT_EQ(m68k_read8(BIOS_FILE_RECORD), static_cast<uint32_t>('X'));
}

TEST_F(BiosServicesTest, AQuitDuringTheLoadSkipsTheFinishingWrites) {
    m68k_write8(0x10FE85, 0x12);
    machine_running = 0;
    std::string out = request({{"STAGE1.PRG", 0, 0x100000}});
    EXPECT_EQ(out, "");
    EXPECT_EQ(m68k_read8(0x10FE85), 0x12u);
    EXPECT_EQ(load_finished, 0);
}

TEST_F(BiosServicesTest, LongNamesLongListsAndListsWithoutEndStayInTheirRecords) {
    std::vector<Request> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({"ABCDEFGHIJKLMNOPQRST.PRG", static_cast<uint8_t>(i), 0x1234});
    write_list(LIST, many);
    CaptureStdout();
    // Forty entries are cut to the 32 that the records hold.
    EXPECT_EQ(bios_copy_request(LIST), 32);
    bios_build_load_list(always);
    GetCapturedStdout();
    EXPECT_EQ(load_count, 32);
    EXPECT_EQ(record_name(0), "ABCDEFGHIJKLMNO");  // 15 characters
    EXPECT_EQ(m68k_read8(BIOS_FILE_RECORD + 16), 0u);
    EXPECT_EQ(m68k_read8(BIOS_FILE_RECORD + 32 + 16), 1u);
    EXPECT_EQ(m68k_read32(BIOS_FILE_RECORD + 32 * 31 + 18), 0x1234u);
    EXPECT_EQ(load_list[5].type, FileType::Other);  // no "." left in the name
    // The record after the 32nd is untouched work RAM.
    EXPECT_EQ(m68k_read8(BIOS_FILE_RECORD + 32 * 32), 0u);

    // A name that never ends (here: through the end of program RAM).
    cdrom_test_memory();
    // Fills the last 256 bytes of program RAM with no zero among them; the unfinished entry is
    // dropped and the count stays 0.
    for (uint32_t a = 0x1FFF00; a < 0x200000; ++a) m68k_write8(a, 'A');
    CaptureStdout();
    EXPECT_EQ(bios_copy_request(0x1FFF00), 0);
    bios_build_load_list(always);
    GetCapturedStdout();
    EXPECT_EQ(load_count, 0);
}

}  // namespace
