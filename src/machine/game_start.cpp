// Game start: a clean machine, the game's data source and start-up files,
// and the game's identification by its NGH number.
#include "machine/game_start.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cdrom/cue.h"
#include "cdrom/loader.h"
#include "cdrom/source.h"
#include "common/helpers.h"
#include "common/machine_values.h"
#include "common/paths.h"
#include "cpu/z80/z80.h"
#include "machine/frame_loop.h"
#include "machine/memory.h"
#include "memmap/address_map.h"
#include "memmap/input.h"
#include "memmap/sound_cpu.h"
#include "sound/cdda.h"
#include "sound/ym2610.h"

int32_t game_index = GAME_INDEX_UNLISTED;
char game_title[81] = {};
char game_name[13] = {};
char game_start_problem[GAME_START_PROBLEM_SIZE] = {};

// The games the system knows, in the order that gives their index; the list
// ends at the first NGH number 0.
const std::array<GameTableEntry, 98> game_table{{
    {"nam1975", 0x001, 0},  {"bstars", 0x002, 0},   {"tpgolf", 0x003, 0},   {"mahretsu", 0x004, 0},
    {"ridhero", 0x006, 0},  {"alpham2", 0x007, 0},  {"cyberlip", 0x010, 0}, {"superspy", 0x011, 0},
    {"mutnat", 0x014, 0},   {"sengoku", 0x017, 0},  {"burningf", 0x018, 0}, {"lbowling", 0x019, 0},
    {"gpilots", 0x020, 0},  {"joyjoy", 0x021, 0},   {"lresort", 0x024, 0},  {"2020bb", 0x030, 0},
    {"socbrawl", 0x031, 0}, {"roboarmy", 0x032, 0}, {"fatfury1", 0x033, 0}, {"fbfrenzy", 0x034, 0},
    {"kotm2", 0x039, 0},    {"sengoku2", 0x040, 0}, {"bstars2", 0x041, 0},  {"3countb", 0x043, 0},
    {"aof", 0x044, 0},      {"samsho", 0x045, 0},   {"tophuntr", 0x046, 0}, {"fatfury2", 0x047, 0},
    {"ssideki", 0x052, 0},  {"kof94", 0x055, 0},    {"aof2", 0x056, 0},     {"fatfursp", 0x058, 0},
    {"savagere", 0x059, 0}, {"ssideki2", 0x061, 0}, {"samsho2", 0x063, 0},  {"pspikes2", 0x068, 0},
    {"fatfury3", 0x69C, 0}, {"sonicwi2", 0x075, 0}, {"galaxyfg", 0x078, 0}, {"quizkof", 0x080, 0},
    {"ssideki3", 0x081, 0}, {"doubledr", 0x082, 0}, {"pbobblen", 0x083, 0}, {"kof95", 0x084, 0},
    {"ssrpg", 0x085, 0},    {"samsho3", 0x087, 0},  {"stakwin", 0x088, 0},  {"pulstar", 0x089, 0},
    {"kabukikl", 0x092, 0}, {"gowcaizr", 0x094, 0}, {"rbff1", 0x095, 0},    {"aof3", 0x096, 0},
    {"sonicwi3", 0x097, 0}, {"fromanc2", 0x098, 0}, {"turfmast", 0x200, 0}, {"mslug", 0x201, 0},
    {"ngcdsp", 0x205, 0},   {"neodrift", 0x213, 0}, {"kof96", 0x214, 0},    {"ragnagrd", 0x218, 0},
    {"pgoal", 0x219, 0},    {"ironclad", 0x220, 0}, {"magdrop2", 0x221, 0}, {"samsho4", 0x222, 0},
    {"kof96ngc", 0x229, 0}, {"rbffspec", 0x223, 0}, {"breakers", 0x230, 0}, {"kof97", 0x232, 0},
    {"lastblad", 0x234, 0}, {"rbff2", 0x240, 0},    {"mslug2", 0x241, 0},   {"kof98", 0x242, 0},
    {"lastbld2", 0x243, 0}, {"kof99", 0x251, 0},    {"bjourney", 0x022, 0}, {"crsword", 0x037, 0},
    {"rallych", 0x038, 0},  {"ncommand", 0x050, 0}, {"wh1", 0x053, 0},      {"wh2", 0x057, 0},
    {"wh2j", 0x064, 0},     {"aodk", 0x074, 0},     {"whp", 0x090, 0},      {"mosyougi", 0x203, 0},
    {"overtop", 0x212, 0},  {"ninjamas", 0x217, 0}, {"twinspri", 0x224, 0}, {"maglord", 0x005, 0},
    {"ncombat", 0x009, 0},  {"crsword2", 0x054, 0}, {"adkworld", 0x204, 0}, {"zintrick", 0x211, 0},
    {"janshin", 0x048, 0},  {"viewpoin", 0x051, 0}, {"wjammers", 0x065, 0}, {"karnovr", 0x066, 0},
    {"strhoop", 0x079, 0},  {"default", 0x000, 0},
}};

