// The MC68000 instruction handlers, one per instruction form, and the decoder
// that fills the 65,536-entry opcode table once.
//
// Effective addresses are numbered 0-11: Dn, An, (An), (An)+, -(An), d16(An),
// d8(An,Xn), abs.W, abs.L, d16(PC), d8(PC,Xn), #imm. Handlers are templates over
// the operand size (1, 2 or 4 bytes) and these numbers; register fields are
// taken from the opcode word at run time.
#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <utility>

#include "cpu/m68000/m68000_internal.h"

namespace m68k_core {

namespace {

// The order carries meaning: tests such as EA >= AI (memory or immediate), EA <= AN (register
// direct) and AI..AL (data-space memory) depend on it. The same numbers are bit positions in the
// EA_* masks and indexes into the timing and handler tables, so reordering them breaks decoding
// and timing together.
enum Ea : int { DN, AN, AI, PI, PD, DI, IX, AW, AL, PCDI, PCIX, IMM };

template <int S>
constexpr uint32_t MASK = S == 1   ? 0xFFu
                          : S == 2 ? 0xFFFFu
                                   : 0xFFFFFFFFu;
template <int S>
constexpr uint32_t MSB = S == 1   ? 0x80u
                         : S == 2 ? 0x8000u
                                  : 0x80000000u;

// Effective-address calculation times (byte/word; long adds 4 for memory and #imm).
constexpr int EA_TIME[12] = {0, 0, 4, 4, 6, 8, 10, 8, 12, 8, 10, 4};
// IMM sorts above AI, so a long immediate also gets the extra 4. Examples: d16(An) costs 8 as a
// word and 8 + 4 = 12 as a long; Dn costs 0 at either size.
template <int EA, int S>
constexpr int ea_time() {
    return EA_TIME[EA] + ((S == 4 && EA >= AI) ? 4 : 0);
}
// Destination times of MOVE (no predecrement penalty).
constexpr int MOVE_DST_TIME[9] = {0, 0, 4, 4, 4, 8, 10, 8, 12};
// The table has nine entries because MOVE writes just to modes 0-8. -(An) costs 4 here, against 6
// in EA_TIME.
template <int EA, int S>
constexpr int move_dst_time() {
    return MOVE_DST_TIME[EA] + ((S == 4 && EA >= AI) ? 4 : 0);
}

inline int32_t sext8(uint32_t v) {
    return static_cast<int8_t>(v);
}
inline int32_t sext16(uint32_t v) {
    return static_cast<int16_t>(v);
}
template <int S>
inline int32_t sext(uint32_t v) {
    if constexpr (S == 1) return sext8(v);
    if constexpr (S == 2) return sext16(v);
    return static_cast<int32_t>(v);
}

// Decodes the extension word of the indexed modes. Bits 15-12 pick one of the 16 registers, D0-D7
// then A0-A7; bit 11 clear means that just the low word is used, sign-extended; the low byte is a
// signed displacement. For 0x90FE that is A1's low word, sign-extended, minus 2.
inline uint32_t index_value(uint32_t ext) {
    uint32_t x = m68k.r[(ext >> 12) & 15];
    if (!(ext & 0x800)) x = static_cast<uint32_t>(sext16(x));
    return x + static_cast<uint32_t>(sext8(ext));
}

// A byte access through A7 moves it by 2, which keeps the stack pointer even.
template <int S>
inline uint32_t step_of(uint32_t reg) {
    return (S == 1 && reg == 7) ? 2 : S;
}

// Address of a memory operand; (An)+ and -(An) update An.
template <int EA, int S>
inline uint32_t ea_address(uint32_t reg) {
    // Modes with extension words consume them from the instruction stream, and two modes change
    // An, so this must run once per operand and in the order in which the operands' extension
    // words are laid out.
    if constexpr (EA == AI) return A(reg);
    if constexpr (EA == PI) {
        // The old value is kept because the access uses An as it was before the increment.
        uint32_t a = A(reg);
        A(reg) = a + step_of<S>(reg);
        return a;
    }
    if constexpr (EA == PD) {
        A(reg) -= step_of<S>(reg);
        return A(reg);
    }
    if constexpr (EA == DI) return A(reg) + static_cast<uint32_t>(sext16(fetch16()));
    if constexpr (EA == IX) return A(reg) + index_value(fetch16());
    if constexpr (EA == AW) return static_cast<uint32_t>(sext16(fetch16()));
    if constexpr (EA == AL) return fetch32();
    if constexpr (EA == PCDI) {
        // The base of a PC-relative operand is the address of the extension word itself, so it
        // must be taken before fetch16() moves the PC past that word.
        uint32_t base = pc_address();
        return base + static_cast<uint32_t>(sext16(fetch16()));
    }
    if constexpr (EA == PCIX) {
        uint32_t base = pc_address();
        return base + index_value(fetch16());
    }
    // Reached for Dn, An and #imm, which have no address. The handler tables instantiate their
    // templates for modes the decoder rejects, so these forms have to compile although the masks
    // keep them from being selected.
    return 0;
}

template <int S>
inline uint32_t read_mem(uint32_t a) {
    // Byte and word results are masked so that whatever the callback leaves in the upper bits
    // can't leak into flags or registers.
    if constexpr (S == 1) return m68k.read8(a) & 0xFF;
    if constexpr (S == 2) return m68k.read16(a) & 0xFFFF;
    return m68k.read32(a);
}
// Same as read_mem() but through the fetch callbacks. PC-relative operands take this route, as
// they are read from program space.
template <int S>
inline uint32_t fetch_mem(uint32_t a) {
    if constexpr (S == 1) return m68k.fetch8(a) & 0xFF;
    if constexpr (S == 2) return m68k.fetch16(a) & 0xFFFF;
    return m68k.fetch32(a);
}
template <int S>
inline void write_mem(uint32_t a, uint32_t v) {
    if constexpr (S == 1) m68k.write8(a, v & 0xFF);
    if constexpr (S == 2) m68k.write16(a, v & 0xFFFF);
    if constexpr (S == 4) m68k.write32(a, v);
}

template <int EA, int S>
inline uint32_t read_ea(uint32_t reg) {
    if constexpr (EA == DN) return D(reg) & MASK<S>;
    if constexpr (EA == AN) return A(reg) & MASK<S>;
    if constexpr (EA == IMM) {
        // A long immediate takes two extension words. A byte immediate still takes a whole word,
        // of which the low byte is used.
        if constexpr (S == 4) return fetch32();
        return fetch16() & MASK<S>;
    }
    if constexpr (EA == PCDI || EA == PCIX) return fetch_mem<S>(ea_address<EA, S>(reg));
    if constexpr (EA >= AI && EA <= AL) return read_mem<S>(ea_address<EA, S>(reg));
    return 0;
}

// Byte and word writes keep the upper bits of Dn: writing byte 0x12 over 0xAABBCCDD gives
// 0xAABBCC12. Writes to An don't go through here, because they change all 32 bits.
template <int S>
inline void set_d(uint32_t reg, uint32_t v) {
    if constexpr (S == 4)
        D(reg) = v;
    else
        D(reg) = (D(reg) & ~MASK<S>) | (v & MASK<S>);
}

// An operand that is read and written back (the address is computed once).
template <int EA, int S>
struct Rmw {
    uint32_t reg;
    // Filled in by read() for memory operands and reused by write(), so read() must come first.
    // Working the address out again would step (An)+ or -(An) twice and swallow a second extension
    // word. For Dn it stays unused.
    uint32_t addr;
    uint32_t read() {
        if constexpr (EA == DN) return D(reg) & MASK<S>;
        addr = ea_address<EA, S>(reg);
        return read_mem<S>(addr);
    }
    void write(uint32_t v) {
        if constexpr (EA == DN)
            set_d<S>(reg, v);
        else
            write_mem<S>(addr, v);
    }
};

// Flag helpers. The operands of a byte or word operation are moved to the top
// of 32 bits so that the host's own carry and overflow tests apply.
#define ALWAYS_INLINE inline __attribute__((always_inline))

// Distance that brings the operand's sign bit to bit 31: 24 for a byte, 16 for a word, 0 for a
// long.
template <int S>
constexpr int SHIFT_UP = 32 - 8 * S;

// N and Z of a result of size S; V and C cleared.
template <int S>
ALWAYS_INLINE void logic_flags(uint32_t res) {
    // Flags are kept as raw values: N is bit 31 of flag_n, and Z is set when flag_z is zero. One
    // shifted result therefore serves both, and the shift discards bits above the operand size, so
    // callers may pass an unmasked value.
    m68k.flag_n = m68k.flag_z = res << SHIFT_UP<S>;
    m68k.flag_v = 0;
    m68k.flag_c = 0;
}
ALWAYS_INLINE void top_flags(uint32_t top, bool v, bool c) {
    m68k.flag_n = m68k.flag_z = top;
    m68k.flag_v = v;
    m68k.flag_c = c;
}

// Computes d + s at the top of the word. Byte 0x7F + 0x01 becomes 0x7F000000 + 0x01000000 =
// 0x80000000: signed overflow, no carry, result 0x80. Byte 0xFF + 0x01 wraps to 0, which sets C, X
// and Z.
template <int S>
ALWAYS_INLINE uint32_t add_op(uint32_t s, uint32_t d) {
    uint32_t hs = s << SHIFT_UP<S>, hd = d << SHIFT_UP<S>, hr;
    int32_t sr;
    bool c = __builtin_add_overflow(hd, hs, &hr);
    bool v = __builtin_add_overflow(static_cast<int32_t>(hd), static_cast<int32_t>(hs), &sr);
    top_flags(hr, v, c);
    // X is stored as a bit in position 1 without a branch. The shift has to agree with X_SET,
    // through which x_bit() and extended_flags() handle the same field.
    m68k.x_flag = static_cast<uint8_t>(c << 1);
    return hr >> SHIFT_UP<S>;
}
// Computes d - s, so the destination is the second argument; NEG passes 0 there. C and X take the
// borrow: byte 0x00 - 0x01 gives 0xFF with C and X set and V clear.
template <int S>
ALWAYS_INLINE uint32_t sub_op(uint32_t s, uint32_t d) {
    uint32_t hs = s << SHIFT_UP<S>, hd = d << SHIFT_UP<S>, hr;
    int32_t sr;
    bool c = __builtin_sub_overflow(hd, hs, &hr);
    bool v = __builtin_sub_overflow(static_cast<int32_t>(hd), static_cast<int32_t>(hs), &sr);
    top_flags(hr, v, c);
    m68k.x_flag = static_cast<uint8_t>(c << 1);
    return hr >> SHIFT_UP<S>;
}
// The subtraction of sub_op() without its result and without touching X. Compares must preserve X,
// which may still be carrying between the steps of a multi-word ADDX or SUBX.
template <int S>
ALWAYS_INLINE void cmp_op(uint32_t s, uint32_t d) {
    uint32_t hs = s << SHIFT_UP<S>, hd = d << SHIFT_UP<S>, hr;
    int32_t sr;
    bool c = __builtin_sub_overflow(hd, hs, &hr);
    bool v = __builtin_sub_overflow(static_cast<int32_t>(hd), static_cast<int32_t>(hs), &sr);
    top_flags(hr, v, c);
}
// With the extend bit: Z is only ever cleared (by a nonzero result).
template <int S>
inline void extended_flags(uint32_t res, uint32_t c, uint32_t v) {
    m68k.flag_n = res << SHIFT_UP<S>;
    // Since zero in flag_z means Z is set, ORing in a nonzero result clears Z and a zero result
    // leaves it alone. After a chain of ADDX steps Z thus tells whether the whole multi-word
    // number is zero, provided Z was set before the first step.
    m68k.flag_z |= res & MASK<S>;
    m68k.flag_v = v != 0;
    m68k.flag_c = c != 0;
    m68k.x_flag = c ? X_SET : 0;
}
template <int S>
inline uint32_t addx_op(uint32_t s, uint32_t d, uint32_t x) {
    // With three inputs the carry is derived from the sign bits: it occurs when both operands have
    // the bit, or when one has it and the result doesn't. Byte 0xFF + 0x00 + X=1 gives 0x00 with a
    // carry. Overflow means the result's sign differs from that of both operands.
    uint32_t res = (d + s + x) & MASK<S>;
    extended_flags<S>(res, ((s & d) | ((s | d) & ~res)) & MSB<S>, (s ^ res) & (d ^ res) & MSB<S>);
    return res;
}
template <int S>
inline uint32_t subx_op(uint32_t s, uint32_t d, uint32_t x) {
    // The borrow is likewise rebuilt from sign bits, so that one caused by X alone is seen: byte 0
    // - 0 - 1 gives 0xFF, and the res & ~d term sets C. Overflow needs operands of different sign
    // and a result whose sign differs from d.
    uint32_t res = (d - s - x) & MASK<S>;
    extended_flags<S>(res, ((s & ~d) | (res & ~d) | (s & res)) & MSB<S>,
                      (s ^ d) & (res ^ d) & MSB<S>);
    return res;
}
inline uint32_t x_bit() {
    // Normalises the stored X to 0 or 1 for use as an arithmetic operand.
    return (m68k.x_flag & X_SET) ? 1 : 0;
}

template <int CC>
ALWAYS_INLINE bool cond() {
    // Turns the raw flag values into booleans. CC is the four-bit condition field of Bcc, DBcc and
    // Scc, known at compile time, so the switch folds to a single test. Cases 2 and 3 are the
    // unsigned higher and lower-or-same tests; 12 to 15 are the signed ones, where n != v means
    // less than.
    bool n = static_cast<int32_t>(m68k.flag_n) < 0;
    bool z = m68k.flag_z == 0;
    bool v = m68k.flag_v, c = m68k.flag_c;
    switch (CC) {
        case 0:
            return true;
        case 1:
            return false;
        case 2:
            return !c && !z;
        case 3:
            return c || z;
        case 4:
            return !c;
        case 5:
            return c;
        case 6:
            return !z;
        case 7:
            return z;
        case 8:
            return !v;
        case 9:
            return v;
        case 10:
            return !n;
        case 11:
            return n;
        case 12:
            return n == v;
        case 13:
            return n != v;
        case 14:
            return !z && (n == v);
        default:
            return z || (n != v);
    }
}

// On entry the PC is already past the opcode word. Stepping it back makes the exception stack the
// address of the illegal word itself, not that of the next instruction. Undefined encodings land
// here too, through build_opcode_table().
int32_t op_illegal(uint32_t) {
    m68k.pc -= 2;
    return take_exception(4, pc_address(), 34);
}
int32_t op_line_a(uint32_t) {
    m68k.pc -= 2;
    return take_exception(10, pc_address(), 4);
}
int32_t op_line_f(uint32_t op) {
    // Ends the run at once; the word costs nothing and m68000_run dispatches it.
    m68k.exit_opcode = op;
    return park_run();
}
// Bit 5 of the SR's high byte is the S bit, bit 13 of the full register.
inline bool supervisor() {
    return m68k.sr_high & 0x20;
}
// Backs up over just the opcode word, so callers must test supervisor() before they fetch an
// extension word or change state. The stacked address is then that of the privileged instruction.
int32_t privilege_violation() {
    m68k.pc -= 2;
    return take_exception(8, pc_address(), 34);
}

// ---------------------------------------------------------------- MOVE
template <int S, int SRC, int DST>
int32_t op_move(uint32_t op) {
    // The source is read completely before the destination address is formed. Its extension words
    // come first in the stream, and a source (An)+ must have stepped An before the destination
    // uses the same register.
    uint32_t v = read_ea<SRC, S>(op & 7);
    uint32_t dreg = (op >> 9) & 7;
    if constexpr (DST == AN) {
        // MOVEA: the value is sign-extended to all 32 bits and the flags are left alone.
        A(dreg) = static_cast<uint32_t>(sext<S>(v));
    } else {
        logic_flags<S>(v);
        if constexpr (DST == DN)
            set_d<S>(dreg, v);
        else
            write_mem<S>(ea_address<DST, S>(dreg), v);
    }
    // Times add up from the parts: MOVE.L (A0)+,d16(A1) is 4 + (4 + 4) + (8 + 4) = 24.
    return 4 + ea_time<SRC, S>() + move_dst_time<DST, S>();
}

// The low byte of the opcode is the operand, sign-extended to the full register: 0xFF loads
// 0xFFFFFFFF and sets N.
int32_t op_moveq(uint32_t op) {
    uint32_t v = static_cast<uint32_t>(sext8(op));
    D((op >> 9) & 7) = v;
    logic_flags<4>(v);
    return 4;
}

// ---------------------------------------------------------------- ALU
enum Alu : int { ADD, SUB, AND, OR, EOR, CMP };

template <int OP, int S>
inline uint32_t alu(uint32_t s, uint32_t d) {
    // Takes the source first and the destination second, sets the flags and returns the value to
    // store. X changes for ADD and SUB alone.
    if constexpr (OP == ADD) return add_op<S>(s, d);
    if constexpr (OP == SUB) return sub_op<S>(s, d);
    if constexpr (OP == AND) {
        logic_flags<S>(s & d);
        return s & d;
    }
    if constexpr (OP == OR) {
        logic_flags<S>(s | d);
        return s | d;
    }
    if constexpr (OP == EOR) {
        logic_flags<S>(s ^ d);
        return (s ^ d) & MASK<S>;
    }
    // CMP is the remaining case. It returns d unchanged, so a caller that stored the result would
    // do no harm beyond an extra write.
    cmp_op<S>(s, d);
    return d;
}

// <ea>,Dn
template <int OP, int S, int EA>
int32_t op_ea_dn(uint32_t op) {
    // The source is read before Dn, so an address mode that indexes with the same Dn sees its old
    // value.
    uint32_t s = read_ea<EA, S>(op & 7);
    uint32_t reg = (op >> 9) & 7;
    uint32_t r = alu<OP, S>(s, D(reg) & MASK<S>);
    if constexpr (OP != CMP) set_d<S>(reg, r);
    // Long operations take 6 plus the operand time, and 2 more when the source is a register or an
    // immediate, CMP excepted. ADD.L D0,D1 is 8, ADD.L (A0),D1 is 6 + 8 = 14 and CMP.L D0,D1 is 6.
    if constexpr (S == 4)
        return 6 + ea_time<EA, S>() + ((OP != CMP && (EA <= AN || EA == IMM)) ? 2 : 0);
    else
        return 4 + ea_time<EA, S>();
}

// Dn,<ea> (memory, or Dn for EOR)
template <int OP, int S, int EA>
int32_t op_dn_ea(uint32_t op) {
    // The Rmw holds the address between the read and the write, so (An)+ and -(An) move An once.
    Rmw<EA, S> m{op & 7, 0};
    uint32_t d = m.read();
    m.write(alu<OP, S>(D((op >> 9) & 7) & MASK<S>, d));
    if constexpr (EA == DN)
        return S == 4 ? 8 : 4;
    else
        return (S == 4 ? 12 : 8) + ea_time<EA, S>();
}

// #imm,<ea>
template <int OP, int S, int EA>
int32_t op_imm(uint32_t op) {
    // The immediate precedes the destination's own extension words in the instruction stream, so
    // it has to be fetched before m.read() forms the address.
    uint32_t s = S == 4 ? fetch32() : (fetch16() & MASK<S>);
    Rmw<EA, S> m{op & 7, 0};
    uint32_t d = m.read();
    uint32_t r = alu<OP, S>(s, d);
    // CMPI leaves its operand alone; a write-back would be a visible bus access on memory-mapped
    // hardware.
    if constexpr (OP != CMP) m.write(r);
    if constexpr (EA == DN) {
        if constexpr (OP == CMP)
            return S == 4 ? 14 : 8;
        else
            return S == 4 ? 16 : 8;
    } else {
        if constexpr (OP == CMP)
            return (S == 4 ? 12 : 8) + ea_time<EA, S>();
        else
            return (S == 4 ? 20 : 12) + ea_time<EA, S>();
    }
}

// ADDA, SUBA, CMPA
template <int OP, int S, int EA>
int32_t op_addr(uint32_t op) {
    // A word source is sign-extended and the operation then covers all 32 bits of An. ADDA and
    // SUBA leave the flags alone; CMPA sets them from a long comparison even for a word source.
    uint32_t s = static_cast<uint32_t>(sext<S>(read_ea<EA, S>(op & 7)));
    // An is used after the source has been read, so ADDA.L (A0)+,A0 adds to the already
    // incremented A0.
    uint32_t& a = A((op >> 9) & 7);
    if constexpr (OP == ADD) a += s;
    if constexpr (OP == SUB) a -= s;
    if constexpr (OP == CMP) {
        cmp_op<4>(s, a);
        return 6 + ea_time<EA, S>();
    } else if constexpr (S == 2) {
        return 8 + ea_time<EA, S>();
    } else {
        return 6 + ea_time<EA, S>() + ((EA <= AN || EA == IMM) ? 2 : 0);
    }
}

// ADDQ and SUBQ. The three-bit field encodes 1-8, with 0 standing for 8. On an address register
// the whole 32 bits change whatever the operand size, and the flags are untouched.
template <int OP, int S, int EA>
int32_t op_quick(uint32_t op) {
    uint32_t q = (op >> 9) & 7;
    if (q == 0) q = 8;
    if constexpr (EA == AN) {
        uint32_t& a = A(op & 7);
        a = OP == ADD ? a + q : a - q;
        return 8;
    } else {
        Rmw<EA, S> m{op & 7, 0};
        uint32_t d = m.read();
        m.write(OP == ADD ? add_op<S>(q, d) : sub_op<S>(q, d));
        if constexpr (EA == DN)
            return S == 4 ? 8 : 4;
        else
            return (S == 4 ? 12 : 8) + ea_time<EA, S>();
    }
}

// ADDX, SUBX
template <int OP, int S, bool MEM>
int32_t op_addx(uint32_t op) {
    uint32_t rx = (op >> 9) & 7, ry = op & 7;
    if constexpr (MEM) {
        // The source register is stepped and read before the destination register is stepped. With
        // the same register in both places, ADDX.L -(A0),-(A0) reads from A0-4, then from A0-8,
        // and stores the result at A0-8.
        A(ry) -= step_of<S>(ry);
        uint32_t s = read_mem<S>(A(ry));
        A(rx) -= step_of<S>(rx);
        uint32_t d = read_mem<S>(A(rx));
        uint32_t r = OP == ADD ? addx_op<S>(s, d, x_bit()) : subx_op<S>(s, d, x_bit());
        // A(rx) still holds the address the destination operand was read from, so the result goes
        // back to the same place.
        write_mem<S>(A(rx), r);
        return S == 4 ? 30 : 18;
    } else {
        uint32_t s = D(ry) & MASK<S>, d = D(rx) & MASK<S>;
        uint32_t r = OP == ADD ? addx_op<S>(s, d, x_bit()) : subx_op<S>(s, d, x_bit());
        set_d<S>(rx, r);
        return S == 4 ? 8 : 4;
    }
}

// CMPM (Ay)+,(Ax)+. Ay is stepped before Ax is used, so naming the same register twice compares
// two consecutive items.
template <int S>
int32_t op_cmpm(uint32_t op) {
    uint32_t rx = (op >> 9) & 7, ry = op & 7;
    uint32_t s = read_mem<S>(A(ry));
    A(ry) += step_of<S>(ry);
    uint32_t d = read_mem<S>(A(rx));
    A(rx) += step_of<S>(rx);
    cmp_op<S>(s, d);
    return S == 4 ? 20 : 12;
}

// ---------------------------------------------------------------- BCD
inline uint32_t bcd_add(uint32_t s, uint32_t d) {
    // Adds in binary and then corrects each decimal digit. 0x19 + 0x28 is 0x41 raw; the low digits
    // sum to 17, so 6 is added and the result is 0x47.
    uint32_t x = x_bit();
    uint32_t unadj = d + s + x;
    uint32_t res = unadj;
    if (((d & 0x0F) + (s & 0x0F) + x) > 9) res += 6;
    // The decimal carry is judged on the uncorrected sum.
    bool c = unadj > 0x99;
    // The high-digit correction. 0x95 + 0x07 is 0x9C raw, above 0x99, so a carry is due: 0x9C +
    // 0x06 + 0x60 = 0x102, stored as 0x02 with C and X set.
    if (c) res += 0x60;
    // V is set when the decimal correction turns bit 7 on. 0x41 + 0x39 is 0x7A raw and 0x80
    // corrected, so V is set. Z follows the extended rule: a nonzero byte clears it and a zero
    // byte keeps it.
    extended_flags<1>(res & 0xFF, c, ~unadj & res & 0x80);
    return res & 0xFF;
}
// Computes d - s - X in binary, then corrects. 0x42 - 0x17 is 0x2B raw; the low digit borrowed, so
// subtracting 6 gives 0x25. 0x10 - 0x20 borrows out of the byte, and subtracting 0x60 leaves 0x90
// with C and X set.
inline uint32_t bcd_sub(uint32_t s, uint32_t d) {
    uint32_t x = x_bit();
    uint32_t unadj = d - s - x;
    uint32_t res = unadj;
    // The unsigned difference of two digits wraps when it borrows, which shows up as a set bit 4.
    if (((d & 0x0F) - (s & 0x0F) - x) & 0x10) res -= 6;
    // A borrow out of either the raw difference or the low-digit correction.
    bool c = ((unadj | res) & 0x100) != 0;
    // Depends on the raw difference alone. With the non-decimal digit in 0x10 - 0x0B the raw value
    // is 0x05 and the 6 takes it below zero: C is set, yet 0x60 is not subtracted.
    if (unadj & 0x100) res -= 0x60;
    // V here marks a bit 7 that the correction turned off.
    extended_flags<1>(res & 0xFF, c, unadj & ~res & 0x80);
    return res & 0xFF;
}

template <bool SUBTRACT, bool MEM>
int32_t op_bcd(uint32_t op) {
    uint32_t rx = (op >> 9) & 7, ry = op & 7;
    if constexpr (MEM) {
        // Source first, then destination, as in op_addx(); step_of<1> makes A7 move by 2.
        A(ry) -= step_of<1>(ry);
        uint32_t s = read_mem<1>(A(ry));
        A(rx) -= step_of<1>(rx);
        uint32_t d = read_mem<1>(A(rx));
        write_mem<1>(A(rx), SUBTRACT ? bcd_sub(s, d) : bcd_add(s, d));
        return 18;
    } else {
        uint32_t s = D(ry) & 0xFF, d = D(rx) & 0xFF;
        set_d<1>(rx, SUBTRACT ? bcd_sub(s, d) : bcd_add(s, d));
        return 6;
    }
}

template <int EA>
int32_t op_nbcd(uint32_t op) {
    Rmw<EA, 1> m{op & 7, 0};
    uint32_t d = m.read();
    // Decimal negate: 0 - operand - X. With X clear, 0x01 becomes 0x99 with a borrow, which is the
    // ten's complement.
    m.write(bcd_sub(d, 0));
    return EA == DN ? 6 : 8 + ea_time<EA, 1>();
}

// ---------------------------------------------------------------- single operand
enum Unary : int { NEGX, CLR, NEG, NOT };

template <int OP, int S, int EA>
int32_t op_unary(uint32_t op) {
    Rmw<EA, S> m{op & 7, 0};
    // CLR also goes through the read. This forms the address that write() needs, and the 68000 too
    // reads the operand of CLR before writing it.
    uint32_t d = m.read();
    uint32_t r;
    if constexpr (OP == NEGX) {
        // NEGX and NEG are subtractions from zero. NEG therefore sets C and X for a nonzero
        // operand, and V just for the most negative value, such as byte 0x80.
        r = subx_op<S>(d, 0, x_bit());
    } else if constexpr (OP == CLR) {
        r = 0;
        logic_flags<S>(0);
    } else if constexpr (OP == NEG) {
        r = sub_op<S>(d, 0);
    } else {
        r = ~d & MASK<S>;
        logic_flags<S>(r);
    }
    m.write(r);
    if constexpr (EA == DN)
        return S == 4 ? 6 : 4;
    else
        return (S == 4 ? 12 : 8) + ea_time<EA, S>();
}

template <int S, int EA>
int32_t op_tst(uint32_t op) {
    logic_flags<S>(read_ea<EA, S>(op & 7));
    return 4 + ea_time<EA, S>();
}

// The flags describe the byte as it was before bit 7 is set, which lets a program see whether it
// was the one to claim the lock.
template <int EA>
int32_t op_tas(uint32_t op) {
    Rmw<EA, 1> m{op & 7, 0};
    uint32_t d = m.read();
    logic_flags<1>(d);
    m.write(d | 0x80);
    return EA == DN ? 4 : 10 + ea_time<EA, 1>();
}

// Stores 0xFF or 0x00 according to the condition and leaves the flags alone. On Dn just the low
// byte changes, and a true condition takes 2 cycles more.
template <int CC, int EA>
int32_t op_scc(uint32_t op) {
    bool t = cond<CC>();
    if constexpr (EA == DN) {
        set_d<1>(op & 7, t ? 0xFF : 0);
        return t ? 6 : 4;
    } else {
        write_mem<1>(ea_address<EA, 1>(op & 7), t ? 0xFF : 0);
        return 8 + ea_time<EA, 1>();
    }
}

int32_t op_swap(uint32_t op) {
    uint32_t& d = D(op & 7);
    d = (d >> 16) | (d << 16);
    logic_flags<4>(d);
    return 4;
}
// Sign-extends byte to word and keeps the upper half of Dn. The flags come from the low word, as
// logic_flags<2> shifts the upper half out.
int32_t op_ext_w(uint32_t op) {
    set_d<2>(op & 7, static_cast<uint32_t>(sext8(D(op & 7))));
    logic_flags<2>(D(op & 7));
    return 4;
}
// Sign-extends word to long, so the old upper half is lost and the flags cover all 32 bits.
int32_t op_ext_l(uint32_t op) {
    D(op & 7) = static_cast<uint32_t>(sext16(D(op & 7)));
    logic_flags<4>(D(op & 7));
    return 4;
}
int32_t op_exg_dd(uint32_t op) {
    std::swap(D((op >> 9) & 7), D(op & 7));
    return 6;
}
int32_t op_exg_aa(uint32_t op) {
    std::swap(A((op >> 9) & 7), A(op & 7));
    return 6;
}
// The mixed exchange: bits 11-9 name the data register and bits 2-0 the address register. None of
// the EXG forms changes the flags.
int32_t op_exg_da(uint32_t op) {
    std::swap(D((op >> 9) & 7), A(op & 7));
    return 6;
}

// ---------------------------------------------------------------- multiply, divide
template <bool SIGNED, int EA>
int32_t op_mul(uint32_t op) {
    uint32_t s = read_ea<EA, 2>(op & 7);
    uint32_t& d = D((op >> 9) & 7);
    uint32_t r;
    // Neither product can overflow 32 bits: the signed extreme is -32768 * -32768 = 0x40000000 and
    // the unsigned one 0xFFFF * 0xFFFF = 0xFFFE0001. That is why V and C end up clear.
    if constexpr (SIGNED)
        r = static_cast<uint32_t>(sext16(s) * sext16(d));
    else
        r = (s & 0xFFFF) * (d & 0xFFFF);
    d = r;
    logic_flags<4>(r);
    // A fixed time, whatever the operands.
    return 54 + ea_time<EA, 2>();
}

template <bool SIGNED, int EA>
int32_t op_div(uint32_t op) {
    uint32_t s = read_ea<EA, 2>(op & 7);
    uint32_t& d = D((op >> 9) & 7);
    // Tested after the operand is read, so the extension words are consumed and the stacked PC is
    // that of the next instruction. Dn is unchanged, V and C are cleared and N and Z keep their
    // values. The test also protects the host from dividing by zero.
    if (s == 0) {
        m68k.flag_v = 0;
        m68k.flag_c = 0;
        return take_exception(5, pc_address(), 38 + ea_time<EA, 2>());
    }
    if constexpr (SIGNED) {
        // Done in 64 bits because 0x80000000 / -1 would overflow a 32-bit host division. Here it
        // yields 2147483648, which fails the range check below.
        int64_t dividend = static_cast<int32_t>(d);
        int64_t divisor = sext16(s);
        int64_t q = dividend / divisor;
        int64_t rem = dividend % divisor;
        if (q < -32768 || q > 32767) {
            // The quotient doesn't fit in 16 bits: Dn keeps the dividend, V and N are set, and Z
            // and C are cleared.
            top_flags(0x80000000u, true, false);
        } else {
            // Remainder in the upper word, quotient in the lower. C++ truncates towards zero and
            // gives the remainder the dividend's sign: -7 / 2 stores remainder -1 and quotient -3
            // as 0xFFFFFFFD.
            d = (static_cast<uint32_t>(rem) << 16) | (static_cast<uint32_t>(q) & 0xFFFF);
            logic_flags<2>(static_cast<uint32_t>(q));
        }
        return 158 + ea_time<EA, 2>();
    } else {
        uint32_t q = d / s;
        uint32_t rem = d % s;
        if (q > 0xFFFF) {
            top_flags(0x80000000u, true, false);
        } else {
            // Same layout unsigned: 100000 / 7 gives quotient 14285 (0x37CD) and remainder 5,
            // stored as 0x000537CD. The range check above guarantees that q can't spill into the
            // remainder.
            d = (rem << 16) | q;
            logic_flags<2>(q);
        }
        return 140 + ea_time<EA, 2>();
    }
}

// ---------------------------------------------------------------- CHK
template <int EA>
int32_t op_chk(uint32_t op) {
    // Both the bound and the low word of Dn are signed. The bound is read first, so a trap stacks
    // the address after the operand's extension words.
    int32_t bound = sext16(read_ea<EA, 2>(op & 7));
    int32_t v = sext16(D((op >> 9) & 7));
    m68k.flag_n = v < 0 ? 0x80000000u : 0;
    // flag_z is zero when Z is set, so a zero value in Dn sets Z.
    m68k.flag_z = v != 0;
    m68k.flag_v = 0;
    m68k.flag_c = 0;
    // The upper-bound test is the sign of the 16-bit difference, so it is
    // also taken (and is shorter) when that difference overflows.
    if (v > bound || ((bound - v) & 0x8000)) {
        return take_exception(6, pc_address(), 38 + ea_time<EA, 2>());
    } else if (v < 0) {
        return take_exception(6, pc_address(), 40 + ea_time<EA, 2>());
    } else {
        return 10 + ea_time<EA, 2>();
    }
}

// ---------------------------------------------------------------- shifts and rotates
enum Shift : int { AS, LS, ROX, RO };

template <int S>
constexpr uint32_t BITS = S * 8;

// Shifts value (masked to the size) by count and sets the flags; returns the result.
template <int KIND, bool LEFT, int S>
inline uint32_t shift(uint32_t v, uint32_t n) {
    // Counts run from 0 to 63, beyond the operand width and beyond what a 32-bit host shift
    // allows, so the paths below treat large counts separately. v may carry unrelated upper
    // register bits, which the masking removes.
    constexpr uint32_t bits = BITS<S>;
    v &= MASK<S>;
    uint32_t res = v;
    uint8_t c = 0, vf = 0;
    if constexpr (KIND == AS || KIND == LS) {
        // A zero count clears C, sets N and Z from the value and leaves X as it was, hence the
        // return before x_flag is written.
        if (n == 0) {
            logic_flags<S>(v);
            return v;
        }
        if constexpr (LEFT) {
            if (n <= bits) {
                // C is the last bit pushed out. Byte 0x81 shifted left by 1 gives C = bit 7 = 1
                // and result 0x02.
                c = (v >> (bits - n)) & 1;
                // A count equal to the width is split off because shifting a 32-bit value by 32 is
                // undefined in C++. C still comes from bit 0 in that case.
                res = n == bits ? 0 : (v << n) & MASK<S>;
            } else {
                c = 0;
                res = 0;
            }
            if constexpr (KIND == AS) {
                // V is set when the sign bit changes at any time during the shift.
                if (n >= bits) {
                    // Once zeros have replaced the whole value, a nonzero operand must have
                    // changed the sign bit at some point: a set sign bit was cleared, or a lower
                    // set bit passed through it.
                    vf = v != 0;
                } else {
                    // Covers the top n + 1 bits, the ones that occupy the sign position during the
                    // shift. V is set unless they are all equal. For a byte shifted by 2 the mask
                    // is 0xE0; 0x40 has mixed bits there, so V is set, while 0xE0 leaves it clear.
                    uint32_t top = (MASK<S> << (bits - 1 - n)) & MASK<S>;
                    vf = (v & top) != 0 && (v & top) != top;
                }
            }
        } else {
            if constexpr (KIND == AS) {
                // The value is widened to a signed 64-bit number, so counts up to 63 are valid
                // host shifts and fill with the sign. Beyond the operand width both the result
                // bits and C equal the sign bit.
                int64_t sv = sext<S>(v);
                uint32_t k = n > 63 ? 63 : n;
                c = n <= bits ? (sv >> (n - 1)) & 1 : (v & MSB<S>) ? 1 : 0;
                res = static_cast<uint32_t>(sv >> k) & MASK<S>;
            } else {
                // At a count equal to the width C is the old top bit; past it nothing but zeros
                // have been shifted out, so C is 0.
                c = n <= bits ? (v >> (n - 1)) & 1 : 0;
                res = n >= bits ? 0 : v >> n;
            }
        }
        // AS and LS copy the last bit out to X as well. The plain rotates leave X alone.
        m68k.x_flag = c ? X_SET : 0;
    } else if constexpr (KIND == RO) {
        if (n == 0) {
            logic_flags<S>(v);
            return v;
        }
        // n is nonzero here, but it may be a multiple of the width. The value is then unchanged
        // while C is still taken from the end bit, so ROL.B by 8 copies bit 0 into C. The k test
        // avoids a host shift by the full width.
        uint32_t k = n % bits;
        if constexpr (LEFT) {
            res = k ? ((v << k) | (v >> (bits - k))) & MASK<S> : v;
            c = res & 1;
        } else {
            res = k ? ((v >> k) | (v << (bits - k))) & MASK<S> : v;
            c = (res & MSB<S>) ? 1 : 0;
        }
    } else {
        uint32_t x = x_bit();
        // X takes part as an extra bit, so the rotation repeats after bits + 1 steps: 9 for a
        // byte, 33 for a long.
        uint32_t k = n % (bits + 1);
        for (uint32_t i = 0; i < k; ++i) {
            if constexpr (LEFT) {
                uint32_t out = (res & MSB<S>) ? 1 : 0;
                res = ((res << 1) | x) & MASK<S>;
                x = out;
            } else {
                uint32_t out = res & 1;
                res = (res >> 1) | (x ? MSB<S> : 0);
                x = out;
            }
        }
        // With k = 0 the loop is skipped and x still holds the old X. C then becomes a copy of X,
        // unlike the zero count of the other shifts, which clears C.
        c = static_cast<uint8_t>(x);
        m68k.x_flag = x ? X_SET : 0;
    }
    top_flags(res << SHIFT_UP<S>, vf != 0, c != 0);
    return res;
}

template <int KIND, bool LEFT, int S, bool REGCOUNT>
int32_t op_shift_reg(uint32_t op) {
    uint32_t n = (op >> 9) & 7;
    // A register count is taken modulo 64, while an immediate field of 0 means 8. The count is
    // read before Dn is written, so a register may shift itself.
    if constexpr (REGCOUNT)
        n = D(n) & 63;
    else if (n == 0)
        n = 8;
    uint32_t reg = op & 7;
    set_d<S>(reg, shift<KIND, LEFT, S>(D(reg), n));
    // Time grows by 2 for each position of the requested count, not of the reduced one: a rotate
    // by 40 costs as much as a shift by 40.
    return (S == 4 ? 8 : 6) + 2 * static_cast<int32_t>(n);
}

// Memory shifts work on a word and move it by one position.
template <int KIND, bool LEFT, int EA>
int32_t op_shift_mem(uint32_t op) {
    Rmw<EA, 2> m{op & 7, 0};
    uint32_t d = m.read();
    m.write(shift<KIND, LEFT, 2>(d, 1));
    return 8 + ea_time<EA, 2>();
}

// ---------------------------------------------------------------- bit operations
enum BitOp : int { BTST, BCHG, BCLR, BSET };

template <int OP, bool IMMEDIATE, int EA>
int32_t op_bit(uint32_t op) {
    // An immediate bit number is its own extension word and comes before those of the operand's
    // address, so it is fetched first.
    uint32_t n = IMMEDIATE ? fetch16() : D((op >> 9) & 7);
    if constexpr (EA == DN) {
        n &= 31;
        uint32_t& d = D(op & 7);
        uint32_t bit = 1u << n;
        // Z is set when the tested bit was 0, so the raw masked value can be stored. It is taken
        // before the bit changes, and the other flags are left alone.
        m68k.flag_z = d & bit;
        int32_t base = IMMEDIATE ? 4 : 0;
        if constexpr (OP == BTST) {
            return 6 + base;
        } else {
            if constexpr (OP == BCHG) d ^= bit;
            if constexpr (OP == BCLR) d &= ~bit;
            if constexpr (OP == BSET) d |= bit;
            // Changing a bit in the upper half of the register, number 16 or above, costs 2 more.
            return (OP == BCLR ? 8 : 6) + (n >= 16 ? 2 : 0) + base;
        }
    } else {
        // Memory operands are bytes, so the bit number wraps at 8 instead of 32: bit 10 tests bit
        // 2.
        n &= 7;
        uint32_t bit = 1u << n;
        if constexpr (OP == BTST) {
            // BTST doesn't write, so it may use PC-relative and immediate operands. read_ea()
            // covers those; Rmw covers Dn and data-space memory.
            uint32_t d = read_ea<EA, 1>(op & 7);
            m68k.flag_z = d & bit;
            return (IMMEDIATE ? 8 : 4) + ea_time<EA, 1>() + (EA == IMM ? 2 : 0);
        } else {
            Rmw<EA, 1> m{op & 7, 0};
            uint32_t d = m.read();
            m68k.flag_z = d & bit;
            if constexpr (OP == BCHG) d ^= bit;
            if constexpr (OP == BCLR) d &= ~bit;
            if constexpr (OP == BSET) d |= bit;
            m.write(d);
            return (IMMEDIATE ? 12 : 8) + ea_time<EA, 1>();
        }
    }
}

// Transfers a word or a long one byte at a time through alternate addresses, as for an 8-bit
// device wired to half of the bus. OPMODE 4 and 5 load a word or a long, 6 and 7 store them; the
// most significant byte has the lowest address. Flags are unaffected.
template <int OPMODE>
int32_t op_movep(uint32_t op) {
    uint32_t a = A(op & 7) + static_cast<uint32_t>(sext16(fetch16()));
    uint32_t& d = D((op >> 9) & 7);
    if constexpr (OPMODE == 4) {
        uint32_t v = (m68k.read8(a) & 0xFF) << 8 | (m68k.read8(a + 2) & 0xFF);
        // The word form keeps the upper half of Dn.
        d = (d & 0xFFFF0000) | v;
        return 16;
    } else if constexpr (OPMODE == 5) {
        d = (m68k.read8(a) & 0xFF) << 24 | (m68k.read8(a + 2) & 0xFF) << 16 |
            (m68k.read8(a + 4) & 0xFF) << 8 | (m68k.read8(a + 6) & 0xFF);
        return 24;
    } else if constexpr (OPMODE == 6) {
        m68k.write8(a, (d >> 8) & 0xFF);
        m68k.write8(a + 2, d & 0xFF);
        return 16;
    } else {
        m68k.write8(a, d >> 24);
        m68k.write8(a + 2, (d >> 16) & 0xFF);
        m68k.write8(a + 4, (d >> 8) & 0xFF);
        m68k.write8(a + 6, d & 0xFF);
        return 24;
    }
}

// ---------------------------------------------------------------- program flow
// The Bcc handlers share one out-of-line branch, which they jump to: inlined
// into them (as the hot copies would) it costs more than the jump.
[[gnu::noinline]] int32_t bcc_taken(int32_t disp) {
    // The displacement counts from the current PC, which is just past the opcode word. The callers
    // peek at a word displacement instead of fetching it so that this base holds.
    return branch(disp, 10);
}

// A zero displacement byte means that a word displacement follows. The taken path leaves that word
// unfetched; the other one has to step over it, or it would be run as an instruction.
template <int CC>
int32_t op_bcc(uint32_t op) {
    uint32_t disp8 = op & 0xFF;
    if (cond<CC>()) {
        if (disp8) return bcc_taken(sext8(disp8));
        return bcc_taken(sext16(peek16()));
    } else {
        if (disp8) {
            return 8;
        } else {
            m68k.pc += 2;
            return 12;
        }
    }
}
int32_t op_bra(uint32_t op) {
    uint32_t disp8 = op & 0xFF;
    if (disp8) return branch(sext8(disp8), 10);
    return branch(sext16(peek16()), 10);
}
int32_t op_bsr(uint32_t op) {
    uint32_t disp8 = op & 0xFF;
    int32_t disp;
    if (disp8) {
        disp = sext8(disp8);
    } else {
        // The fetch moves the PC to the return address that gets pushed, but displacements count
        // from the extension word, hence the -2. For BSR.W at 0x1000 with displacement 0x10 the PC
        // is 0x1004, and 0x1004 + 0x0E = 0x1012 = 0x1002 + 0x10.
        disp = sext16(fetch16()) - 2;
    }
    push32(stacked_pc(pc_address()));
    return branch(disp, 18);
}
template <int CC>
int32_t op_dbcc(uint32_t op) {
    // A true condition ends the loop without touching the counter; the displacement word is
    // skipped.
    if (cond<CC>()) {
        m68k.pc += 2;
        return 12;
    }
    // Only the low word counts; it is stored as a half-word (the host is
    // little-endian), which keeps the taken path short.
    uint32_t& d = D(op & 7);
    const uint16_t count = static_cast<uint16_t>(d - 1);
    std::memcpy(&d, &count, 2);
    // The loop ends when the counter passes zero to 0xFFFF, so a starting value of n runs the body
    // n + 1 times. The upper half of Dn stays as it was.
    if (count != 0xFFFF) {
        return branch(sext16(peek16()), 10);
    } else {
        m68k.pc += 2;
        return 14;
    }
}

// Zeros stand at the modes that the decoder doesn't admit for these instructions.
constexpr int LEA_TIME[12] = {0, 0, 4, 0, 0, 8, 12, 8, 12, 8, 12, 0};
constexpr int JMP_TIME[12] = {0, 0, 8, 0, 0, 10, 14, 10, 12, 10, 14, 0};

template <int EA>
int32_t op_lea(uint32_t op) {
    A((op >> 9) & 7) = ea_address<EA, 4>(op & 7);
    return LEA_TIME[EA];
}
template <int EA>
int32_t op_pea(uint32_t op) {
    // The address is worked out before push32() moves A7, so PEA (A7) pushes the value A7 had
    // before the instruction.
    uint32_t a = ea_address<EA, 4>(op & 7);
    push32(a);
    return LEA_TIME[EA] + 8;
}
template <int EA>
int32_t op_jmp(uint32_t op) {
    jump(ea_address<EA, 4>(op & 7));
    return JMP_TIME[EA];
}
template <int EA>
int32_t op_jsr(uint32_t op) {
    // Forming the target consumes its extension words, which leaves the PC at the return address,
    // and it also uses A7 before the push changes it. The order of these three steps matters.
    uint32_t a = ea_address<EA, 4>(op & 7);
    push32(stacked_pc(pc_address()));
    jump(a);
    return JMP_TIME[EA] + 8;
}

int32_t op_rts(uint32_t) {
    jump(pop32());
    return 16;
}
// Restores just the condition codes from the stacked word, so it needs no privilege, unlike RTE.
int32_t op_rtr(uint32_t) {
    set_ccr(pop16());
    jump(pop32());
    return 20;
}
int32_t op_rte(uint32_t) {
    if (!supervisor()) return privilege_violation();
    // Both values are popped before set_sr(), since the new SR may select user mode and with it
    // the other stack pointer.
    uint32_t sr = pop16();
    uint32_t pc = pop32();
    set_sr(sr);
    jump(pc);
    // The restored interrupt mask may be lower, so a waiting interrupt is considered right away
    // and its time added.
    return 20 + check_interrupts();
}
int32_t op_trap(uint32_t op) {
    // TRAP #0-#15 use vectors 32-47: TRAP #3 takes vector 35. The stacked address is that of the
    // next instruction.
    return take_exception(32 + (op & 15), pc_address(), 34);
}
int32_t op_trapv(uint32_t) {
    if (m68k.flag_v)
        return take_exception(7, pc_address(), 34);
    else
        return 4;
}
int32_t op_link(uint32_t op) {
    uint32_t reg = op & 7;
    uint32_t v = A(reg);
    push32(v);
    // An becomes the frame pointer, aimed at its own saved value; a negative displacement then
    // reserves locals. With A7 = 0x2000, LINK A6,#-8 leaves A6 = 0x1FFC and A7 = 0x1FF4.
    A(reg) = A(7);
    A(7) += static_cast<uint32_t>(sext16(fetch16()));
    return 16;
}
// Undoes LINK: A7 returns to the saved value, whatever was left on the stack since, and the pop
// restores An.
int32_t op_unlk(uint32_t op) {
    uint32_t reg = op & 7;
    A(7) = A(reg);
    A(reg) = pop32();
    return 12;
}
int32_t op_nop(uint32_t) {
    return 4;
}
int32_t op_reset(uint32_t) {
    if (!supervisor()) return privilege_violation();
    return 132;
}
int32_t op_stop(uint32_t) {
    if (!supervisor()) return privilege_violation();
    // The privilege test comes before this fetch, because privilege_violation() backs the PC up by
    // the opcode word alone.
    set_sr(fetch16());
    // Bit 0 of state records that the processor is stopped; park_run() then ends the current run.
    m68k.state |= 1;
    return 4 + park_run();
}
// These handlers get past the check just in supervisor mode, where A7 is the supervisor stack
// pointer and other_sp holds the user one.
int32_t op_move_to_usp(uint32_t op) {
    if (!supervisor()) return privilege_violation();
    m68k.other_sp = A(op & 7);
    return 4;
}
int32_t op_move_from_usp(uint32_t op) {
    if (!supervisor()) return privilege_violation();
    A(op & 7) = m68k.other_sp;
    return 4;
}

// ---------------------------------------------------------------- status register
template <int EA>
int32_t op_move_from_sr(uint32_t op) {
    if constexpr (EA == DN) {
        set_d<2>(op & 7, get_sr());
        return 6;
    } else {
        // The address is resolved first, then the SR is stored as a word. There is no privilege
        // test: on the 68000 user code may read the SR.
        uint32_t a = ea_address<EA, 2>(op & 7);
        write_mem<2>(a, get_sr());
        return 8 + ea_time<EA, 2>();
    }
}
template <int EA>
int32_t op_move_to_ccr(uint32_t op) {
    // The operand is a full word although the condition codes fill just its low byte.
    set_ccr(read_ea<EA, 2>(op & 7));
    return 12 + ea_time<EA, 2>();
}
template <int EA>
int32_t op_move_to_sr(uint32_t op) {
    if (!supervisor()) return privilege_violation();
    // The operand is read under the old SR, because a change of mode can exchange A7, which the
    // address may use.
    set_sr(read_ea<EA, 2>(op & 7));
    return 12 + ea_time<EA, 2>() + check_interrupts();
}
template <int OP>
int32_t op_logic_ccr(uint32_t) {
    uint32_t v = fetch16() & 0xFF;
    // The condition codes are gathered into a byte from their separate fields, combined with the
    // immediate and spread out again by set_ccr().
    uint32_t ccr = get_sr() & 0xFF;
    if constexpr (OP == AND) ccr &= v;
    if constexpr (OP == OR) ccr |= v;
    if constexpr (OP == EOR) ccr ^= v;
    set_ccr(ccr);
    return 20;
}
template <int OP>
int32_t op_logic_sr(uint32_t) {
    // Must precede the fetch of the immediate, so that a violation stacks the address of this
    // instruction.
    if (!supervisor()) return privilege_violation();
    uint32_t v = fetch16();
    uint32_t sr = get_sr();
    if constexpr (OP == AND) sr &= v;
    if constexpr (OP == OR) sr |= v;
    if constexpr (OP == EOR) sr ^= v;
    set_sr(sr);
    return 20 + check_interrupts();
}

// ---------------------------------------------------------------- MOVEM
constexpr int MOVEM_TO_MEM_TIME[12] = {0, 0, 8, 0, 8, 12, 14, 12, 16, 0, 0, 0};
// As in the other table, zeros mark modes the decoder rejects: (An)+ is for loading and -(An) for
// storing.
constexpr int MOVEM_TO_REG_TIME[12] = {0, 0, 12, 12, 0, 16, 18, 16, 20, 16, 18, 0};

template <int S, int EA>
int32_t op_movem_to_mem(uint32_t op) {
    // The register list is the first extension word, ahead of those of the address.
    uint32_t list = fetch16();
    uint32_t reg = op & 7;
    int32_t n = 0;
    if constexpr (EA == PD) {
        uint32_t a = A(reg);
        // The list is reversed: bit 0 is A7, bit 15 is D0.
        for (uint32_t l = list; l; l &= l - 1) {
            a -= S;
            write_mem<S>(a, m68k.r[15 - __builtin_ctz(l)]);
            ++n;
        }
        // An is updated after the loop, so if it is in the list, its value from before the
        // instruction is the one stored.
        A(reg) = a;
    } else {
        uint32_t a = ea_address<EA, S>(reg);
        for (uint32_t l = list; l; l &= l - 1) {
            write_mem<S>(a, m68k.r[__builtin_ctz(l)]);
            a += S;
            ++n;
        }
    }
    // The transfer part is 4 per word and 8 per long: MOVEM.L of 15 registers to -(A7) takes 8 +
    // 15 * 8 = 128.
    return MOVEM_TO_MEM_TIME[EA] + n * (S == 4 ? 8 : 4);
}

template <int S, int EA>
int32_t op_movem_to_reg(uint32_t op) {
    uint32_t list = fetch16();
    uint32_t reg = op & 7;
    int32_t n = 0;
    uint32_t a;
    // (An)+ is handled here because ea_address() would step An by a single operand, not by the
    // length of the whole list.
    if constexpr (EA == PI)
        a = A(reg);
    else
        a = ea_address<EA, S>(reg);
    for (uint32_t l = list; l; l &= l - 1) {
        uint32_t v = (EA == PCDI || EA == PCIX) ? fetch_mem<S>(a) : read_mem<S>(a);
        // Word loads are sign-extended to the full register, data registers included, unlike the
        // other word writes to Dn.
        m68k.r[__builtin_ctz(l)] = S == 2 ? static_cast<uint32_t>(sext16(v)) : v;
        a += S;
        ++n;
    }
    // Comes after the loop so that the final address replaces a value loaded into An itself, if it
    // was in the list.
    if constexpr (EA == PI) A(reg) = a;
    return MOVEM_TO_REG_TIME[EA] + n * (S == 4 ? 8 : 4);
}

// ---------------------------------------------------------------- table construction
constexpr uint32_t EA_ALL = 0xFFF;
// In these masks bit n admits effective address n. This one leaves out bit 1, An; the alterable
// sets below stop at bit 8, abs.L, because PC-relative and immediate operands can't be written.
constexpr uint32_t EA_DATA = 0xFFD;
constexpr uint32_t EA_ALT = 0x1FF;
constexpr uint32_t EA_DATA_ALT = 0x1FD;
constexpr uint32_t EA_MEM_ALT = 0x1FC;
// Bits 2 and 5-10: the modes that name an address without stepping a register, as needed by LEA,
// PEA, JMP and JSR.
constexpr uint32_t EA_CONTROL = 0x7E4;
constexpr uint32_t EA_CONTROL_ALT = 0x1E4;

// The effective-address number of the mode/register fields in bits 5-0, or -1.
inline int ea_of(uint32_t field) {
    uint32_t mode = (field >> 3) & 7, reg = field & 7;
    // Modes 0-6 are their own number; mode 7 uses the register field to pick 7-11. Field 0x39
    // (mode 7, register 1) gives 8, abs.L. Registers 5-7 of mode 7 are undefined and yield -1.
    if (mode < 7) return static_cast<int>(mode);
    return reg <= 4 ? static_cast<int>(7 + reg) : -1;
}
inline bool ea_ok(int ea, uint32_t allowed) {
    // The sign test comes first: -1 must not reach the shift.
    return ea >= 0 && (allowed >> ea) & 1;
}

template <size_t N, typename F>
constexpr auto make_table(F f) {
    // Each index is passed as an integral_constant, so that f can use its value as a template
    // argument. That is how a number known at run time later selects one of many instantiations.
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return std::array<Handler, N>{f(std::integral_constant<int, static_cast<int>(I)>{})...};
    }
    (std::make_index_sequence<N>{});
}

// Builds the 12-entry table in which EXPR names a handler through the constant E. Callers wrap
// EXPR in parentheses, since the commas of its template arguments would otherwise split the
// macro's argument.
#define EA_TABLE(EXPR)                                            \
    make_table<12>([](auto ea_c) -> Handler {                     \
        [[maybe_unused]] constexpr int E = decltype(ea_c)::value; \
        return EXPR;                                              \
    })

// Maps the usual size field to a template size: 0 is byte, 1 word, the rest long. The value 3
// would pass as long, so callers must have dealt with it before.
template <typename T>
inline Handler by_size(uint32_t szf, T f) {
    switch (szf) {
        case 0:
            return f(std::integral_constant<int, 1>{});
        case 1:
            return f(std::integral_constant<int, 2>{});
        default:
            return f(std::integral_constant<int, 4>{});
    }
}

template <int S>
Handler h_move(int src, int dst) {
    // One entry for each of the 12 sources and 9 destinations, indexed dst * 12 + src: #imm (11)
    // to abs.L (8) is 107, the last. The static table is set up on the first call. dst must be
    // 0-8, which the decoder's mask ensures.
    static const auto table = make_table<12 * 9>([](auto i) -> Handler {
        constexpr int v = decltype(i)::value;
        return &op_move<S, v % 12, v / 12>;
    });
    return table[dst * 12 + src];
}

template <int OP, int S>
Handler h_ea_dn(int e) {
    // Entries exist for modes the instruction doesn't allow as well, so e has to pass ea_ok()
    // before it is used here. The same holds for the h_ functions below that take an
    // effective-address number.
    static const auto t = EA_TABLE((&op_ea_dn<OP, S, E>));
    return t[e];
}
template <int OP, int S>
Handler h_dn_ea(int e) {
    static const auto t = EA_TABLE((&op_dn_ea<OP, S, E>));
    return t[e];
}
template <int OP, int S>
Handler h_imm(int e) {
    static const auto t = EA_TABLE((&op_imm<OP, S, E>));
    return t[e];
}
template <int OP, int S>
Handler h_addr(int e) {
    static const auto t = EA_TABLE((&op_addr<OP, S, E>));
    return t[e];
}
template <int OP, int S>
Handler h_quick(int e) {
    static const auto t = EA_TABLE((&op_quick<OP, S, E>));
    return t[e];
}
template <int OP, int S>
Handler h_unary(int e) {
    static const auto t = EA_TABLE((&op_unary<OP, S, E>));
    return t[e];
}
template <int S>
Handler h_tst(int e) {
    static const auto t = EA_TABLE((&op_tst<S, E>));
    return t[e];
}
template <bool SIGNED>
Handler h_mul(int e) {
    static const auto t = EA_TABLE((&op_mul<SIGNED, E>));
    return t[e];
}
template <bool SIGNED>
Handler h_div(int e) {
    static const auto t = EA_TABLE((&op_div<SIGNED, E>));
    return t[e];
}
template <int OP, bool IMMEDIATE>
Handler h_bit(int e) {
    static const auto t = EA_TABLE((&op_bit<OP, IMMEDIATE, E>));
    return t[e];
}
template <int KIND, bool LEFT>
Handler h_shift_mem(int e) {
    static const auto t = EA_TABLE((&op_shift_mem<KIND, LEFT, E>));
    return t[e];
}
template <int S>
Handler h_movem_mem(int e) {
    static const auto t = EA_TABLE((&op_movem_to_mem<S, E>));
    return t[e];
}
template <int S>
Handler h_movem_reg(int e) {
    static const auto t = EA_TABLE((&op_movem_to_reg<S, E>));
    return t[e];
}
#define SIMPLE_EA_TABLE(NAME, FN)                 \
    Handler NAME(int e) {                         \
        static const auto t = EA_TABLE((&FN<E>)); \
        return t[e];                              \
    }
SIMPLE_EA_TABLE(h_nbcd, op_nbcd)
SIMPLE_EA_TABLE(h_tas, op_tas)
Handler h_scc(uint32_t cc, int e) {
    // Indexed by condition * 12 + effective address.
    static const auto t = make_table<16 * 12>([](auto i) -> Handler {
        constexpr int v = decltype(i)::value;
        return &op_scc<v / 12, v % 12>;
    });
    return t[cc * 12 + e];
}
Handler h_bcc(uint32_t cc) {
    // Conditions 0 and 1 have entries too, but decode() takes those encodings as BRA and BSR
    // first.
    static const auto t =
        make_table<16>([](auto i) -> Handler { return &op_bcc<decltype(i)::value>; });
    return t[cc];
}
Handler h_dbcc(uint32_t cc) {
    static const auto t =
        make_table<16>([](auto i) -> Handler { return &op_dbcc<decltype(i)::value>; });
    return t[cc];
}
SIMPLE_EA_TABLE(h_chk, op_chk)
SIMPLE_EA_TABLE(h_lea, op_lea)
SIMPLE_EA_TABLE(h_pea, op_pea)
SIMPLE_EA_TABLE(h_jmp, op_jmp)
SIMPLE_EA_TABLE(h_jsr, op_jsr)
SIMPLE_EA_TABLE(h_move_from_sr, op_move_from_sr)
SIMPLE_EA_TABLE(h_move_to_ccr, op_move_to_ccr)
SIMPLE_EA_TABLE(h_move_to_sr, op_move_to_sr)

Handler h_alu_ea_dn(int op, uint32_t szf, int e) {
    // Two run-time values, size and operation, are turned into template arguments in turn. CMP is
    // the default; EOR has no form with Dn as destination of <ea>, so it must not be passed.
    return by_size(szf, [&](auto s) -> Handler {
        constexpr int S = decltype(s)::value;
        switch (op) {
            case ADD:
                return h_ea_dn<ADD, S>(e);
            case SUB:
                return h_ea_dn<SUB, S>(e);
            case AND:
                return h_ea_dn<AND, S>(e);
            case OR:
                return h_ea_dn<OR, S>(e);
            default:
                return h_ea_dn<CMP, S>(e);
        }
    });
}
Handler h_alu_dn_ea(int op, uint32_t szf, int e) {
    // Here EOR takes the default place, as a compare has no Dn,<ea> form.
    return by_size(szf, [&](auto s) -> Handler {
        constexpr int S = decltype(s)::value;
        switch (op) {
            case ADD:
                return h_dn_ea<ADD, S>(e);
            case SUB:
                return h_dn_ea<SUB, S>(e);
            case AND:
                return h_dn_ea<AND, S>(e);
            case OR:
                return h_dn_ea<OR, S>(e);
            default:
                return h_dn_ea<EOR, S>(e);
        }
    });
}
Handler h_alu_imm(int op, uint32_t szf, int e) {
    return by_size(szf, [&](auto s) -> Handler {
        constexpr int S = decltype(s)::value;
        switch (op) {
            case ADD:
                return h_imm<ADD, S>(e);
            case SUB:
                return h_imm<SUB, S>(e);
            case AND:
                return h_imm<AND, S>(e);
            case OR:
                return h_imm<OR, S>(e);
            case EOR:
                return h_imm<EOR, S>(e);
            default:
                return h_imm<CMP, S>(e);
        }
    });
}
Handler h_unary_any(int op, uint32_t szf, int e) {
    return by_size(szf, [&](auto s) -> Handler {
        constexpr int S = decltype(s)::value;
        switch (op) {
            case NEGX:
                return h_unary<NEGX, S>(e);
            case CLR:
                return h_unary<CLR, S>(e);
            case NEG:
                return h_unary<NEG, S>(e);
            default:
                return h_unary<NOT, S>(e);
        }
    });
}
template <int OP>
Handler h_addx(uint32_t szf, bool memory) {
    return by_size(szf, [&](auto s) -> Handler {
        constexpr int S = decltype(s)::value;
        return memory ? &op_addx<OP, S, true> : &op_addx<OP, S, false>;
    });
}
Handler h_bit_any(uint32_t type, bool immediate, int e) {
    // The order follows bits 7-6 of the opcode: test, change, clear, set.
    switch (type) {
        case 0:
            return immediate ? h_bit<BTST, true>(e) : h_bit<BTST, false>(e);
        case 1:
            return immediate ? h_bit<BCHG, true>(e) : h_bit<BCHG, false>(e);
        case 2:
            return immediate ? h_bit<BCLR, true>(e) : h_bit<BCLR, false>(e);
        default:
            return immediate ? h_bit<BSET, true>(e) : h_bit<BSET, false>(e);
    }
}
template <int KIND, bool LEFT>
Handler h_shift_reg2(uint32_t szf, bool regcount) {
    return by_size(szf, [&](auto s) -> Handler {
        constexpr int S = decltype(s)::value;
        return regcount ? &op_shift_reg<KIND, LEFT, S, true> : &op_shift_reg<KIND, LEFT, S, false>;
    });
}
template <bool LEFT>
Handler h_shift_reg1(uint32_t kind, uint32_t szf, bool regcount) {
    // Direction, kind, size and count source are resolved one layer at a time until a single
    // op_shift_reg instantiation is left.
    switch (kind) {
        case AS:
            return h_shift_reg2<AS, LEFT>(szf, regcount);
        case LS:
            return h_shift_reg2<LS, LEFT>(szf, regcount);
        case ROX:
            return h_shift_reg2<ROX, LEFT>(szf, regcount);
        default:
            return h_shift_reg2<RO, LEFT>(szf, regcount);
    }
}
template <bool LEFT>
Handler h_shift_mem1(uint32_t kind, int e) {
    switch (kind) {
        case AS:
            return h_shift_mem<AS, LEFT>(e);
        case LS:
            return h_shift_mem<LS, LEFT>(e);
        case ROX:
            return h_shift_mem<ROX, LEFT>(e);
        default:
            return h_shift_mem<RO, LEFT>(e);
    }
}

constexpr uint32_t bit_of(int e) {
    return 1u << e;
}

Handler decode_line0(uint32_t op, int e, uint32_t szf) {
    if (op & 0x100) {
        // Bit operations can't address An, and MOVEP uses that free encoding, so it must be
        // recognised before the mode check rejects it.
        if (((op >> 3) & 7) == 1) {
            switch ((op >> 6) & 7) {
                case 4:
                    return &op_movep<4>;
                case 5:
                    return &op_movep<5>;
                case 6:
                    return &op_movep<6>;
                default:
                    return &op_movep<7>;
            }
        }
        uint32_t type = (op >> 6) & 3;
        // BTST may read PC-relative and immediate operands; the three that write need an alterable
        // one.
        if (!ea_ok(e, type == 0 ? EA_DATA : EA_DATA_ALT)) return nullptr;
        return h_bit_any(type, false, e);
    }
    uint32_t sub = (op >> 9) & 7;
    if (sub == 4) {
        uint32_t type = (op >> 6) & 3;
        // With an immediate bit number, BTST loses the #imm operand.
        if (!ea_ok(e, type == 0 ? (EA_DATA & ~bit_of(IMM)) : EA_DATA_ALT)) return nullptr;
        return h_bit_any(type, true, e);
    }
    if (sub == 0 || sub == 1 || sub == 5) {
        int logic = sub == 0 ? OR : sub == 1 ? AND : EOR;
        // The #imm mode as destination means the CCR at byte size (0x3C) and the SR at word size
        // (0x7C). Both are picked out before the mode check below, which would refuse them.
        if ((op & 0xFF) == 0x3C)
            return logic == OR    ? &op_logic_ccr<OR>
                   : logic == AND ? &op_logic_ccr<AND>
                                  : &op_logic_ccr<EOR>;
        if ((op & 0xFF) == 0x7C)
            return logic == OR    ? &op_logic_sr<OR>
                   : logic == AND ? &op_logic_sr<AND>
                                  : &op_logic_sr<EOR>;
    }
    if (szf == 3 || sub == 7 || sub == 4) return nullptr;
    if (!ea_ok(e, EA_DATA_ALT)) return nullptr;
    // Indexed by bits 11-9. The zeros at 4 and 7 are placeholders; both values have already left
    // the function.
    static constexpr int ops[8] = {OR, AND, SUB, ADD, 0, EOR, CMP, 0};
    return h_alu_imm(ops[sub], szf, e);
}

Handler decode_line4(uint32_t op, int e, uint32_t szf) {
    uint32_t mode = (op >> 3) & 7;
    // LEA and CHK are tested first because they have bit 8 set and a register number in bits 11-9,
    // which would confuse the switch on bits 11-8 below.
    if ((op & 0x1C0) == 0x1C0) return ea_ok(e, EA_CONTROL) ? h_lea(e) : nullptr;
    if ((op & 0x1C0) == 0x180) return ea_ok(e, EA_DATA) ? h_chk(e) : nullptr;
    if (op & 0x100) return nullptr;
    switch ((op >> 8) & 0xF) {
        case 0x0:
            if (szf == 3) return ea_ok(e, EA_DATA_ALT) ? h_move_from_sr(e) : nullptr;
            return ea_ok(e, EA_DATA_ALT) ? h_unary_any(NEGX, szf, e) : nullptr;
        case 0x2:
            if (szf == 3) return nullptr;
            return ea_ok(e, EA_DATA_ALT) ? h_unary_any(CLR, szf, e) : nullptr;
        case 0x4:
            if (szf == 3) return ea_ok(e, EA_DATA) ? h_move_to_ccr(e) : nullptr;
            return ea_ok(e, EA_DATA_ALT) ? h_unary_any(NEG, szf, e) : nullptr;
        case 0x6:
            if (szf == 3) return ea_ok(e, EA_DATA) ? h_move_to_sr(e) : nullptr;
            return ea_ok(e, EA_DATA_ALT) ? h_unary_any(NOT, szf, e) : nullptr;
        case 0x8:
            switch (szf) {
                case 0:
                    return ea_ok(e, EA_DATA_ALT) ? h_nbcd(e) : nullptr;
                case 1:
                    // SWAP, and likewise EXT below, sits in the Dn slot that PEA and MOVEM don't
                    // allow, so mode 0 is tested before the mask.
                    if (mode == 0) return &op_swap;
                    return ea_ok(e, EA_CONTROL) ? h_pea(e) : nullptr;
                case 2:
                    if (mode == 0) return &op_ext_w;
                    // MOVEM stores to the writable control modes plus -(An); its loads further
                    // down take the control modes, PC-relative ones included, plus (An)+.
                    return ea_ok(e, EA_CONTROL_ALT | bit_of(PD)) ? h_movem_mem<2>(e) : nullptr;
                default:
                    if (mode == 0) return &op_ext_l;
                    return ea_ok(e, EA_CONTROL_ALT | bit_of(PD)) ? h_movem_mem<4>(e) : nullptr;
            }
        case 0xA:
            if (op == 0x4AFC) return &op_illegal;
            if (szf == 3) return ea_ok(e, EA_DATA_ALT) ? h_tas(e) : nullptr;
            if (!ea_ok(e, EA_DATA_ALT)) return nullptr;
            return by_size(szf, [&](auto s) -> Handler { return h_tst<decltype(s)::value>(e); });
        case 0xC:
            if (szf == 2) return ea_ok(e, EA_CONTROL | bit_of(PI)) ? h_movem_reg<2>(e) : nullptr;
            if (szf == 3) return ea_ok(e, EA_CONTROL | bit_of(PI)) ? h_movem_reg<4>(e) : nullptr;
            return nullptr;
        case 0xE:
            if (szf == 2) return ea_ok(e, EA_CONTROL) ? h_jsr(e) : nullptr;
            if (szf == 3) return ea_ok(e, EA_CONTROL) ? h_jmp(e) : nullptr;
            if (szf == 1) {
                switch ((op >> 3) & 7) {
                    // TRAP takes four bits for its number, so it spans two values of the mode
                    // field.
                    case 0:
                    case 1:
                        return &op_trap;
                    case 2:
                        return &op_link;
                    case 3:
                        return &op_unlk;
                    case 4:
                        return &op_move_to_usp;
                    case 5:
                        return &op_move_from_usp;
                    case 6:
                        switch (op & 7) {
                            case 0:
                                return &op_reset;
                            case 1:
                                return &op_nop;
                            case 2:
                                return &op_stop;
                            case 3:
                                return &op_rte;
                            case 5:
                                return &op_rts;
                            case 6:
                                return &op_trapv;
                            case 7:
                                return &op_rtr;
                            default:
                                return nullptr;
                        }
                    default:
                        return nullptr;
                }
            }
            return nullptr;
        default:
            return nullptr;
    }
}

Handler decode(uint32_t op) {
    // Returns a handler, or nullptr for an undefined encoding. e may be -1, and for some
    // instructions these low bits aren't an address at all, so it is checked case by case and not
    // up front.
    int e = ea_of(op & 63);
    uint32_t szf = (op >> 6) & 3;
    uint32_t opmode = (op >> 6) & 7;
    uint32_t mode = (op >> 3) & 7;
    switch (op >> 12) {
        case 0x0:
            return decode_line0(op, e, szf);
        case 0x1:
        case 0x2:
        case 0x3: {
            uint32_t line = op >> 12;
            // MOVE stores its destination with register and mode swapped, so the field is rebuilt
            // in the usual order. For 0x33FC, mode 7 and register 1 give 0x39, abs.L; the source
            // field 0x3C is #imm.
            int dst = ea_of(((op >> 3) & 0x38) | ((op >> 9) & 7));
            // Byte accesses to An don't exist, either as source or as destination.
            uint32_t src_ok = line == 1 ? (EA_ALL & ~bit_of(AN)) : EA_ALL;
            uint32_t dst_ok = line == 1 ? EA_DATA_ALT : EA_ALT;
            if (!ea_ok(e, src_ok) || !ea_ok(dst, dst_ok)) return nullptr;
            if (line == 1) return h_move<1>(e, dst);
            if (line == 3) return h_move<2>(e, dst);
            return h_move<4>(e, dst);
        }
        case 0x4:
            return decode_line4(op, e, szf);
        case 0x5:
            if (szf == 3) {
                // Size 3 with mode 1 is DBcc, in the place where Scc would name an address
                // register.
                if (mode == 1) return h_dbcc((op >> 8) & 15);
                return ea_ok(e, EA_DATA_ALT) ? h_scc((op >> 8) & 15, e) : nullptr;
            }
            if (!ea_ok(e, szf == 0 ? EA_DATA_ALT : EA_ALT)) return nullptr;
            return by_size(szf, [&](auto s) -> Handler {
                constexpr int S = decltype(s)::value;
                return (op & 0x100) ? h_quick<SUB, S>(e) : h_quick<ADD, S>(e);
            });
        case 0x6:
            if (((op >> 8) & 15) == 0) return &op_bra;
            if (((op >> 8) & 15) == 1) return &op_bsr;
            return h_bcc((op >> 8) & 15);
        case 0x7:
            return (op & 0x100) ? nullptr : &op_moveq;
        case 0x8:
            if (opmode == 3) return ea_ok(e, EA_DATA) ? h_div<false>(e) : nullptr;
            if (opmode == 7) return ea_ok(e, EA_DATA) ? h_div<true>(e) : nullptr;
            // SBCD uses the Dn and An slots of the byte form of OR Dn,<ea>, which needs a memory
            // operand. Bit 3 selects -(An).
            if ((op & 0x1F0) == 0x100) return (op & 8) ? &op_bcd<true, true> : &op_bcd<true, false>;
            if (opmode < 3) return ea_ok(e, EA_DATA) ? h_alu_ea_dn(OR, szf, e) : nullptr;
            return ea_ok(e, EA_MEM_ALT) ? h_alu_dn_ea(OR, szf, e) : nullptr;
        case 0x9:
        case 0xD: {
            int alu = (op >> 12) == 0x9 ? SUB : ADD;
            if (opmode == 3 || opmode == 7) {
                if (!ea_ok(e, EA_ALL)) return nullptr;
                if (alu == SUB) return opmode == 3 ? h_addr<SUB, 2>(e) : h_addr<SUB, 4>(e);
                return opmode == 3 ? h_addr<ADD, 2>(e) : h_addr<ADD, 4>(e);
            }
            // ADDX and SUBX take the register modes of the Dn,<ea> direction. Opmode 7 was handled
            // above, so szf is 0-2 here.
            if (opmode >= 4 && mode <= 1)
                return alu == SUB ? h_addx<SUB>(szf, mode == 1) : h_addx<ADD>(szf, mode == 1);
            if (opmode < 3)
                return ea_ok(e, szf == 0 ? EA_DATA : EA_ALL) ? h_alu_ea_dn(alu, szf, e) : nullptr;
            return ea_ok(e, EA_MEM_ALT) ? h_alu_dn_ea(alu, szf, e) : nullptr;
        }
        case 0xA:
            return &op_line_a;
        case 0xB:
            if (opmode == 3 || opmode == 7) {
                if (!ea_ok(e, EA_ALL)) return nullptr;
                return opmode == 3 ? h_addr<CMP, 2>(e) : h_addr<CMP, 4>(e);
            }
            if (opmode < 3)
                return ea_ok(e, szf == 0 ? EA_DATA : EA_ALL) ? h_alu_ea_dn(CMP, szf, e) : nullptr;
            // Mode 1 is CMPM; what remains of this direction is EOR, which unlike the other
            // Dn,<ea> operations accepts Dn.
            if (mode == 1) {
                if (szf == 0) return &op_cmpm<1>;
                if (szf == 1) return &op_cmpm<2>;
                return &op_cmpm<4>;
            }
            if (!ea_ok(e, EA_DATA_ALT)) return nullptr;
            return h_alu_dn_ea(EOR, szf, e);
        case 0xC:
            if (opmode == 3) return ea_ok(e, EA_DATA) ? h_mul<false>(e) : nullptr;
            if (opmode == 7) return ea_ok(e, EA_DATA) ? h_mul<true>(e) : nullptr;
            if ((op & 0x1F0) == 0x100)
                return (op & 8) ? &op_bcd<false, true> : &op_bcd<false, false>;
            // The EXG forms occupy register modes of AND Dn,<ea>, so they are matched before the
            // memory-only check would discard them.
            if ((op & 0x1F8) == 0x140) return &op_exg_dd;
            if ((op & 0x1F8) == 0x148) return &op_exg_aa;
            if ((op & 0x1F8) == 0x188) return &op_exg_da;
            if (opmode < 3) return ea_ok(e, EA_DATA) ? h_alu_ea_dn(AND, szf, e) : nullptr;
            return ea_ok(e, EA_MEM_ALT) ? h_alu_dn_ea(AND, szf, e) : nullptr;
        case 0xE: {
            bool left = op & 0x100;
            // Size 3 marks the memory form, where the kind sits in bits 10-9; the register form
            // has it in bits 4-3 and uses bit 5 to choose between a register and an immediate
            // count.
            if (szf == 3) {
                if (op & 0x800) return nullptr;
                if (!ea_ok(e, EA_MEM_ALT)) return nullptr;
                uint32_t kind = (op >> 9) & 3;
                return left ? h_shift_mem1<true>(kind, e) : h_shift_mem1<false>(kind, e);
            }
            uint32_t kind = (op >> 3) & 3;
            bool regcount = op & 0x20;
            return left ? h_shift_reg1<true>(kind, szf, regcount)
                        : h_shift_reg1<false>(kind, szf, regcount);
        }
        default:
            return &op_line_f;
    }
}

// The handlers the console's programs run most (measured on the frame
// benchmark's and the demo disc's programs, BIOS included) each get a copy
// with everything they call inlined, all in one section: the handheld's 16 KB
// instruction cache then holds the common instructions' code in as few lines
// as it can instead of spread over the 300 KB of handlers. The table points at
// the copies; the other instructions keep their handlers where they are. The
// Bcc handlers stay out: a copy of theirs cost more than it saved on x86.
template <Handler H>
[[gnu::hot, gnu::flatten]] int32_t hot_copy(uint32_t op) {
    // H is a template argument and thus a constant, so this call can be inlined along with
    // everything beneath it.
    return H(op);
}

// Pairs the handler that decode() returns, which is the search key, with the copy to put in the
// table.
struct HotHandler {
    Handler plain, copy;
};
// Variadic because the commas in a handler's template arguments would otherwise be taken as
// separating macro arguments.
#define HOT(...)                              \
    HotHandler {                              \
        &__VA_ARGS__, &hot_copy<&__VA_ARGS__> \
    }
// clang-format off
const HotHandler hot_handlers[] = {
    HOT(op_bra),
    HOT(op_bsr),
    HOT(op_moveq),
    HOT(op_rte),
    HOT(op_rts),
    HOT(op_swap),
    HOT(op_addr<CMP, 4, IMM>),
    HOT(op_addr<CMP, 4, AN>),
    HOT(op_bit<BTST, true, DN>),
    HOT(op_bit<BTST, true, AL>),
    HOT(op_dbcc<1>),
    HOT(op_div<false, IMM>),
    HOT(op_dn_ea<ADD, 2, DI>),
    HOT(op_dn_ea<ADD, 4, DI>),
    HOT(op_ea_dn<ADD, 2, DN>),
    HOT(op_ea_dn<ADD, 2, DI>),
    HOT(op_ea_dn<ADD, 4, DN>),
    HOT(op_ea_dn<SUB, 2, AI>),
    HOT(op_ea_dn<SUB, 2, AL>),
    HOT(op_ea_dn<AND, 1, DN>),
    HOT(op_ea_dn<OR, 2, DN>),
    HOT(op_ea_dn<CMP, 1, DN>),
    HOT(op_imm<ADD, 1, DN>),
    HOT(op_imm<ADD, 2, DN>),
    HOT(op_imm<SUB, 2, DN>),
    HOT(op_imm<AND, 1, DN>),
    HOT(op_imm<AND, 2, DN>),
    HOT(op_imm<AND, 2, AL>),
    HOT(op_imm<OR, 2, DN>),
    HOT(op_imm<CMP, 1, DN>),
    HOT(op_imm<CMP, 2, DN>),
    HOT(op_jmp<PCIX>),
    HOT(op_jmp<AL>),
    HOT(op_jsr<AL>),
    HOT(op_lea<DI>),
    HOT(op_lea<AL>),
    HOT(op_lea<PCDI>),
    HOT(op_move<1, DN, DN>),
    HOT(op_move<1, DN, PI>),
    HOT(op_move<1, DN, DI>),
    HOT(op_move<1, DN, AL>),
    HOT(op_move<1, PI, DN>),
    HOT(op_move<1, DI, DN>),
    HOT(op_move<1, AL, DN>),
    HOT(op_move<2, DN, DN>),
    HOT(op_move<2, DN, AI>),
    HOT(op_move<2, DN, PI>),
    HOT(op_move<2, DN, DI>),
    HOT(op_move<2, DN, AL>),
    HOT(op_move<2, PCIX, DN>),
    HOT(op_move<2, IMM, DN>),
    HOT(op_move<2, IMM, AL>),
    HOT(op_move<2, AI, DN>),
    HOT(op_move<2, PI, DN>),
    HOT(op_move<2, DI, PI>),
    HOT(op_move<2, IX, DN>),
    HOT(op_move<2, AL, DN>),
    HOT(op_move<4, DN, AN>),
    HOT(op_move<4, DN, AL>),
    HOT(op_move<4, AN, DN>),
    HOT(op_move<4, AN, AN>),
    HOT(op_move<4, AN, AL>),
    HOT(op_move<4, IMM, PI>),
    HOT(op_move<4, IMM, AL>),
    HOT(op_move<4, PI, DN>),
    HOT(op_move<4, PI, AN>),
    HOT(op_move<4, AL, DN>),
    HOT(op_move<4, AL, AN>),
    HOT(op_movem_to_mem<2, AI>),
    HOT(op_movem_to_mem<4, PD>),
    HOT(op_movem_to_reg<2, AI>),
    HOT(op_movem_to_reg<4, PI>),
    HOT(op_mul<false, DI>),
    HOT(op_mul<true, DN>),
    HOT(op_quick<ADD, 2, DN>),
    HOT(op_quick<ADD, 2, AL>),
    HOT(op_quick<ADD, 4, DN>),
    HOT(op_quick<ADD, 4, AL>),
    HOT(op_quick<SUB, 2, DN>),
    HOT(op_shift_reg<LS, false, 2, false>),
    HOT(op_shift_reg<LS, false, 4, false>),
    HOT(op_shift_reg<LS, true, 2, false>),
    HOT(op_shift_reg<RO, true, 2, false>),
    HOT(op_tst<1, DN>),
    HOT(op_tst<1, AL>),
    HOT(op_tst<2, DN>),
    HOT(op_tst<2, AL>),
    HOT(op_unary<CLR, 1, DI>),
    HOT(op_unary<CLR, 2, AL>),
    HOT(op_unary<NEG, 2, DN>),
    HOT(op_unary<NOT, 1, DN>),
};
// clang-format on
#undef HOT

}  // namespace

