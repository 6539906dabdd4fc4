// The whole program through the headless runner: the browser, driven by a
// button script, starts the test disc, which is then identified.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bios_pad.h"
#include "support/cdrom_fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string headless() {
    return std::string(KELVO_BINARY_DIR) + "/tools/headless/kelvo2x-headless";
}

TEST(BrowserHeadless, ChoosesTheDiscWithTheButtonsAndSavesTheSkin) {
    TempDir home;
    write_file(home.path / "kelvo.bin", pad_bios_image(std::vector<uint8_t>(1024, 0)));
    const fs::path roms = home.path / "roms";
    fs::create_directories(roms);
    fs::copy(cdrom_fixture_dir() + "/disc", roms / "disc", fs::copy_options::recursive);
    fs::copy_file(cdrom_fixture_dir() + "/disc.iso", roms / "disc.iso");
    fs::create_directories(home.path / "skin0");
    fs::create_directories(home.path / "skin3");
    // Frame (poll) by frame: Select for one poll (skin 0 -> 3), A on disc/,
    // Down to IPL.TXT below SUB/, A to start it; then the quit combination.
    write_text(home.path / "buttons.txt",
               "0 none\n2 select\n3 none\n5 a\n6 none\n8 down\n9 none\n11 a\n12 none\n"
               "40 start select\n");
    ProcessOptions options;
    auto r = run_process({headless(), "--home", home.path.string(), "--buttons",
                          (home.path / "buttons.txt").string()},
                         options);
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string base = fs::canonical(home.path).string() + "/roms/";
    EXPECT_NE(r.output.find("System initialized.\n"
                            "Filer: Get Dir " +
                            base +
                            "(2).\n"
                            "Filer: Get Dir " +
                            base + "disc/(2).\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Loading File: SAMPLE.PAT(22)\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("NeoGeo NGH Number: 0x0055\n"
                            "NeoGeo Game Title: KELVO TEST DISC\n"
                            "NeoGeo Game Index: 30\n"
                            "NeoGeo Game Name: kof94\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("NEOGEO: System Shutdown.\n"), std::string::npos) << r.output;
    const auto cfg = read_file(home.path / "save" / "kelvogp2x.cfg");
    EXPECT_EQ(std::string(cfg.begin(), cfg.end()), "3\n");
}

TEST(BrowserHeadless, KeyRepeatRunsOnFrames) {
    TempDir home;
    write_file(home.path / "kelvo.bin", pad_bios_image(std::vector<uint8_t>(1024, 0)));
    const fs::path roms = home.path / "roms";
    fs::create_directories(roms);
    // Ten images, of which only g3.iso holds the disc.
    for (int i = 0; i < 10; ++i) write_text(roms / ("g" + std::to_string(i) + ".iso"), "");
    fs::copy_file(cdrom_fixture_dir() + "/disc.iso", roms / "g3.iso",
                  fs::copy_options::overwrite_existing);
    // Down held from frame 1: a step at once, 25 frames later, then every 3
    // frames: entries 1, 2, 3 by frame 1 + 28; released after that poll.
    write_text(home.path / "buttons.txt",
               "0 none\n1 down\n30 none\n32 x right\n33 none\n60 start select\n");
    auto r = run_process({headless(), "--home", home.path.string(), "--buttons",
                          (home.path / "buttons.txt").string()},
                         {});
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Archive: " + fs::canonical(roms).string() + "/g3.iso\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("NeoGeo NGH Number: 0x0055\n"), std::string::npos) << r.output;
}

TEST(BrowserHeadless, LeavingAGameForTheBrowserStartsAnotherFromPowerOn) {
    TempDir home;
    write_file(home.path / "kelvo.bin", pad_bios_image(std::vector<uint8_t>(1024, 0)));
    const fs::path roms = home.path / "roms";
    fs::create_directories(roms);
    fs::copy_file(cdrom_fixture_dir() + "/disc.iso", roms / "a.iso");
    fs::copy_file(cdrom_fixture_dir() + "/disc.iso", roms / "b.iso");
    // A starts a.iso; in the game Select + B goes back to the browser, where
    // Down and A start b.iso; then the quit combination.
    write_text(home.path / "buttons.txt",
               "0 none\n2 a\n3 none\n30 select b\n31 none\n40 down\n41 none\n43 a\n44 none\n"
               "80 start select\n");
    auto r = run_process({headless(), "--home", home.path.string(), "--buttons",
                          (home.path / "buttons.txt").string()},
                         {});
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string base = fs::canonical(roms).string();
    const size_t first = r.output.find("Archive: " + base + "/a.iso\n");
    const size_t second = r.output.find("Archive: " + base + "/b.iso\n");
    ASSERT_NE(first, std::string::npos) << r.output;
    ASSERT_NE(second, std::string::npos) << r.output;
    EXPECT_LT(first, second);
    // Both games start as on a fresh start: the BIOS's boot path both times.
    EXPECT_NE(r.output.find("NeoGeo NGH Number: 0x0055\n", second), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("NEOGEO: System Shutdown.\n"),
              r.output.rfind("NEOGEO: System Shutdown.\n"));
}

// A game that cannot start never ends the program: the reason is told and
// the browser comes back, where another game starts as on a fresh start.
TEST(BrowserHeadless, AGameThatCannotStartLeadsBackToTheBrowser) {
    TempDir home;
    write_file(home.path / "kelvo.bin", pad_bios_image(std::vector<uint8_t>(1024, 0)));
    const fs::path roms = home.path / "roms";
    fs::create_directories(roms);
    write_text(roms / "broken.zip", "not an archive");
    fs::copy_file(cdrom_fixture_dir() + "/disc.iso", roms / "disc.iso");
    // Folders first, then files: broken.zip, disc.iso. A on broken.zip, then
    // Down and A on disc.iso, then the quit combination in the game.
    write_text(home.path / "buttons.txt",
               "0 none\n2 a\n3 none\n6 down\n7 none\n9 a\n10 none\n50 start select\n");
    auto r = run_process({headless(), "--home", home.path.string(), "--buttons",
                          (home.path / "buttons.txt").string()},
                         {});
    ASSERT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string base = fs::canonical(roms).string() + "/";
    const size_t told = r.output.find(
        "Cannot start broken.zip: not a readable zip archive or ISO image.\n"
        "Filer: Get Dir " +
        base + "(2).\n");
    ASSERT_NE(told, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Archive: " + base + "disc.iso\n", told), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("NeoGeo NGH Number: 0x0055\n", told), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("NEOGEO: System Shutdown.\n"),
              r.output.rfind("NEOGEO: System Shutdown.\n"));
}

}  // namespace
