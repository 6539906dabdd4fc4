// The CD audio tests' fixture: power-on state, a browser folder of the
// test's own, and the program's output captured per call.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/memory.h"
#include "common/paths.h"
#include "sound/cdda.h"
#include "support/mp3_fixtures.h"
#include "support/temp_dir.h"

class CddaTest : public testing::Test {
protected:
    TempDir dir;  // the browser's folder
    std::string saved_roms_dir;
    std::string saved_game_path;

    void SetUp() override {
        memory_clear();
        cdda_power_on();
        saved_roms_dir = roms_dir;
        saved_game_path = game_path;
        roms_dir = dir.str();
        set_game_path(roms_dir + "game/IPL.TXT");
    }
    void TearDown() override {
        cdda_power_on();
        roms_dir = saved_roms_dir;
        set_game_path(saved_game_path);
    }

    static void set_game_path(const std::string& path) {
        std::snprintf(game_path, GAME_PATH_SIZE, "%s", path.c_str());
    }
    // Copies a fixture track to folder/name under the browser's folder.
    void put(const std::string& fixture, const std::string& name, const std::string& folder = "") {
        const std::filesystem::path to = dir.path / folder / name;
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(mp3_fixture(fixture), to,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Runs a command pair and returns what it printed.
    static std::string execute(uint8_t command, uint8_t argument) {
        testing::internal::CaptureStdout();
        cdda_execute(command, argument);
        return testing::internal::GetCapturedStdout();
    }
};