// Fills opcode_table for the 65,536 possible opcode words, so it has to run before the first
// instruction is dispatched. The dispatcher then needs no validity check, as undefined words get
// op_illegal.
void build_opcode_table() {
    // The hot handlers by address, so that each word's handler is a binary
    // search away from its copy.
    std::array<HotHandler, std::size(hot_handlers)> hot;
    std::copy(std::begin(hot_handlers), std::end(hot_handlers), hot.begin());
    // std::less guarantees a total order on pointers, which the built-in < does not for unrelated
    // functions. The sort and the search share this comparison, as lower_bound() needs the same
    // order.
    const auto before = [](const HotHandler& a, Handler b) { return std::less<>{}(a.plain, b); };
    std::sort(hot.begin(), hot.end(),
              [&](const HotHandler& a, const HotHandler& b) { return before(a, b.plain); });
    for (uint32_t op = 0; op < 65536; ++op) {
        Handler h = decode(op);
        if (!h) h = &op_illegal;
        // lower_bound() gives the first entry not below h, which need not be h itself, hence the
        // equality test. A handler without a copy goes into the table as it is.
        const auto it = std::lower_bound(hot.begin(), hot.end(), h, before);
        opcode_table[op] = it != hot.end() && it->plain == h ? it->copy : h;
    }
}

}  // namespace m68k_core
