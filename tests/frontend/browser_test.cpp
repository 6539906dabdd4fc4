// The file browser in the process, on the dummy display, with the
// buttons and the millisecond clock given by the test.
#include "support/test_screen.h"
#include "frontend/browser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/buttons.h"
#include "frontend/cpu_clock.h"
#include "frontend/text.h"
#include "common/machine_values.h"
#include "machine/startup.h"
#include "memmap/input.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "video/screen.h"

namespace {

namespace fs = std::filesystem;

// The handheld's raw button bits, as the default map turns them into the
// browser's logical buttons.
constexpr uint32_t UP = 1u << 0, LEFT = 1u << 2, DOWN = 1u << 4, RIGHT = 1u << 6, START = 1u << 8,
                   SELECT = 1u << 9, A = 1u << 12, B = 1u << 13, X = 1u << 14, Y = 1u << 15;

uint32_t held_buttons = 0;
uint32_t now_ms = 1000;
uint32_t (*const saved_ticks)() = browser_ticks;
uint32_t fake_ticks() {
    return now_ms;
}

// RGB565 colours of the test pictures.
constexpr uint16_t RED = 0xF800, GREEN = 0x07E0, BLUE = 0x001F, YELLOW = 0xFFE0;

class Browser : public ::testing::Test {
protected:
    TempDir home;
    std::string roms;

    void SetUp() override {
        ASSERT_TRUE(open_test_screen());
        browser = BrowserState{};
        button_map_default();
        input.last_raw_buttons = 0;
        user_commands = 0;
        held_buttons = 0;
        now_ms = 1000;
        platform_set_button_source([] { return held_buttons; });
        browser_ticks = fake_ticks;
        roms = home.str() + "roms/";
        fs::create_directories(roms);
    }
    void TearDown() override {
        browser_close();
        platform_set_button_source(nullptr);
        browser_ticks = saved_ticks;
    }

    void touch(const std::string& path) { write_text(path, "x"); }
    // A solid picture made by ImageMagick.
    void picture(const fs::path& path, int w, int h, const char* colour) {
        fs::create_directories(path.parent_path());
        const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                " xc:'" + colour + "' png24:'" + path.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    fs::path skin(int n) { return home.path / ("skin" + std::to_string(n)); }

    // One poll with these buttons held.
    int poll(uint32_t buttons) {
        held_buttons = buttons;
        return browser_input();
    }
    // Press and release.
    int tap(uint32_t buttons) {
        int r = poll(buttons);
        poll(0);
        return r;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (int i = 0; i < browser.count; ++i) v.push_back(browser.list[i].name);
        return v;
    }
    static uint16_t screen_pixel(int x, int y) {
        return video_screen.pixels[y * video_screen.pitch + x];
    }
    static int count_on_screen(int x0, int y0, int x1, int y1, uint16_t c) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += screen_pixel(x, y) == c;
        return n;
    }
};

TEST_F(Browser, ListsFoldersThenGamesWithTheirIcons) {
    fs::create_directories(roms + "kof");
    for (const char* f : {"Game.ZIP", "b.iso", "IPL.TXT", "notes.txt", ".hidden"}) touch(roms + f);
    fs::create_directories(roms + ".config");
    fs::create_symlink(roms + "nowhere", roms + "broken.iso");  // no status: left out
    picture(skin(0) / "filer.png", 320, 240, "#0000FF");
    picture(skin(0) / "folder.png", 16, 16, "#FF0000");
    picture(skin(0) / "game.png", 16, 16, "#00FF00");
    picture(skin(0) / "zipped.png", 16, 16, "#FFFF00");

    testing::internal::CaptureStdout();
    browser_open(home.str(), roms, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Filer: Get Dir " + roms + "(4).\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"kof/", "b.iso", "Game.ZIP", "IPL.TXT"}));
    EXPECT_TRUE(browser.list[0].folder);
    EXPECT_FALSE(browser.list[1].folder);
    EXPECT_EQ(browser.listed_folder, roms);

    draw_browser();
    // Icons at (20, 70 + 30 k).
    const uint16_t icons[] = {RED, GREEN, YELLOW, GREEN};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(screen_pixel(28, 78 + 30 * k), icons[k]) << "line " << k;
    EXPECT_EQ(screen_pixel(28, 78 + 30 * 4), BLUE);  // no fifth line
    // Names at (50, y + 8): black on the cursor's line, white on the others.
    EXPECT_GT(count_on_screen(50, 78, 110, 90, 0x0000), 0);
    EXPECT_EQ(count_on_screen(50, 78, 110, 90, 0xFFFF), 0);
    EXPECT_GT(count_on_screen(50, 108, 110, 120, 0xFFFF), 0);
    // The list layer's key shows the skin's picture everywhere else.
    EXPECT_EQ(screen_pixel(300, 20), BLUE);
    EXPECT_EQ(screen_pixel(45, 75), BLUE);
    // The clock line and the build line.
    EXPECT_GT(count_on_screen(6, 226, 100, 238, 0xFFFF), 0);
    EXPECT_GT(count_on_screen(188, 226, 320, 238, 0xFFFF), 0);
}