namespace {

constexpr uint32_t WORK_AREA_ADDRESS = 0x10F300;
constexpr size_t TITLE_MAX = 80;

// The game's title from its header: up to 80 bytes from the pointer at
// 0x11A, cut at the first unprintable byte. A pointer outside program RAM,
// or too near its end, gives only the bytes inside it.
void read_title() {
    const uint32_t pointer = m68k_read32(0x11A) & 0xFFFFFF;
    size_t n = 0;
    for (; n < TITLE_MAX; ++n) {
        uint64_t at = static_cast<uint64_t>(pointer) + n;
        if (at >= PRG_RAM_SIZE) break;
        uint8_t c = mem.prg_ram[at ^ 1];
        if (c < 0x20 || c > 0x7E) break;
        game_title[n] = static_cast<char>(c);
    }
    game_title[n] = 0;
}

void identify_game() {
    for (size_t i = 0; i < game_table.size() && game_table[i].ngh != 0; ++i) {
        if (game_table[i].ngh == game_ngh) {
            game_index = static_cast<int32_t>(i + 1);
            std::memcpy(game_name, game_table[i].name, sizeof game_table[i].name);
            game_name[12] = 0;
            return;
        }
    }
}

// The last part of a path: the game as the user knows it.
std::string_view shown_name(std::string_view p) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const size_t cut = p.rfind('/');
    return cut == std::string_view::npos ? p : p.substr(cut + 1);
}

// Why the game's start-up files could not be loaded, in the user's words.
void explain_failure(const char* chosen, bool chosen_exists, bool chosen_regular) {
    std::string_view name = shown_name(chosen);
    const bool ipl_txt = name.size() == 7 && ends_with_nocase(name, "IPL.TXT");
    if (ipl_txt) {
        // The game is the folder the IPL.TXT was chosen in.
        const std::string_view path(chosen);
        const size_t cut = path.rfind('/');
        if (cut != std::string_view::npos && cut > 0) name = shown_name(path.substr(0, cut));
    }
    const int n = static_cast<int>(std::min<size_t>(name.size(), 120));
    const char* why = nullptr;
    if (!chosen_exists && !ipl_txt)
        why = "it does not exist";
    else if (chosen_regular && !ipl_txt && source_mode() == SourceMode::Raw)
        why = "not a readable zip archive or ISO image";
    else if (!source_file_exists("IPL.TXT"))
        why = "it holds no IPL.TXT";
    else
        why = "its IPL.TXT names no file it holds";
    std::snprintf(game_start_problem, sizeof game_start_problem, "Cannot start %.*s: %s.", n,
                  name.data(), why);
}

}  // namespace

int game_start() {
    game_start_problem[0] = 0;
    // What the user chose, before the source turns a file's path into its folder's.
    char chosen[GAME_PATH_SIZE];
    std::snprintf(chosen, sizeof chosen, "%s", game_path);
    struct stat chosen_st;
    const bool chosen_exists = stat(chosen, &chosen_st) == 0;
    const bool chosen_regular = chosen_exists && S_ISREG(chosen_st.st_mode);
    const std::string_view chosen_name = shown_name(chosen);
    const bool names_ipl_txt = chosen_name.size() == 7 && ends_with_nocase(chosen_name, "IPL.TXT");
    if (!chosen_exists && !names_ipl_txt) {
        // Never the folder around a missing archive or folder instead: that
        // would be another game. (A path to IPL.TXT stands for its folder.)
        explain_failure(chosen, false, false);
        std::printf("%s\n", game_start_problem);
        return 0;
    }
    std::memset(mem.prg_ram, 0, PRG_RAM_SIZE);
    std::memset(mem.z80_ram, 0, Z80_RAM_SIZE);
    address_map_init();
    input_reset();
    source_open(game_path);
    // A new disc: the loader starts over.
    load_finished = 0;
    transfer_area_attach();
    cdda_init();
    cdda_set_archive(source_mode() != SourceMode::Raw);
    for (int32_t track = 2; track <= CUE_TRACKS_MAX; ++track) {
        SheetAudio audio;
        if (source_sheet_audio(track, audio))
            cdda_set_disc_track(track, audio.usable, audio.path, audio.offset, audio.length);
    }
    ym2610_setup(ym2610_irq);
    std::printf("Initialize everything.\n");
    first_boot_done = 0;
    machine_running = 1;

    // The BIOS work area as the BIOS leaves it, in program RAM's word order.
    for (size_t i = 0; i < BIOS_WORK_AREA_SIZE; ++i) {
        mem.prg_ram[(WORK_AREA_ADDRESS + i) ^ 1] = bios_work_area_image[i];
    }
    m68k_write32(0x120002, 0xFFFFFFFF);
    m68k_write32(0x11C808, 0xC0C760);
    m68k_write32(0x11C80C, 0xC0C814);
    m68k_write32(0x11C810, 0xC190E2);

    game_index = GAME_INDEX_UNLISTED;
    game_name[0] = 0;  // stays empty for a game that is not listed
    game_title[0] = 0;
    if (!boot_load()) {
        std::printf("Error: Error while processing IPL.TXT.\n");
        explain_failure(chosen, chosen_exists, chosen_regular);
        std::printf("%s\n", game_start_problem);
        return 0;
    }

    read_title();
    game_ngh = static_cast<int32_t>(m68k_read16(0x108));
    identify_game();
    game_fix_select();

    if (game_fix.program_fix) {
        // Two of the game's routines go straight into the BIOS's own.
        static constexpr uint16_t fix[] = {0x4EF9, 0x00C0, 0xDB60, 0x4EF9, 0x00C0, 0xDB6A};
        for (size_t i = 0; i < 6; ++i)
            m68k_write16(0x132020 + 2 * static_cast<uint32_t>(i), fix[i]);
        std::snprintf(game_title, sizeof game_title, "%s", "SAMURAI SPIRITS RPG");
    }

    std::printf("NeoGeo NGH Number: 0x%04x\n", game_ngh);
    std::printf("NeoGeo Game Title: %s\n", game_title);
    std::printf("NeoGeo Game Index: %d\n", game_index);
    std::printf("NeoGeo Game Name: %s\n", game_name);
    return 1;
}
