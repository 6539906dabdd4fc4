// The memory card as an ordinary user's mistakes leave it: an unreadable
// card file, a read-only home folder, a card file of another size, a card
// that is a symbolic link, a full disk. The program runs as an unprivileged
// user (nobody, when the tests run as root), since root may read and write
// what the user may not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bios_pad.h"
#include "support/hostile_run.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace fs = std::filesystem;

namespace {

// Byte i is seed + 7 * i + i / 256, cut to eight bits. The multiple of 7 alone repeats every 256
// bytes; the last term moves each block on by one, so data shifted by a whole block still compares
// unequal. With seed 3, byte 0 is 3, byte 1 is 10 and byte 256 is 4.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

// Gives path to the user the program runs as (when the tests run as root).
void give(const fs::path& path) {
    // lchown changes a symbolic link itself, not the file it points to. Without root nothing needs
    // to change hands: the tests and the program are then the same user.
    if (geteuid() == 0 && lchown(path.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID) != 0)
        ADD_FAILURE() << "cannot give " << path << " away";
}

// One mistake: prepare sets up the home folder before the run, check looks at the folder and the
// program's output after it. An empty limit runs the program directly.
struct CardCase {
    const char* name;
    std::function<void(const fs::path& home)> prepare;
    std::function<void(const fs::path& home, const std::string& output)> check;
    std::vector<std::string> limit;  // a command that runs the program under a limit
};

TEST(HostileCard, UsersMistakesNeverLoseTheCard) {
    if (!tool_available("m68k-linux-gnu-as")) GTEST_SKIP() << "binutils-m68k-linux-gnu is missing";
    if (geteuid() == 0 && !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "running as root without setpriv: no unprivileged user to run as";
    const std::string program = assemble_hostile_fixture("card_write");
    ASSERT_FALSE(program.empty());
    const auto old_card = pattern(8192, 3);

    const CardCase cases[] = {
        {"a card file that cannot be read is never replaced",
         [&](const fs::path& home) {
             write_file(home / "backup.bin", old_card);
             // Mode 0 shuts out even the owner, unless that is root.
             chmod((home / "backup.bin").c_str(), 0);  // and it stays root's when root runs us
             if (geteuid() != 0) give(home / "backup.bin");
         },
         [&](const fs::path& home, const std::string& out) {
             EXPECT_NE(out.find("backup.bin cannot be read (Permission denied): the memory card "
                                "will not be saved\n"),
                       std::string::npos);
             EXPECT_NE(out.find("Memory card not saved: backup.bin could not be read at start\n"),
                       std::string::npos);
             // Without root the test itself could not read the file back at mode 0.
             chmod((home / "backup.bin").c_str(), 0600);
             EXPECT_EQ(read_file(home / "backup.bin"), old_card);
         },
         {}},
        {"a card folder is never replaced",
         [&](const fs::path& home) {
             // The folder belongs to the program's user, so its permissions cannot be what stops
             // the card from being read.
             fs::create_directory(home / "backup.bin");
             give(home / "backup.bin");
         },
         [&](const fs::path& home, const std::string& out) {
             EXPECT_NE(out.find("backup.bin cannot be read (not a regular file)"),
                       std::string::npos);
             EXPECT_TRUE(fs::is_directory(home / "backup.bin"));
         },
         {}},
        {"a read-only home folder is reported and keeps the old card",
         [&](const fs::path& home) {
             write_file(home / "backup.bin", old_card);
             give(home / "backup.bin");
             // The card file itself stays writable for its owner; only creating, renaming or
             // deleting entries in the folder is refused.
             chmod(home.c_str(), 0555);
         },
         [&](const fs::path& home, const std::string& out) {
             EXPECT_NE(out.find("Memory card not saved: cannot write " +
                                (home / "backup.bin").string() + " (Permission denied)\n"),
                       std::string::npos);
             // Entries can be deleted from the folder again only once it is writable.
             chmod(home.c_str(), 0755);
             EXPECT_EQ(read_file(home / "backup.bin"), old_card);
         },
         {}},
        {"a longer card file keeps what it holds past the card",
         [&](const fs::path& home) {
             // 8192 bytes of card and 1808 more behind them.
             write_file(home / "backup.bin", pattern(10000, 9));
             give(home / "backup.bin");
         },
         [&](const fs::path& home, const std::string&) {
             auto card = read_file(home / "backup.bin");
             auto expected = pattern(10000, 9);
             expected[0] = 0x5A;  // what the program wrote
             EXPECT_EQ(card, expected);
         },
         {}},
        {"a card that is a symbolic link is updated through it",
         [&](const fs::path& home) {
             fs::create_directory(home / "cards");
             give(home / "cards");
             write_file(home / "cards" / "mine.bin", pattern(100, 1));
             give(home / "cards" / "mine.bin");
             // The relative target is resolved from the link's own folder, home.
             fs::create_symlink("cards/mine.bin", home / "backup.bin");
             give(home / "backup.bin");
         },
         [&](const fs::path& home, const std::string&) {
             // A new file renamed over backup.bin would have put a regular file in the link's
             // place.
             EXPECT_TRUE(fs::is_symlink(home / "backup.bin"));
             auto card = read_file(home / "cards" / "mine.bin");
             // Stops this check before the indexing below if the card is short. The 100 old bytes
             // must have grown to a full card: byte 0 written by the program, bytes up to 99 kept,
             // zeros from byte 100.
             ASSERT_EQ(card.size(), 8192u);
             EXPECT_EQ(card[0], 0x5A);
             EXPECT_EQ(card[99], pattern(100, 1)[99]);
             EXPECT_EQ(card[100], 0);
         },
         {}},
        {"a full disk is reported, keeps the old card and leaves no temporary file",
         [&](const fs::path& home) {
             write_file(home / "backup.bin", old_card);
             give(home / "backup.bin");
         },
         [&](const fs::path& home, const std::string& out) {
             // The file size limit stands in for the full disk, so the error is EFBIG. Going past
             // it also raises SIGXFSZ, which by default ends a process, yet the run must still
             // exit with status 0.
             EXPECT_NE(out.find("Memory card not saved: cannot write " +
                                (home / "backup.bin").string() + " (File too large)\n"),
                       std::string::npos);
             EXPECT_EQ(read_file(home / "backup.bin"), old_card);
             for (const auto& e : fs::directory_iterator(home))
                 EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos)
                     << e.path();
         },
         // 4 KiB more may be written: the new 8 KiB card does not fit.
         {"/usr/bin/prlimit", "--fsize=4096", "--"}},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        give(home.path);
        // Written before prepare, which may make the folder read-only.
        write_file(home.path / "kelvo.bin", pad_bios_image({}));
        c.prepare(home.path);
        std::vector<std::string> argv = {
            headless_runner_path(), "--home", home.path.string(), "--prg", program, "--frames", "3",
            "--no-pacing"};
        argv = as_unprivileged_user(argv);
        // The limit goes in front of the finished command, and the processes started from it
        // inherit it.
        argv.insert(argv.begin(), c.limit.begin(), c.limit.end());
        auto r = run_process(argv, {});
        ASSERT_FALSE(r.timed_out) << r.output;
        // A card that could not be saved does not change the exit status.
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("NEOGEO: System Shutdown.\n"), std::string::npos) << r.output;
        EXPECT_FALSE(sanitizer_report(r.output)) << r.output;
        c.check(home.path, r.output);
        // HasFailure covers the whole test, so after one failed case the output of the later ones
        // is printed too.
        if (HasFailure()) std::printf("%s", r.output.c_str());
    }
}

}  // namespace
