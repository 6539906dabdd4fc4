#include "machine/memory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>

#include "bios_pad.h"
#include "machine/builtin_bios.h"
#include "machine/startup.h"
#include "memmap/address_map.h"
#include "support/temp_dir.h"

namespace {

class MemoryTest : public ::testing::Test {
protected:
    TempDir home;
    void SetUp() override {
        home_dir = home.str();
        backup_loaded = false;
    }
    void TearDown() override {
        memory_shutdown();
        backup_loaded = false;
    }
    void write_bios(std::vector<uint8_t> image) { write_file(home.path / "kelvo.bin", image); }
    std::vector<uint8_t> good_bios() {
        std::vector<uint8_t> content(0x10000);
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7);
        return pad_bios_image(content);
    }
};

TEST_F(MemoryTest, AcceptsImageWithTheKnownCrcAndPatchesIt) {
    write_bios(good_bios());
    ASSERT_EQ(memory_init(), 1);
    // The patched trap words as the 68000 sees them.
    EXPECT_EQ(m68k_read16(0xC0DB70), 0xFAC0u);
    EXPECT_EQ(m68k_read16(0xC0DB72), 0x4E75u);
    EXPECT_EQ(m68k_read8(0xC0DB70), 0xFAu);
    EXPECT_EQ(m68k_read16(0xC0055E), 0xFAC2u);
    EXPECT_EQ(m68k_read16(0xC0056A), 0xFAC1u);
    EXPECT_EQ(m68k_read32(0xC0A87A), 0x42390010u);
    EXPECT_EQ(m68k_read16(0xC0A87E), 0xFDAEu);
    EXPECT_EQ(m68k_read32(0xC0B040), 0x4E714E71u);
    // Unpatched bytes are the file's, unconverted.
    EXPECT_EQ(mem.bios_rom[0x1234], static_cast<uint8_t>(0x1234 * 7));
}

TEST_F(MemoryTest, RefusesImageWithOneByteChanged) {
    auto image = good_bios();
    image[0x4000] ^= 0x01;
    write_bios(image);
    EXPECT_EQ(memory_init(), 0);
    EXPECT_EQ(bios_kind, BiosKind::None);
    // The reason names the CRC found and the one wanted.
    char found[16];
    std::snprintf(found, sizeof found, "%08X",
                  static_cast<unsigned>(crc32(0, image.data(), image.size())));
    EXPECT_NE(bios_refusal.find(found), std::string::npos) << bios_refusal;
    EXPECT_NE(bios_refusal.find("DF9DE490"), std::string::npos) << bios_refusal;
}

TEST_F(MemoryTest, RefusesShortImage) {
    auto image = good_bios();
    image.resize(0x40000);
    write_bios(image);
    EXPECT_EQ(memory_init(), 0);
    EXPECT_NE(bios_refusal.find("262144 bytes"), std::string::npos) << bios_refusal;
}

TEST_F(MemoryTest, RefusesAFolderInThePlaceOfTheImage) {
    std::filesystem::create_directory(home.path / "kelvo.bin");
    EXPECT_EQ(memory_init(), 0);
    EXPECT_NE(bios_refusal.find("not a regular file"), std::string::npos) << bios_refusal;
}

