// CD audio: the BIOS's commands, the track files (or a disc image's AUDIO
// tracks) and the samples handed to the chip's rendering.
#include "sound/cdda.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/helpers.h"
#include "common/paths.h"
#include "sound/track.h"

namespace {

constexpr int32_t TRACK_FIRST = 2;
constexpr int32_t TRACK_LAST = 99;

// The record of what plays is the machine's; the decoder is this unit's.
constexpr CddaState& cdda = machine.state.sound.cdda;
int32_t mp3_active = 0;  // the track decoder holds cdda.track and may be read
int32_t mp3_folder_known = 0;
std::string mp3_folder;  // the folder of this game's track files
int32_t game_archive = 0;
// Tracks looked for in vain during this game: a game that asks for one
// every frame does not list folders every frame.
std::array<uint8_t, TRACK_LAST + 1> track_missing{};

// A disc image's AUDIO tracks, which are played from the image only.
struct DiscTrack {
    bool given = false;
    bool usable = false;
    std::string path;
    uint64_t offset = 0;
    uint64_t length = 0;
};
std::array<DiscTrack, TRACK_LAST + 1> disc_tracks;

// The names a track's file may have, in the order they are preferred:
// lossless first.
struct TrackName {
    const char* pattern;
    TrackFormat format;
};
constexpr TrackName TRACK_NAMES[] = {{"%02d.wav", TrackFormat::Wav},
                                     {"%02d.flac", TrackFormat::Flac},
                                     {"%02d.ogg", TrackFormat::Ogg},
                                     {"%02d.mp3", TrackFormat::Mp3}};

// The first of the track's names that folder holds: the entry and its format.
bool find_track_file(int32_t track, const std::string& folder, std::string& entry,
                     TrackFormat& format) {
    for (const TrackName& n : TRACK_NAMES) {
        char name[12];
        std::snprintf(name, sizeof name, n.pattern, static_cast<int>(track));
        if (find_file_containing(name, folder, entry)) {
            format = n.format;
            return true;
        }
    }
    return false;
}

// The folder above a folder path ending in "/"; empty at the top.
std::string parent_folder(const std::string& folder) {
    if (folder.size() < 2) return std::string();
    const size_t cut = folder.rfind('/', folder.size() - 2);
    return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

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
    track_close();
    cdda = CddaState{};
    mp3_active = 0;
    mp3_folder_known = 0;
    mp3_folder.clear();
    game_archive = 0;
    track_missing.fill(0);
    disc_tracks.fill(DiscTrack{});
}

int cdda_init() {
    cdda_power_on();
    return 1;
}

void cdda_set_archive(int archive) {
    game_archive = archive ? 1 : 0;
}

void cdda_set_disc_track(int32_t track, bool usable, const std::string& path, uint64_t offset,
                         uint64_t length) {
    if (track < TRACK_FIRST || track > TRACK_LAST) return;
    disc_tracks[static_cast<size_t>(track)] = DiscTrack{true, usable, path, offset, length};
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

    const DiscTrack& disc = disc_tracks[static_cast<size_t>(track)];
    if (disc.given) {
        std::printf("cdda play - disc image track %d\n", static_cast<int>(track));
        if (!disc.usable ||
            !track_open(TrackFormat::Raw, disc.path.c_str(), disc.offset, disc.length))
            return not_found(track);
        mp3_active = 1;
        cdda.state = 1;
        return 1;
    }

    std::string entry;
    TrackFormat format = TrackFormat::None;
    if (!mp3_folder_known) {
        // The folder in which the game was chosen; a folder game is chosen
        // inside itself, so the folder that holds it is searched after it.
        const std::string chosen = with_slash(roms_dir);
        std::vector<std::string> folders{chosen};
        if (game_archive) folders.push_back(archive_folder());
        for (const char* sub : {"kelvo.mp3/", "mp3/", "bgm/"}) folders.push_back(chosen + sub);
        const std::string above = parent_folder(chosen);
        if (!game_archive && chosen == game_path && !above.empty()) {
            folders.push_back(above);
            for (const char* sub : {"kelvo.mp3/", "mp3/", "bgm/"}) folders.push_back(above + sub);
        }
        for (const std::string& folder : folders) {
            if (!find_track_file(track, folder, entry, format)) continue;
            mp3_folder = folder;
            mp3_folder_known = 1;
            break;
        }
        if (!mp3_folder_known) return not_found(track);
    } else if (!find_track_file(track, mp3_folder, entry, format)) {
        return not_found(track);
    }

    std::printf("cdda play - mp3 found\n");
    if (!track_open(format, (mp3_folder + entry).c_str())) return not_found(track);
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
    track_close();
}

void cdda_fill(int16_t* left, int16_t* right, int n) {
    if (n <= 0) return;
    int done = 0;
    if (mp3_active && cdda.state == 1) {
        while (done < n) {
            const int32_t want = std::min(n - done, TRACK_CHUNK);
            const int32_t got = std::min(track_decode(want, cdda.loop), want);
            track_take(left + done, right + done, got);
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
    track_seek(saved.position, cdda.loop);
    cdda.position = saved.position;
    cdda.state = saved.state;
}
