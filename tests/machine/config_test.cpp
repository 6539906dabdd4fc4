#include "machine/config.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

struct ConfigCase {
    const char* content;  // nullptr: no file
    int skin;
};

class ConfigRead : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigRead, GivesSkinOrZero) {
    TempDir dir;
    auto path = dir.path / "kelvogp2x.cfg";
    if (GetParam().content) write_text(path, GetParam().content);
    EXPECT_EQ(config_read(path.string()), GetParam().skin);
}

INSTANTIATE_TEST_SUITE_P(Values, ConfigRead,
                         ::testing::Values(ConfigCase{"7", 7}, ConfigCase{"7\n", 7},
                                           ConfigCase{"9\n", 9}, ConfigCase{"12\n", 0},
                                           ConfigCase{"-3\n", 0}, ConfigCase{"skin\n", 0},
                                           ConfigCase{"", 0}, ConfigCase{nullptr, 0}));

TEST(ConfigWrite, WritesNumberAndNewlineReplacingTheFile) {
    TempDir dir;
    auto path = dir.path / "kelvogp2x.cfg";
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
