// Pieces shared by the interpreter's glue and its instruction handlers.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "cpu/m68000/m68000.h"

namespace m68k_core {

// A handler executes one instruction and returns its clock cycles.
using Handler = M68kHandler;
inline constexpr auto& opcode_table = machine.wiring.opcode_table;
void build_opcode_table();

// Condition codes as the CCR holds them.
constexpr uint8_t FLAG_C = 0x01;
constexpr uint8_t FLAG_V = 0x02;
constexpr uint8_t FLAG_Z = 0x04;
constexpr uint8_t FLAG_N = 0x08;
constexpr uint8_t X_SET = 0x02;  // x_flag keeps the extend flag in bit 1

// A handler that must end the run (a Line-F word, STOP) sets run_parked and
// adds PARK to its cycles, which drives any budget negative; the run loop
// takes PARK back off.
constexpr int32_t PARK = 0x40000000;
extern bool run_parked;
inline int32_t park_run() {
    run_parked = true;
    return PARK;
}

inline uint32_t& D(uint32_t n) {
    return m68k.r[n];
}
inline uint32_t& A(uint32_t n) {
    return m68k.r[8 + n];
}

// The program counter is always even and the code buffers are word-aligned,
// so an opcode word is one aligned halfword load (without the hint a 32-bit
// ARM without unaligned loads calls memcpy for it).
inline const uint8_t* pc_word() {
    return static_cast<const uint8_t*>(__builtin_assume_aligned(m68k.pc, 2));
}
inline uint32_t fetch16() {
    uint16_t w;
    std::memcpy(&w, pc_word(), 2);
    m68k.pc += 2;
    return w;
}
// The extension word at pc, left unread (a branch's displacement counts
// from its address).
inline uint32_t peek16() {
    uint16_t w;
    std::memcpy(&w, pc_word(), 2);
    return w;
}
inline uint32_t fetch32() {
    uint32_t h = fetch16();
    return (h << 16) | fetch16();
}
inline uint32_t pc_address() {
    return static_cast<uint32_t>(m68k.pc - m68k.membase);
}

// A program counter as the interpreter stacks it: 24 bits, bit 23 copied into 31-24.
inline uint32_t stacked_pc(uint32_t address) {
    return static_cast<uint32_t>(static_cast<int32_t>(address << 8) >> 8);
}

// N Z V C in the CCR's layout.
inline uint32_t ccr_nzvc() {
    return ((m68k.flag_n >> 28) & FLAG_N) | (m68k.flag_z == 0 ? FLAG_Z : 0) |
           (m68k.flag_v ? FLAG_V : 0) | (m68k.flag_c ? FLAG_C : 0);
}
inline uint16_t get_sr() {
    return static_cast<uint16_t>((m68k.sr_high << 8) | ((m68k.x_flag & X_SET) ? 0x10 : 0) |
                                 ccr_nzvc());
}
inline void set_ccr(uint32_t v) {
    m68k.flag_n = (v & FLAG_N) ? 0x80000000u : 0;
    m68k.flag_z = (v & FLAG_Z) ? 0 : 1;
    m68k.flag_v = (v & FLAG_V) ? 1 : 0;
    m68k.flag_c = (v & FLAG_C) ? 1 : 0;
    m68k.x_flag = (v & 0x10) ? X_SET : 0;
}
inline void set_sr(uint32_t v) {
    uint8_t high = (v >> 8) & 0xA7;
    if ((high ^ m68k.sr_high) & 0x20) {
        uint32_t t = A(7);
        A(7) = m68k.other_sp;
        m68k.other_sp = t;
    }
    m68k.sr_high = high;
    set_ccr(v);
}

inline void push16(uint32_t v) {
    A(7) -= 2;
    m68k.write16(A(7), v & 0xFFFF);
}
inline void push32(uint32_t v) {
    A(7) -= 4;
    m68k.write32(A(7), v);
}
inline uint32_t pop16() {
    uint32_t v = m68k.read16(A(7)) & 0xFFFF;
    A(7) += 2;
    return v;
}
inline uint32_t pop32() {
    uint32_t v = m68k.read32(A(7));
    A(7) += 4;
    return v;
}

// Every load of the PC is even and inside a code buffer. A target inside
// the current code and even is taken at once: rotating its offset by one bit
// moves an odd bit 0 to the top, so one compare refuses both a target
// outside and an odd one. Every other target goes through pc_far (bit 0
// dropped, as the chip would raise an address error, then check_pc), a tail
// call in the branches, so that their common path keeps no stack frame.
uint8_t* pc_far(uintptr_t target);
int32_t branch_far(uintptr_t target, int32_t cycles);
inline bool pc_near(uintptr_t target, uintptr_t words) {
    return std::rotr(target - reinterpret_cast<uintptr_t>(m68k.code_start), 1) < words;
}

// Loads the PC with a 68000 address (RTS, RTE, JMP, JSR, vectors).
inline void jump(uint32_t address) {
    const uintptr_t target = reinterpret_cast<uintptr_t>(m68k.membase) + (address & 0xFFFFFF);
    if (pc_near(target, m68k.region_words)) [[likely]] {
        m68k.pc = reinterpret_cast<uint8_t*>(target);
        return;
    }
    m68k.pc = pc_far(target);
}

// A taken relative branch by disp bytes from pc; returns cycles.
inline int32_t branch(int32_t disp, int32_t cycles) {
    const uintptr_t target =
        reinterpret_cast<uintptr_t>(m68k.pc) + static_cast<uintptr_t>(static_cast<intptr_t>(disp));
    if (pc_near(target, m68k.code_words)) [[likely]] {
        m68k.pc = reinterpret_cast<uint8_t*>(target);
        return cycles;
    }
    return branch_far(target, cycles);
}

// Exception processing: supervisor mode, trace off, PC and SR stacked, new PC
// from the vector.
// Both return the clock cycles taken.
int32_t take_exception(uint32_t vector, uint32_t return_pc, int32_t cycles);
int32_t take_interrupt(uint32_t level);
inline int32_t check_interrupts() {
    uint32_t level = m68k.irq_pending;
    if (level && (level == 7 || level > (m68k.sr_high & 7u))) return take_interrupt(level);
    return 0;
}

}  // namespace m68k_core
