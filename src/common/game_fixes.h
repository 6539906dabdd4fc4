// The games that need something of their own, and what each one changes. The
// machine looks its game up once, when the game is identified; every unit reads
// the current game's entry instead of comparing NGH numbers itself.
#pragma once
#include <array>
#include <cstdint>

// Sprite tile words the game leaves in its sprite lists that would show as garbage.
enum class VramFix : uint8_t {
    None,
    AdkWorld,  // tile words 0x1520 and 0x14C0 with attribute 0 are cleared
    Rbff2,     // the first 0x7A00 with attribute 0x1400 or 0x4B00 becomes 0x7AE9
    Crsword2,  // tile word 0x52A0 with attribute 0 is cleared
};

struct GameFix {
    uint16_t ngh;
    const char* name;
    VramFix vram_fix;
    // Sprites 0 and 1 and the chain at sprite 2 are drawn on top.
    bool sprite_order;
    // Two program routines go straight into the BIOS, and the title is fixed.
    bool program_fix;
    // Render mode 0: interrupts processed on every line, the raster timer by a
    // line countdown.
    bool line_interrupts;
    // Raised interrupts acknowledge themselves, and no vertical-blank interrupt is
    // raised while the PC is in 0xBF00-0xBFFF.
    bool auto_acknowledge;
};

inline constexpr std::array<GameFix, 6> game_fixes{{
    {0x085, "ssrpg", VramFix::None, true, true, false, false},
    {0x056, "aof2", VramFix::None, false, false, true, false},
    {0x243, "lastbld2", VramFix::None, false, false, false, true},
    {0x204, "adkworld", VramFix::AdkWorld, false, false, false, false},
    {0x240, "rbff2", VramFix::Rbff2, false, false, false, false},
    {0x054, "crsword2", VramFix::Crsword2, false, false, false, false},
}};

// The game's NGH number as its header gives it (0 before a game is identified).
extern int32_t game_ngh;
// The current game's entry: set from game_ngh by game_fix_select; an entry
// that changes nothing for every other game.
extern GameFix game_fix;
void game_fix_select();