TEST_F(MemoryTest, WithoutAnImageTheBuiltInBiosIsUsedUnpatched) {
    if (builtin_bios_image_size == 0) GTEST_SKIP() << "this build has no built-in BIOS";
    testing::internal::CaptureStdout();
    ASSERT_EQ(memory_init(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Using the built-in BIOS\n");
    EXPECT_EQ(bios_kind, BiosKind::Own);
    EXPECT_TRUE(bios_is_own(mem.bios_rom));
    EXPECT_EQ(m68k_read32(0xC00000), 0x0010F300u);  // its vectors
    EXPECT_EQ(m68k_read16(0xC00402), 0x4EF9u);      // SYSTEM_RESET's jump
    // None of the console BIOS's patches went in: the game-table start is
    // a jump of its own, not the patch's CLR.B.
    EXPECT_EQ(m68k_read16(0xC0A822), 0x4EF9u);
    EXPECT_NE(m68k_read16(0xC0A87A), 0x4239u);
    EXPECT_NE(m68k_read32(0xC0B040), 0x4E714E71u);
}

TEST_F(MemoryTest, TheOwnBiosAsKelvoBinIsRecognisedBySignature) {
    if (builtin_bios_image_size == 0) GTEST_SKIP() << "this build has no built-in BIOS";
    std::vector<uint8_t> image(BIOS_ROM_SIZE, 0);
    std::copy(builtin_bios_image, builtin_bios_image + builtin_bios_image_size, image.begin());
    image[0x20000] = 0x12;  // not the built-in copy: the file's own bytes
    write_bios(image);
    ASSERT_EQ(memory_init(), 1);
    EXPECT_EQ(bios_kind, BiosKind::Own);
    EXPECT_EQ(mem.bios_rom[0x20000], 0x12);
    EXPECT_EQ(m68k_read16(0xC0055E), 0xFAC2u);  // its own exit trap, where the patch would put one
    // The signature alone makes an image the project's own; another image of
    // that size without it is checked as the console's and refused.
    image[OWN_BIOS_SIGNATURE_OFFSET ^ 1] = 'X';
    write_bios(image);
    EXPECT_EQ(memory_init(), 0);
    EXPECT_NE(bios_refusal.find("CRC-32"), std::string::npos) << bios_refusal;
}

TEST_F(MemoryTest, BuffersAreZeroedAndSized) {
    write_bios(good_bios());
    ASSERT_EQ(memory_init(), 1);
    EXPECT_EQ(mem.prg_ram[PRG_RAM_SIZE - 1], 0);
    EXPECT_EQ(mem.spr_ram[SPR_RAM_SIZE - 1], 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mem.prg_ram) % 4, 0u);
}

TEST_F(MemoryTest, ShortCardLoadsItsBytesThenZerosAndIsWrittenWhole) {
    std::vector<uint8_t> card(100, 0xA5);
    write_file(home.path / "backup.bin", card);
    mem.backup_ram.fill(0x11);
    write_bios(good_bios());
    ASSERT_EQ(memory_init(), 1);
    EXPECT_EQ(mem.backup_ram[99], 0xA5);
    EXPECT_EQ(mem.backup_ram[100], 0x00);
    EXPECT_EQ(mem.backup_ram[8191], 0x00);
    memory_shutdown();
    auto saved = read_file(home.path / "backup.bin");
    ASSERT_EQ(saved.size(), 8192u);
    EXPECT_EQ(saved[0], 0xA5);
    EXPECT_EQ(saved[100], 0x00);
}

TEST_F(MemoryTest, MissingCardGivesZerosAndIsCreatedAtExit) {
    write_bios(good_bios());
    ASSERT_EQ(memory_init(), 1);
    EXPECT_EQ(mem.backup_ram[0], 0);
    memory_shutdown();
    EXPECT_EQ(read_file(home.path / "backup.bin"), std::vector<uint8_t>(8192, 0));
}

TEST_F(MemoryTest, UntouchedCardIsRewrittenUnchanged) {
    std::vector<uint8_t> card(8192);
    for (size_t i = 0; i < card.size(); ++i) card[i] = static_cast<uint8_t>(i ^ (i >> 8));
    write_file(home.path / "backup.bin", card);
    write_bios(good_bios());
    ASSERT_EQ(memory_init(), 1);
    memory_shutdown();
    EXPECT_EQ(read_file(home.path / "backup.bin"), card);
}

TEST_F(MemoryTest, CardIsReadEvenWhenTheBiosIsRefused) {
    // The card is read before the BIOS check, so it is also written back.
    std::vector<uint8_t> card(8192, 0x5A);
    write_file(home.path / "backup.bin", card);
    write_bios(std::vector<uint8_t>(100, 0));
    EXPECT_EQ(memory_init(), 0);
    EXPECT_TRUE(backup_loaded);
    memory_shutdown();
    EXPECT_EQ(read_file(home.path / "backup.bin"), card);
}

TEST_F(MemoryTest, StoredCardIsLeftAloneWhenItWasNeverRead) {
    std::vector<uint8_t> card(8192, 0x77);
    write_file(home.path / "backup.bin", card);
    mem.backup_ram.fill(0);
    memory_shutdown();  // start-up ended before memory_init
    EXPECT_EQ(read_file(home.path / "backup.bin"), card);
}

TEST_F(MemoryTest, FailedWriteKeepsTheOldCardWhole) {
    std::vector<uint8_t> card(8192, 0x33);
    write_file(home.path / "backup.bin", card);
    write_bios(good_bios());
    ASSERT_EQ(memory_init(), 1);
    mem.backup_ram.fill(0x44);
    // A disk that takes only 4 KiB more: the write of the new card fails.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    memory_shutdown();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(read_file(home.path / "backup.bin"), card);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(home.path)) (void)e, ++files;
    EXPECT_EQ(files, 2);  // kelvo.bin and backup.bin; no temporary file left
}

TEST(WorkArea, HoldsTheTellingValuesAndTheIdlePattern) {
    auto at = [](uint32_t a) { return bios_work_area_image[a - 0x10F300]; };
    EXPECT_EQ(at(0x10F300), 0x66);
    EXPECT_EQ(at(0x10F301), 0x8A);
    EXPECT_EQ(at(0x10FD80), 0x82);
    EXPECT_EQ(at(0x10FD81), 0x02);
    EXPECT_EQ(at(0x10FEE1), 0x0A);
    EXPECT_EQ(at(0x10F470), 0x42);
    EXPECT_EQ(at(0x10F473), 0x03);
    // Idle work RAM: 0x0000, 0xFDFF, ... from 0x10F800 on.
    EXPECT_EQ(at(0x10F800), 0x00);
    EXPECT_EQ(at(0x10F802), 0xFD);
    EXPECT_EQ(at(0x10F803), 0xFF);
    EXPECT_EQ(at(0x10FFFE), 0xFD);
    EXPECT_EQ(at(0x10F500), 0x00);
}

}  // namespace
