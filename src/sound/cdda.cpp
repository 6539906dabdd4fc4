// CD audio from MP3 files: the BIOS's commands, the track files and the
// samples handed to the chip's rendering.
#include "sound/cdda.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/helpers.h"
#include "common/paths.h"
#include "sound/mp3.h"

namespace {

constexpr int32_t TRACK_FIRST = 2;
constexpr int32_t TRACK_LAST = 99;

CddaState cdda;
int32_t mp3_active = 0;  // the decoder holds cdda.track and may be read
int32_t mp3_folder_known = 0;
std::string mp3_folder;  // the folder of this game's track files
int32_t game_archive = 0;
// Tracks looked for in vain during this game: a game that asks for one
// every frame does not list folders every frame.
std::array<uint8_t, TRACK_LAST + 1> track_missing{};

std::string with_slash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// The folder named like the game's archive, beside it: the last "." of the
// file name and what follows become "/" ("/roms/kof.zip" gives "/roms/kof/").
// A dot in a folder name above does not count.
std::string archive_folder() {
    std::string path = game_path;
    const size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot >= name_start) path.erase(dot);
    return path + "/";
}

int not_found(int32_t track) {
    track_missing[static_cast<size_t>(track)] = 1;
    cdda.state = 0;
    std::printf("cdda play - mp3 not found\n");
    return 0;
}

}  // namespace

int find_file_containing(const std::string& name, const std::string& directory,
                         std::string& found) {
    DIR* dir = opendir(directory.c_str());
    if (!dir) return 0;
    int result = 0;
    // Entries that are folders are taken like files; the open then refuses them.
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        if (contains_nocase(entry->d_name, name)) {
            found = entry->d_name;
            result = 1;
            break;
        }
    }
    closedir(dir);
    return result;
}

void cdda_power_on() {
    mp3_close();
    cdda = CddaState{};
    mp3_active = 0;
    mp3_folder_known = 0;
    mp3_folder.clear();
    game_archive = 0;
    track_missing.fill(0);
}

int cdda_init() {
    cdda_power_on();
    return 1;
}

void cdda_set_archive(int archive) {
    game_archive = archive ? 1 : 0;
}

int cdda_play(int32_t track) {
    if (track < TRACK_FIRST || track > TRACK_LAST) return 0;
    std::printf("pl.trk.%d\n", track);
    if (cdda.state != 0 && track == cdda.track && mp3_active) {
        cdda.state = 1;  // a paused track resumes; a playing one goes on
        return 1;
    }
    mp3_active = 0;
    cdda.track = track;
    cdda.position = 0;
    if (track_missing[static_cast<size_t>(track)]) return not_found(track);

    char name[8];
    std::snprintf(name, sizeof name, "%02d.mp3", static_cast<int>(track));
    std::string entry;
    if (!mp3_folder_known) {
        std::array<std::string, 5> folders{
            with_slash(roms_dir),
            game_archive ? archive_folder() : std::string(),
            with_slash(roms_dir) + "kelvo.mp3/",
            with_slash(roms_dir) + "mp3/",
            with_slash(roms_dir) + "bgm/",
        };
        for (const std::string& folder : folders) {
            if (folder.empty() || !find_file_containing(name, folder, entry)) continue;
            mp3_folder = folder;
            mp3_folder_known = 1;
            break;
        }
        if (!mp3_folder_known) return not_found(track);
    } else if (!find_file_containing(name, mp3_folder, entry)) {
        return not_found(track);
    }

    std::printf("cdda play - mp3 found\n");
    if (!mp3_open((mp3_folder + entry).c_str())) return not_found(track);
    mp3_active = 1;
    cdda.state = 1;
    return 1;
}

void cdda_execute(uint8_t command, uint8_t argument) {
    if (command > 7 || (command == 0 && argument == 0)) return;
    switch (command & 3) {
        case 0:
        case 1: {
            const int32_t track = (argument >> 4) * 10 + (argument & 15);
            if (track < TRACK_FIRST || track > TRACK_LAST) return;
            cdda.loop = (command & 3) == 0;
            cdda_play(track);
            break;
        }
        // A stopped track stays stopped: pause and resume act on an open one.
        case 2:
            if (cdda.state != 0) cdda.state = 2;
            break;
        case 3:
            if (cdda.state != 0) cdda.state = 1;
            break;
    }
}

void cdda_stop() {
    mp3_active = 0;
    cdda.state = 0;
}

void cdda_close() {
    mp3_active = 0;
    cdda.state = 0;
    mp3_close();
}

void cdda_fill(int16_t* left, int16_t* right, int n) {
    if (n <= 0) return;
    int done = 0;
    if (mp3_active && cdda.state == 1) {
        while (done < n) {
            const int32_t want = std::min(n - done, MP3_CHUNK);
            const int32_t got = std::min(mp3_decode(want, cdda.loop), want);
            mp3_take(left + done, right + done, got);
            cdda.position += static_cast<uint64_t>(got);
            done += got;
            // The track's end, a failure, or a stretch without frames: the
            // rest of the request is silent.
            if (got < want) break;
        }
    }
    std::fill(left + done, left + n, int16_t{0});
    std::fill(right + done, right + n, int16_t{0});
}

CddaState cdda_state_get() {
    return cdda;
}

void cdda_state_set(const CddaState& saved) {
    cdda_stop();
    cdda.loop = saved.loop ? 1 : 0;
    const bool valid = saved.track >= TRACK_FIRST && saved.track <= TRACK_LAST;
    cdda.track = valid ? saved.track : 0;
    if (!valid || (saved.state != 1 && saved.state != 2) || !cdda_play(saved.track)) return;
    uint64_t remaining = saved.position;
    while (remaining > 0) {
        const int32_t want = static_cast<int32_t>(std::min<uint64_t>(remaining, MP3_CHUNK));
        const int32_t got = std::min(mp3_decode(want, cdda.loop), want);
        if (got == 0 && mp3_finished()) break;
        mp3_discard(got);
        remaining -= static_cast<uint64_t>(got);
        // A looping track repeats itself: only the place within a pass counts.
        if (const uint64_t pass = mp3_pass_frames()) remaining %= pass;
    }
    cdda.position = saved.position;
    cdda.state = saved.state;
}
