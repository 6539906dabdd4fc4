// The whole start-up path with the disc fixtures: the headless runner starts
// the game from each kind of source and identifies it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/cdrom_fixtures.h"

namespace {

// The command goes through the shell, so variable settings in front of it and "2>&1" behind it
// work. The exit status that pclose returns is dropped, and a failed popen gives an empty string,
// so callers can judge a run only by its text.
std::string run_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TEST(HeadlessDisc, EverySourceKindStartsTheGame) {
    const std::string bin = KELVO_BINARY_DIR;
    const std::string runner = bin + "/tools/headless/kelvo2x-headless";
    const std::string pad = bin + "/tools/bios-pad/bios-pad";
    if (!std::filesystem::exists(runner) || !std::filesystem::exists(pad)) {
        GTEST_SKIP() << "the headless runner or bios-pad is not built";
    }
    const std::string dir = cdrom_fixture_dir();
    const std::string home = cdrom_scratch_dir("headless-disc");
    // bios-pad turns these 1024 zero bytes into kelvo.bin. It has to be in the home folder before
    // the loop, because each run gets that folder as --home.
    cdrom_write_file(home + "/content", std::vector<uint8_t>(1024, 0));
    ASSERT_EQ(cdrom_run(pad + " " + home + "/content " + home + "/kelvo.bin"), 0);
    for (const char* game : {"disc/IPL.TXT", "disc.zip", "disc.iso", "disc-1.img", "disc-4.img"}) {
        SCOPED_TRACE(game);
        std::string out =
            run_output("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + runner + " --home " + home +
                       " --game " + dir + "/" + game + " --frames 1 2>&1");
        // SAMPLE.PAT is the last file the fixture disc lists, so its line shows that the load went
        // through the whole list.
        EXPECT_NE(out.find("Loading File: SAMPLE.PAT(22)\n"), std::string::npos) << out;
        EXPECT_NE(out.find("NeoGeo NGH Number: 0x0055\n"
                           "NeoGeo Game Title: KELVO TEST DISC\n"
                           "NeoGeo Game Index: 30\n"
                           "NeoGeo Game Name: kof94\n"),
                  std::string::npos)
            << out;
    }
}

}  // namespace