TEST_F(Browser, ACueSheetIsAGameAndItsBinFilesAreNot) {
    for (const char* f : {"Disc.CUE", "Disc (Track 1).bin", "Disc (Track 2).bin"})
        touch(roms + f);
    picture(skin(0) / "filer.png", 320, 240, "#0000FF");
    picture(skin(0) / "game.png", 16, 16, "#00FF00");
    testing::internal::CaptureStdout();
    browser_open(home.str(), roms, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(names(), (std::vector<std::string>{"Disc.CUE"}));
    draw_browser();
    EXPECT_EQ(screen_pixel(28, 78), GREEN);
}

TEST_F(Browser, WithoutASkinTheBackgroundStaysBlack) {
    touch(roms + "a.iso");
    browser_open(home.str(), roms, 4);
    EXPECT_EQ(browser.skin_number, 0);
    EXPECT_EQ(browser.skin_dir, home.str());
    draw_browser();
    EXPECT_EQ(screen_pixel(300, 20), 0x0000);
    EXPECT_EQ(count_on_screen(188, 226, 320, 238, 0xFFFF), 0);  // no build line either
    EXPECT_GT(count_on_screen(50, 78, 110, 90, 0x0000), 0);
}

TEST_F(Browser, LeftGoesToTheParentWithTheCursorOnTheFolderLeft) {
    struct Case {
        std::vector<std::string> folders;
        int cursor, top;
    };
    const Case cases[] = {
        {{"a", "b", "c", "d", "e", "f", "kof", "z"}, 6, 3},  // near the end: the last five
        {{"a", "b", "c", "kof", "x", "y", "z", "zz"}, 3, 1},
        {{"a", "kof", "x", "y", "z", "zz", "zzz", "zzzz"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        fs::remove_all(roms);
        for (const auto& f : c.folders) fs::create_directories(roms + f);
        browser = BrowserState{};
        list_directory(roms + "kof/", false);
        testing::internal::CaptureStdout();
        tap(LEFT);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Filer: Prev Dir: kof/\nFiler: Get Dir " + roms + "(8).\n");
        EXPECT_EQ(browser.current_folder, roms);
        EXPECT_EQ(browser.cursor, c.cursor);
        EXPECT_EQ(browser.top, c.top);
    }
}

TEST_F(Browser, LeftAtMntDoesNothing) {
    browser.current_folder = browser.listed_folder = "/MNT/";
    browser.list[0] = {"sd/", true};
    browser.count = 1;
    browser.cursor = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(tap(LEFT), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(browser.current_folder, "/MNT/");
    EXPECT_EQ(names(), std::vector<std::string>{"sd/"});
}

TEST_F(Browser, AMissingFolderIsLeftUpwards) {
    touch(home.str() + "x.zip");
    fs::remove_all(roms);
    testing::internal::CaptureStdout();
    list_directory(roms, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Filer: Prev Dir: roms/\nFiler: Get Dir " + home.str() + "(1).\n");
    EXPECT_EQ(browser.listed_folder, home.str());
    EXPECT_EQ(names(), std::vector<std::string>{"x.zip"});
}

TEST_F(Browser, HeldDownRepeatsAfter400MsThenEvery50) {
    for (int i = 0; i < 20; ++i) touch(roms + "g" + std::to_string(100 + i) + ".iso");
    browser_open(home.str(), roms, 0);
    ASSERT_EQ(browser.count, 20);
    struct Step {
        uint32_t ms;
        int cursor;
    };
    // Pressed at 1000 ms: one step at once, the next once 400 ms have passed,
    // then one every 50 ms; a late poll catches up one step per poll.
    const Step steps[] = {{1000, 1}, {1200, 1}, {1400, 1}, {1401, 2}, {1450, 2},
                          {1451, 3}, {1500, 3}, {1501, 4}, {3000, 5}, {3000, 6}};
    for (const Step& s : steps) {
        now_ms = s.ms;
        poll(DOWN);
        EXPECT_EQ(browser.cursor, s.cursor) << s.ms << " ms";
    }
    // Past the last entry the cursor wraps to 0 and the top line follows.
    while (browser.cursor != 19) poll(DOWN);
    draw_browser();
    EXPECT_EQ(browser.top, 15);
    poll(DOWN);
    EXPECT_EQ(browser.cursor, 0);
    draw_browser();
    EXPECT_EQ(browser.top, 0);
    // A new press of Up moves at once, wrapping to the last entry.
    poll(0);
    poll(UP);
    EXPECT_EQ(browser.cursor, 19);
    draw_browser();
    EXPECT_EQ(browser.top, 15);
}

TEST_F(Browser, YCyclesTheClockFrom230) {
    browser_open(home.str(), roms, 0);
    ASSERT_EQ(clock_choices[browser.clock_choice], 230);
    std::vector<int> seen;
    for (int i = 0; i < 9; ++i) {
        tap(Y);
        seen.push_back(clock_choices[browser.clock_choice]);
    }
    EXPECT_EQ(seen, (std::vector<int>{250, 260, 266, 280, 300, 320, 200, 220, 230}));
    poll(Y);
    poll(Y);  // held, not pressed again
    EXPECT_EQ(clock_choices[browser.clock_choice], 250);
}

TEST_F(Browser, TheStartButtonsGiveTheirRunModes) {
    fs::create_directories(roms + "kof");
    touch(roms + "b.iso");
    struct Case {
        uint32_t buttons;
        int mode;
    };
    const Case cases[] = {{A, 3},     {RIGHT, 1},         {B, 1},         {X, 2}, {RIGHT | X, 2},
                          {B | A, 3}, {RIGHT | A | X, 2}, {A | START, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        list_directory(roms, false);
        tap(DOWN);
        ASSERT_EQ(browser.list[browser.cursor].name, "b.iso");
        EXPECT_EQ(tap(c.buttons), c.mode);
    }
    // Held from before, a start button does nothing; pressed on a folder it opens it.
    list_directory(roms, false);
    poll(A);
    EXPECT_EQ(poll(A), 0);
    poll(0);
    EXPECT_EQ(tap(RIGHT), 0);
    EXPECT_EQ(browser.listed_folder, roms + "kof/");
    EXPECT_EQ(browser.count, 0);
    // An empty folder has nothing to start.
    EXPECT_EQ(tap(A), 0);
    poll(DOWN);
    EXPECT_EQ(browser.cursor, 0);
}

TEST_F(Browser, StartingAGameHandsBackItsPathTheSkinAndSetsTheClock) {
    fs::create_directories(roms + "kof");
    touch(roms + "b.iso");
    picture(skin(3) / "filer.png", 320, 240, "#00FFFF");
    // Down, Y (250 MHz), then A on b.iso; the source counts the polls.
    static int polls;
    polls = 0;
    platform_set_button_source([] {
        const int n = polls++;
        // Leaves in the end, so that a browser that misses the start still returns.
        return n == 1 ? DOWN : n == 3 ? Y : n == 5 ? A : n > 1000 ? START : 0u;
    });
    std::string roms_dir = roms;
    char path[GAME_PATH_SIZE];
    int skin_no = 3;
    platform_regs_write16(REG_CPU_PLL, 0);
    EXPECT_EQ(file_browser(home.str(), roms_dir, path, skin_no), 3);
    EXPECT_EQ(std::string(path), roms + "b.iso");
    EXPECT_EQ(roms_dir, roms);
    EXPECT_EQ(skin_no, 3);
    EXPECT_EQ(platform_regs_read16(REG_CPU_PLL), pll_value(250));
    EXPECT_EQ(browser.background.pixels, nullptr);  // released
    EXPECT_EQ(screen_pixel(100, 100), 0x0000);

    // A game inside a folder hands back that folder; with no skin, skin 0.
    fs::create_directories(roms + "kof/disc");
    touch(roms + "kof/disc/IPL.TXT");
    polls = 0;
    platform_set_button_source([] {
        const int n = polls++;
        return n == 1 || n == 3 || n == 5 ? A : n > 1000 ? START : 0u;  // kof/, disc/, IPL.TXT
    });
    fs::remove_all(skin(3));
    skin_no = 3;
    EXPECT_EQ(file_browser(home.str(), roms_dir, path, skin_no), 3);
    EXPECT_EQ(std::string(path), roms + "kof/disc/IPL.TXT");
    EXPECT_EQ(roms_dir, roms + "kof/disc/");
    EXPECT_EQ(skin_no, 0);
}

TEST_F(Browser, HoldingStartLeavesWithNothingChanged) {
    touch(roms + "b.iso");
    picture(skin(0) / "filer.png", 8, 8, "#FF0000");
    platform_set_button_source([] { return START; });
    std::string roms_dir = roms + "./";
    char path[GAME_PATH_SIZE];
    std::strcpy(path, "old");
    int skin_no = 7;  // not there: the browser shows skin 0
    EXPECT_EQ(file_browser(home.str(), roms_dir, path, skin_no), 0);
    EXPECT_EQ(skin_no, 7);
    EXPECT_EQ(roms_dir, roms + "./");
    EXPECT_STREQ(path, "");
}

TEST_F(Browser, SelectCyclesThroughTheSkinsThatExist) {
    picture(skin(0) / "filer.png", 320, 240, "#FF0000");
    picture(skin(3) / "filer_kelvo.png", 320, 240, "#00FF00");
    picture(skin(3) / "filer.png", 320, 240, "#0000FF");  // filer_kelvo.png comes first
    write_text(skin(3) / "game.png", "not a picture");    // a damaged icon is left out
    write_text(home.path / "skin5", "a file, not a folder");
    browser_open(home.str(), roms, 3);
    EXPECT_EQ(browser.skin_number, 3);
    EXPECT_EQ(browser.game_icon.width, 0);
    draw_browser();
    EXPECT_EQ(screen_pixel(300, 20), GREEN);
    poll(SELECT);
    EXPECT_EQ(browser.skin_number, 0);
    EXPECT_EQ(browser.skin_dir, home.str() + "skin0/");
    draw_browser();
    EXPECT_EQ(screen_pixel(300, 20), RED);
    poll(SELECT);  // still held: on to the next one
    EXPECT_EQ(browser.skin_number, 3);
    poll(0);
    EXPECT_EQ(browser.skin_number, 3);
    // With only skin 0, Select keeps it without loading it again.
    fs::remove_all(skin(3));
    poll(SELECT);
    EXPECT_EQ(browser.skin_number, 0);
    browser.redraw = false;
    poll(SELECT);
    EXPECT_EQ(browser.skin_number, 0);
    EXPECT_FALSE(browser.redraw);
}

TEST_F(Browser, DoesNotEnterAFolderDeeperThanTheGameFolderMayBe) {
    const std::string name(std::max<int>(1, 250 - static_cast<int>(roms.size())), 'd');
    fs::create_directories(roms + name + "/" + std::string(10, 'e'));
    fs::create_directories(roms + "ok");
    browser_open(home.str(), roms, 0);
    ASSERT_EQ(browser.list[0].name, name + "/");
    tap(A);
    ASSERT_EQ(browser.listed_folder, roms + name + "/");  // 251 characters: entered
    testing::internal::CaptureStdout();
    tap(A);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Filer: Folder path too long"),
              std::string::npos);
    EXPECT_EQ(browser.listed_folder, roms + name + "/");
    EXPECT_EQ(browser.current_folder, roms + name + "/");
}

}  // namespace

namespace {

// The desktop's menu keys, as the platform hands them over (as commands).
int poll_command(uint32_t command) {
    user_commands |= command;
    held_buttons = 0;
    return browser_input();
}

TEST_F(Browser, PageKeysMoveByAPageHomeAndEndToTheEnds) {
    for (int i = 0; i < 12; ++i) touch(roms + "g" + std::to_string(100 + i) + ".iso");
    browser_open(home.str(), roms, 0);
    ASSERT_EQ(browser.count, 12);
    struct Step {
        uint32_t command;
        int cursor;
    };
    // A page is the five lines shown; the moves stop at the ends instead of wrapping.
    const Step steps[] = {{COMMAND_PAGE_DOWN, 5}, {COMMAND_PAGE_DOWN, 10}, {COMMAND_PAGE_DOWN, 11},
                          {COMMAND_PAGE_UP, 6},   {COMMAND_HOME, 0},       {COMMAND_PAGE_UP, 0},
                          {COMMAND_END, 11}};
    for (const Step& s : steps) {
        EXPECT_EQ(poll_command(s.command), 0);
        EXPECT_EQ(browser.cursor, s.cursor) << s.command;
    }
    draw_browser();
    EXPECT_EQ(browser.top, 7);  // the last entry on the bottom line
    // An empty list stays at 0.
    fs::create_directories(roms + "empty");
    list_directory(roms + "empty/", false);
    poll_command(COMMAND_END);
    EXPECT_EQ(browser.cursor, 0);
}

TEST_F(Browser, ReturnOpensAFolderAndStartsAGameWithSound) {
    fs::create_directories(roms + "kof");
    touch(roms + "kof/IPL.TXT");
    browser_open(home.str(), roms, 0);
    EXPECT_EQ(poll_command(COMMAND_MENU_OPEN), 0);
    EXPECT_EQ(browser.listed_folder, roms + "kof/");
    EXPECT_EQ(poll_command(COMMAND_MENU_OPEN), 1);  // run mode 1: with sound
}

TEST_F(Browser, EscapeAsksFirstAndLeavesOnTheSecondPress) {
    touch(roms + "b.iso");
    browser_open(home.str(), roms, 0);
    draw_browser();
    const int before = count_on_screen(0, 222, 320, 240, 0xFFFF);
    EXPECT_EQ(poll_command(COMMAND_MENU_QUIT), 0);
    EXPECT_TRUE(browser.quit_asked);
    draw_browser();
    EXPECT_NE(count_on_screen(0, 222, 320, 240, 0xFFFF), before) << "the question is shown";
    // Any other key takes the question back; then it takes two presses again.
    tap(DOWN);
    EXPECT_FALSE(browser.quit_asked);
    EXPECT_EQ(poll_command(COMMAND_MENU_QUIT), 0);
    EXPECT_EQ(poll_command(COMMAND_MENU_QUIT), 99);
}

}  // namespace

namespace {

// The white pixels of `text` drawn at (x, y) on black, compared with the
// screen's in the same cells: the number of pixels that differ.
int text_differs(int x, int y, const std::string& text, uint16_t colour) {
    std::vector<uint16_t> pixels(320 * 240, 0x0001);
    PixelSurface want{pixels.data(), 320, 240, 320};
    draw_text(want, x, y, text, colour);
    int n = 0;
    for (int py = y; py < y + 12; ++py)
        for (int px = x; px < 300; ++px) {
            const bool w = pixels[py * 320 + px] == colour;
            const bool got = video_screen.pixels[py * video_screen.pitch + px] == colour;
            n += w != got;
        }
    return n;
}

TEST_F(Browser, TheSelectedLineHasABarAndLongNamesEndInAnEllipsis) {
    const std::string long_name = std::string(60, 'a') + ".iso";
    touch(roms + long_name);
    touch(roms + "b.iso");
    picture(skin(0) / "filer.png", 320, 240, "#0000FF");
    browser_open(home.str(), roms, 0);
    draw_browser();
    // The bar: behind the cursor's line, right of the name's end too; not on the next line.
    const uint16_t bar = screen_pixel(303, 80);
    EXPECT_NE(bar, BLUE);
    EXPECT_EQ(screen_pixel(303, 110), BLUE);
    EXPECT_EQ(screen_pixel(48, 79), bar);
    // 40 letters and the ellipsis in the 41st cell, in black on the bar.
    const std::string shown = std::string(40, 'a') + "\xE2\x80\xA6";
    EXPECT_EQ(text_differs(50, 78, shown, 0x0000), 0);
    EXPECT_EQ(text_differs(50, 108, "b.iso", 0xFFFF), 0);
}

TEST_F(Browser, ShowsThePathUtf8NamesAndAnEmptyFolder) {
    const std::string name = "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9";  // a folder "Ünïcödé"
    fs::create_directories(roms + name);
    browser_open(home.str(), roms, 0);
    draw_browser();
    EXPECT_EQ(names(), std::vector<std::string>{name + "/"});
    EXPECT_EQ(text_differs(10, 46, "roms/", 0xFFFF), 0);
    EXPECT_EQ(text_differs(50, 78, name + "/", 0x0000), 0);
    tap(RIGHT);
    draw_browser();
    EXPECT_EQ(text_differs(10, 46, "roms/" + name + "/", 0xFFFF), 0);
    EXPECT_EQ(text_differs(50, 78, "(empty folder)", 0xFFFF), 0);
}

TEST_F(Browser, LeftStopsAtRoms) {
    fs::create_directories(roms + "kof");
    browser_open(home.str(), roms, 0);
    testing::internal::CaptureStdout();
    tap(LEFT);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(browser.current_folder, roms);
    EXPECT_EQ(names(), std::vector<std::string>{"kof/"});
    // From inside it goes up as before; from a folder outside roms/ it goes to roms/.
    tap(RIGHT);
    tap(LEFT);
    EXPECT_EQ(browser.current_folder, roms);
    fs::create_directories(home.str() + "elsewhere");
    list_directory(home.str() + "elsewhere/", false);
    tap(LEFT);
    EXPECT_EQ(browser.current_folder, roms);
}

std::vector<int> skins_chosen;

TEST_F(Browser, AChosenSkinIsHandedOnOnceSelectIsLetGo) {
    picture(skin(0) / "filer.png", 8, 8, "#FF0000");
    picture(skin(2) / "filer.png", 8, 8, "#00FF00");
    skins_chosen.clear();
    browser_skin_chosen = [](int n) { skins_chosen.push_back(n); };
    browser_open(home.str(), roms, 0);
    poll(SELECT);
    poll(SELECT);  // held: on through the skins, nothing remembered yet
    EXPECT_TRUE(skins_chosen.empty());
    poll(0);
    EXPECT_EQ(skins_chosen, std::vector<int>{0});
    tap(SELECT);
    EXPECT_EQ(skins_chosen, (std::vector<int>{0, 2}));
    poll(0);
    EXPECT_EQ(skins_chosen.size(), 2u) << "once per choice";
    browser_skin_chosen = nullptr;
}

}  // namespace
