/*
 * Checks that reading the settings file gives the stored number or 0, and that writing replaces
 * the file's whole content. Each test works in its own TempDir, so no case depends on a file from
 * another.
 */
#include "machine/config.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

struct ConfigCase {
    const char* name;     // the case's name in the test list
    const char* content;  // nullptr: no file
    int skin;
};

class ConfigRead : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigRead, GivesSkinOrZero) {
    TempDir dir;
    auto path = dir.path / "kelvogp2x.cfg";
    // Null skips the write, so MissingFile reads a path that was never created, while "" still
    // creates a file with nothing in it.
    if (GetParam().content) write_text(path, GetParam().content);
    EXPECT_EQ(config_read(path.string()), GetParam().skin);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ConfigRead,
    ::testing::Values(ConfigCase{"SevenWithoutNewline", "7", 7}, ConfigCase{"Seven", "7\n", 7},
                      ConfigCase{"Nine", "9\n", 9}, ConfigCase{"TwelveIsOutOfRange", "12\n", 0},
                      ConfigCase{"Negative", "-3\n", 0}, ConfigCase{"Text", "skin\n", 0},
                      ConfigCase{"Empty", "", 0}, ConfigCase{"MissingFile", nullptr, 0}),
    [](const testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

TEST(ConfigWrite, WritesNumberAndNewlineReplacingTheFile) {
    TempDir dir;
    auto path = dir.path / "kelvogp2x.cfg";
    // The old text is longer than "7\n", so a write that didn't drop it would leave a tail for the
    // comparison below to catch.
    write_text(path, "a much longer old content\n");
    ASSERT_EQ(config_write(path.string(), 7), 1);
    auto data = read_file(path);
    EXPECT_EQ(std::string(data.begin(), data.end()), "7\n");
    // No temporary file is left beside it.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) (void)e, ++files;
    EXPECT_EQ(files, 1);
}

TEST(ConfigWrite, MissingFolderFailsQuietly) {
    TempDir dir;
    EXPECT_EQ(config_write((dir.path / "no" / "kelvogp2x.cfg").string(), 3), 0);
}
