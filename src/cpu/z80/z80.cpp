// The Z80 interpreter and the glue that puts it in the console: the sound command
// latch, the reply latch, the sound chip on ports 4-7 and the two interrupt inputs.
//
// The interpreter keeps the programmer's registers in z80_context and only PC, the
// T-state budget, the refresh counter and the flag-write stamp in locals. When the
// memory callbacks are the plain-RAM ones installed by z80_reset (always, in the
// console) memory is read and written straight through pc_base; otherwise every data
// access goes through the callbacks, so that a harness can put its own memory in.
// Opcodes and operands are always fetched through pc_base, the PC's host memory.
#include "cpu/z80/z80.h"

#include <array>
#include <climits>
#include <cstring>

#include "machine/memory.h"
#include "sound/ym2610.h"

Z80Context z80_context;
uint8_t sound_command = 0;
uint8_t sound_reply = 0;
uint8_t sound_command_pending = 0;

namespace {

Z80Context& z = z80_context;

constexpr uint8_t CF = 0x01, NF = 0x02, PF = 0x04, XF = 0x08, HF = 0x10, YF = 0x20, ZF = 0x40,
                  SF = 0x80;

struct FlagTables {
    std::array<uint8_t, 256> sz53{};   // S, Z and the two copied bits of a result
    std::array<uint8_t, 256> sz53p{};  // the same with even parity in P
    std::array<uint8_t, 256> par{};    // PF when the byte has even parity
};

constexpr FlagTables make_flag_tables() {
    FlagTables t{};
    for (int i = 0; i < 256; i++) {
        int bits = 0;
        for (int b = 0; b < 8; b++) bits += (i >> b) & 1;
        uint8_t p = (bits & 1) ? 0 : PF;
        uint8_t f = static_cast<uint8_t>((i & (SF | YF | XF)) | (i == 0 ? ZF : 0));
        t.sz53[i] = f;
        t.sz53p[i] = static_cast<uint8_t>(f | p);
        t.par[i] = p;
    }
    return t;
}
constexpr FlagTables flag_tables = make_flag_tables();
constexpr const uint8_t* sz53 = flag_tables.sz53.data();
constexpr const uint8_t* sz53p = flag_tables.sz53p.data();
constexpr const uint8_t* parity = flag_tables.par.data();

// Register numbers of the opcode fields: B C D E H L (HL) A.
uint8_t* const reg8[8] = {&z.BC.b.h, &z.BC.b.l, &z.DE.b.h, &z.DE.b.l,
                          &z.HL.b.h, &z.HL.b.l, nullptr,   reinterpret_cast<uint8_t*>(&z.A)};

// 8-bit arithmetic on A.
inline void alu_add(uint32_t v) {
    uint32_t a = z.A, res = a + v;
    z.F = sz53[res & 0xFF] | ((res >> 8) & CF) | ((a ^ v ^ res) & HF) |
          (((~(a ^ v) & (a ^ res)) & 0x80) >> 5);
    z.A = res & 0xFF;
}
inline void alu_adc(uint32_t v) {
    uint32_t a = z.A, res = a + v + (z.F & CF);
    z.F = sz53[res & 0xFF] | ((res >> 8) & CF) | ((a ^ v ^ res) & HF) |
          (((~(a ^ v) & (a ^ res)) & 0x80) >> 5);
    z.A = res & 0xFF;
}
inline void alu_sub(uint32_t v) {
    uint32_t a = z.A, res = a - v;
    z.F = sz53[res & 0xFF] | ((res >> 8) & CF) | NF | ((a ^ v ^ res) & HF) |
          ((((a ^ v) & (a ^ res)) & 0x80) >> 5);
    z.A = res & 0xFF;
}
inline void alu_sbc(uint32_t v) {
    uint32_t a = z.A, res = a - v - (z.F & CF);
    z.F = sz53[res & 0xFF] | ((res >> 8) & CF) | NF | ((a ^ v ^ res) & HF) |
          ((((a ^ v) & (a ^ res)) & 0x80) >> 5);
    z.A = res & 0xFF;
}
inline void alu_and(uint32_t v) {
    z.A &= v;
    z.F = sz53p[z.A] | HF;
}
inline void alu_xor(uint32_t v) {
    z.A ^= v;
    z.F = sz53p[z.A];
}
inline void alu_or(uint32_t v) {
    z.A |= v;
    z.F = sz53p[z.A];
}
// CP takes its two copied bits from the operand, not from the difference.
inline void alu_cp(uint32_t v) {
    uint32_t a = z.A, res = a - v;
    z.F = (sz53[res & 0xFF] & (SF | ZF)) | (v & (YF | XF)) | ((res >> 8) & CF) | NF |
          ((a ^ v ^ res) & HF) | ((((a ^ v) & (a ^ res)) & 0x80) >> 5);
}
inline uint8_t inc8(uint8_t v) {
    uint8_t res = static_cast<uint8_t>(v + 1);
    z.F = (z.F & CF) | sz53[res] | ((res & 0x0F) == 0 ? HF : 0) | (res == 0x80 ? PF : 0);
    return res;
}
inline uint8_t dec8(uint8_t v) {
    uint8_t res = static_cast<uint8_t>(v - 1);
    z.F = (z.F & CF) | NF | sz53[res] | ((res & 0x0F) == 0x0F ? HF : 0) | (res == 0x7F ? PF : 0);
    return res;
}

// 16-bit arithmetic; each leaves the first operand + 1 in WZ.
inline uint32_t add16(uint32_t a, uint32_t b) {
    uint32_t res = a + b;
    z.F = (z.F & (SF | ZF | PF)) | ((res >> 16) & CF) | ((res >> 8) & (YF | XF)) |
          (((a ^ b ^ res) >> 8) & HF);
    z.WZ = (a + 1) & 0xFFFF;
    return res & 0xFFFF;
}
inline uint32_t adc16(uint32_t a, uint32_t b) {
    uint32_t res = a + b + (z.F & CF);
    z.F = ((res >> 8) & (SF | YF | XF)) | ((res & 0xFFFF) ? 0 : ZF) | ((res >> 16) & CF) |
          (((a ^ b ^ res) >> 8) & HF) | (((~(a ^ b) & (a ^ res)) & 0x8000) >> 13);
    z.WZ = (a + 1) & 0xFFFF;
    return res & 0xFFFF;
}
inline uint32_t sbc16(uint32_t a, uint32_t b) {
    uint32_t res = a - b - (z.F & CF);
    z.F = ((res >> 8) & (SF | YF | XF)) | ((res & 0xFFFF) ? 0 : ZF) | ((res >> 16) & CF) | NF |
          (((a ^ b ^ res) >> 8) & HF) | ((((a ^ b) & (a ^ res)) & 0x8000) >> 13);
    z.WZ = (a + 1) & 0xFFFF;
    return res & 0xFFFF;
}

// The eight rotates and shifts of the CB page: RLC RRC RL RR SLA SRA SLL SRL.
inline uint8_t shift8(uint32_t kind, uint32_t v) {
    uint32_t res, c;
    switch (kind) {
        case 0: c = v >> 7; res = (v << 1) | c; break;
        case 1: c = v & 1; res = (v >> 1) | (c << 7); break;
        case 2: c = v >> 7; res = (v << 1) | (z.F & CF); break;
        case 3: c = v & 1; res = (v >> 1) | ((z.F & CF) << 7); break;
        case 4: c = v >> 7; res = v << 1; break;
        case 5: c = v & 1; res = (v >> 1) | (v & 0x80); break;
        case 6: c = v >> 7; res = (v << 1) | 1; break;
        default: c = v & 1; res = v >> 1; break;
    }
    res &= 0xFF;
    z.F = sz53p[res] | c;
    return static_cast<uint8_t>(res);
}

// BIT n: Z and P when the bit is clear, S for bit 7 set; the copied bits come from
// xy (the operand for a register, the high byte of the address latch for memory).
inline void bit8(uint32_t n, uint32_t v, uint32_t xy) {
    uint32_t b = v & (1u << n);
    z.F = (z.F & CF) | HF | (b ? 0 : (ZF | PF)) | (b & SF) | (xy & (YF | XF));
}

inline void daa() {
    uint32_t a = z.A, f = z.F, diff = 0, c = f & CF;
    if (c || a > 0x99) {
        diff = 0x60;
        c = CF;
    }
    if ((f & HF) || (a & 0x0F) > 9) diff |= 0x06;
    uint32_t res, h;
    if (f & NF) {
        res = (a - diff) & 0xFF;
        h = ((f & HF) && (a & 0x0F) < 6) ? HF : 0;
    } else {
        res = (a + diff) & 0xFF;
        h = ((a & 0x0F) > 9) ? HF : 0;
    }
    z.A = res;
    z.F = sz53p[res] | c | (f & NF) | h;
}

}  // namespace

// ---------------------------------------------------------------------------
// Memory callbacks on z80_ram (address modulo 0x10000; 16-bit values low byte first).

uint8_t z80_ram_read8(uint16_t address) { return mem.z80_ram[address]; }
uint16_t z80_ram_read16(uint16_t address) {
    return static_cast<uint16_t>(mem.z80_ram[address] |
                                 (mem.z80_ram[static_cast<uint16_t>(address + 1)] << 8));
}
void z80_ram_write8(uint16_t address, uint8_t value) { mem.z80_ram[address] = value; }
void z80_ram_write16(uint16_t address, uint16_t value) {
    mem.z80_ram[address] = static_cast<uint8_t>(value);
    mem.z80_ram[static_cast<uint16_t>(address + 1)] = static_cast<uint8_t>(value >> 8);
}
uint8_t* z80_ram_rebase(uint16_t address) { return mem.z80_ram + address; }

uint16_t z80_get_pc() { return static_cast<uint16_t>(z.pc - z.pc_base); }
void z80_set_pc(uint16_t address) { z.pc = z.rebase_pc(address); }
uint16_t z80_get_sp() { return static_cast<uint16_t>(z.sp - z.sp_base); }
void z80_set_sp(uint16_t address) { z.sp = z.rebase_sp(address); }

void z80_reset() {
    std::memset(&z, 0, sizeof z);
    z.read8 = z80_ram_read8;
    z.read16 = z80_ram_read16;
    z.write8 = z80_ram_write8;
    z.write16 = z80_ram_write16;
    z.port_in = z80_port_in;
    z.port_out = z80_port_out;
    z.rebase_sp = z80_ram_rebase;
    z.rebase_pc = z80_ram_rebase;
    z.pc_base = mem.z80_ram;
    z.sp_base = mem.z80_ram;
    z.A = 0;
    z.F = ZF;
    z.A2 = 0;
    z.F2 = ZF;
    z.int_mode = 1;
    z.pc = z.rebase_pc(0);
    z.sp = z.rebase_sp(0xFFFF);
}

namespace {

template <bool Direct>
void run(int32_t budget) {
    uint8_t* const mem = z.pc_base;
    uint32_t pc = static_cast<uint16_t>(z.pc - z.pc_base);
    uint32_t sp = static_cast<uint16_t>(z.sp - z.sp_base);
    int32_t cyc = budget;
    uint32_t r = z.R;
    // The value of cyc just after the last instruction that wrote the flags; SCF and
    // CCF compare it with cyc at their start to learn whether the previous
    // instruction wrote the flags.
    int32_t qat = z.Q ? cyc : INT32_MIN;
    uint32_t op;

#define T(n) (cyc -= (n))
#define QSET (qat = cyc)
#define RD(a) (Direct ? mem[(a) & 0xFFFF] : z.read8(static_cast<uint16_t>(a)))
#define WR(a, v)                                                          \
    do {                                                                  \
        if (Direct)                                                       \
            mem[(a) & 0xFFFF] = static_cast<uint8_t>(v);                  \
        else                                                              \
            z.write8(static_cast<uint16_t>(a), static_cast<uint8_t>(v));  \
    } while (0)
#define RD16(a)                                                               \
    (Direct ? static_cast<uint32_t>(mem[(a) & 0xFFFF] | (mem[((a) + 1) & 0xFFFF] << 8)) \
            : static_cast<uint32_t>(z.read16(static_cast<uint16_t>(a))))
#define WR16(a, v)                                                          \
    do {                                                                    \
        uint32_t wa_ = (a), wv_ = (v);                                      \
        if (Direct) {                                                       \
            mem[wa_ & 0xFFFF] = static_cast<uint8_t>(wv_);                  \
            mem[(wa_ + 1) & 0xFFFF] = static_cast<uint8_t>(wv_ >> 8);       \
        } else {                                                            \
            z.write16(static_cast<uint16_t>(wa_), static_cast<uint16_t>(wv_)); \
        }                                                                   \
    } while (0)
#define FETCH8() (op_ = mem[pc], pc = (pc + 1) & 0xFFFF, op_)
#define FETCH16() (op_ = mem[pc] | (mem[(pc + 1) & 0xFFFF] << 8), pc = (pc + 2) & 0xFFFF, op_)
#define PUSH(v)                  \
    do {                         \
        sp = (sp - 2) & 0xFFFF;  \
        WR16(sp, (v));           \
    } while (0)
#define POP(dst)                \
    do {                        \
        (dst) = RD16(sp);       \
        sp = (sp + 2) & 0xFFFF; \
    } while (0)
#define rA z.A
#define rF z.F
#define rB z.BC.b.h
#define rC z.BC.b.l
#define rD z.DE.b.h
#define rE z.DE.b.l
#define rH z.HL.b.h
#define rL z.HL.b.l
#define rBC z.BC.w
#define rDE z.DE.w
#define rHL z.HL.w

    uint32_t op_;

    // Interrupts are tested at the start of a run and by EI; taking one costs nothing.
#define TEST_INTERRUPTS                                                                 \
    do {                                                                                \
        if (z.irq_request & Z80_IRQ_NMI) {                                              \
            z.irq_request &= ~Z80_IRQ_NMI;                                              \
            if (z.int_flags & Z80_HALTED) {                                             \
                z.int_flags &= ~Z80_HALTED;                                             \
                pc = (pc + 1) & 0xFFFF;                                                 \
            }                                                                           \
            z.int_flags &= ~Z80_IFF1;                                                   \
            PUSH(pc);                                                                   \
            pc = 0x0066;                                                                \
        } else if ((z.irq_request & Z80_IRQ_LINE) && (z.int_flags & Z80_IFF1)) {       \
            if (z.int_flags & Z80_HALTED) {                                             \
                z.int_flags &= ~Z80_HALTED;                                             \
                pc = (pc + 1) & 0xFFFF;                                                 \
            }                                                                           \
            z.int_flags &= ~(Z80_IFF1 | Z80_IFF2);                                      \
            PUSH(pc);                                                                   \
            if (z.int_mode == 2)                                                        \
                pc = RD16((z.I << 8) | (z.irq_vector & 0xFF));                          \
            else                                                                        \
                pc = 0x0038;                                                            \
        } else {                                                                        \
            break;                                                                      \
        }                                                                               \
        z.WZ = pc;                                                                      \
        r++;                                                                            \
        qat = INT32_MIN;                                                                \
        if (z.irq_ack) z.irq_ack();                                                     \
    } while (0)

    TEST_INTERRUPTS;

    do {
        op = mem[pc];
        pc = (pc + 1) & 0xFFFF;
        r++;
    dispatch:
        switch (op) {
            case 0x00: T(4); break;
            case 0x01: T(10); rBC = FETCH16(); break;
            case 0x02: T(7); WR(rBC, rA); z.WZ = (rA << 8) | ((rBC + 1) & 0xFF); break;
            case 0x03: T(6); rBC = (rBC + 1) & 0xFFFF; break;
            case 0x04: T(4); rB = inc8(rB); QSET; break;
            case 0x05: T(4); rB = dec8(rB); QSET; break;
            case 0x06: T(7); rB = FETCH8(); break;
            case 0x07:
                T(4);
                rA = ((rA << 1) | (rA >> 7)) & 0xFF;
                rF = (rF & (SF | ZF | PF)) | (rA & (YF | XF | CF));
                QSET;
                break;
            case 0x08: {
                T(4);
                uint32_t t = rA; rA = z.A2; z.A2 = t;
                t = rF; rF = z.F2; z.F2 = t;
                break;
            }
            case 0x09: T(11); rHL = add16(rHL, rBC); QSET; break;
            case 0x0A: T(7); rA = RD(rBC); z.WZ = (rBC + 1) & 0xFFFF; break;
            case 0x0B: T(6); rBC = (rBC - 1) & 0xFFFF; break;
            case 0x0C: T(4); rC = inc8(rC); QSET; break;
            case 0x0D: T(4); rC = dec8(rC); QSET; break;
            case 0x0E: T(7); rC = FETCH8(); break;
            case 0x0F: {
                T(4);
                uint32_t c = rA & 1;
                rA = (rA >> 1) | (c << 7);
                rF = (rF & (SF | ZF | PF)) | (rA & (YF | XF)) | c;
                QSET;
                break;
            }
            case 0x10: {
                T(8);
                int8_t d = static_cast<int8_t>(FETCH8());
                if (--rB) {
                    T(5);
                    pc = (pc + d) & 0xFFFF;
                    z.WZ = pc;
                }
                break;
            }
            case 0x11: T(10); rDE = FETCH16(); break;
            case 0x12: T(7); WR(rDE, rA); z.WZ = (rA << 8) | ((rDE + 1) & 0xFF); break;
            case 0x13: T(6); rDE = (rDE + 1) & 0xFFFF; break;
            case 0x14: T(4); rD = inc8(rD); QSET; break;
            case 0x15: T(4); rD = dec8(rD); QSET; break;
            case 0x16: T(7); rD = FETCH8(); break;
            case 0x17: {
                T(4);
                uint32_t c = rA >> 7;
                rA = ((rA << 1) | (rF & CF)) & 0xFF;
                rF = (rF & (SF | ZF | PF)) | (rA & (YF | XF)) | c;
                QSET;
                break;
            }
            case 0x18: {
                T(12);
                int8_t d = static_cast<int8_t>(FETCH8());
                pc = (pc + d) & 0xFFFF;
                z.WZ = pc;
                break;
            }
            case 0x19: T(11); rHL = add16(rHL, rDE); QSET; break;
            case 0x1A: T(7); rA = RD(rDE); z.WZ = (rDE + 1) & 0xFFFF; break;
            case 0x1B: T(6); rDE = (rDE - 1) & 0xFFFF; break;
            case 0x1C: T(4); rE = inc8(rE); QSET; break;
            case 0x1D: T(4); rE = dec8(rE); QSET; break;
            case 0x1E: T(7); rE = FETCH8(); break;
            case 0x1F: {
                T(4);
                uint32_t c = rA & 1;
                rA = (rA >> 1) | ((rF & CF) << 7);
                rF = (rF & (SF | ZF | PF)) | (rA & (YF | XF)) | c;
                QSET;
                break;
            }
#define JR_IF(cond)                                     \
    {                                                   \
        int8_t d = static_cast<int8_t>(FETCH8());       \
        if (cond) {                                     \
            T(12);                                      \
            pc = (pc + d) & 0xFFFF;                     \
            z.WZ = pc;                                  \
        } else {                                        \
            T(7);                                       \
        }                                               \
        break;                                          \
    }
            case 0x20: JR_IF(!(rF & ZF))
            case 0x28: JR_IF(rF & ZF)
            case 0x30: JR_IF(!(rF & CF))
            case 0x38: JR_IF(rF & CF)
            case 0x21: T(10); rHL = FETCH16(); break;
            case 0x22: {
                T(16);
                uint32_t a = FETCH16();
                WR16(a, rHL);
                z.WZ = (a + 1) & 0xFFFF;
                break;
            }
            case 0x23: T(6); rHL = (rHL + 1) & 0xFFFF; break;
            case 0x24: T(4); rH = inc8(rH); QSET; break;
            case 0x25: T(4); rH = dec8(rH); QSET; break;
            case 0x26: T(7); rH = FETCH8(); break;
            case 0x27: T(4); daa(); QSET; break;
            case 0x29: T(11); rHL = add16(rHL, rHL); QSET; break;
            case 0x2A: {
                T(16);
                uint32_t a = FETCH16();
                rHL = RD16(a);
                z.WZ = (a + 1) & 0xFFFF;
                break;
            }
            case 0x2B: T(6); rHL = (rHL - 1) & 0xFFFF; break;
            case 0x2C: T(4); rL = inc8(rL); QSET; break;
            case 0x2D: T(4); rL = dec8(rL); QSET; break;
            case 0x2E: T(7); rL = FETCH8(); break;
            case 0x2F:
                T(4);
                rA ^= 0xFF;
                rF = (rF & (SF | ZF | PF | CF)) | HF | NF | (rA & (YF | XF));
                QSET;
                break;
            case 0x31: T(10); sp = FETCH16(); break;
            case 0x32: {
                T(13);
                uint32_t a = FETCH16();
                WR(a, rA);
                z.WZ = (rA << 8) | ((a + 1) & 0xFF);
                break;
            }
            case 0x33: T(6); sp = (sp + 1) & 0xFFFF; break;
            case 0x34: T(11); WR(rHL, inc8(RD(rHL))); QSET; break;
            case 0x35: T(11); WR(rHL, dec8(RD(rHL))); QSET; break;
            case 0x36: T(10); WR(rHL, FETCH8()); break;
            case 0x37: {
                uint32_t q = (qat == cyc) ? rF : 0;
                T(4);
                rF = (rF & (SF | ZF | PF)) | CF | (((q ^ rF) | rA) & (YF | XF));
                QSET;
                break;
            }
            case 0x39: T(11); rHL = add16(rHL, sp); QSET; break;
            case 0x3A: {
                T(13);
                uint32_t a = FETCH16();
                rA = RD(a);
                z.WZ = (a + 1) & 0xFFFF;
                break;
            }
            case 0x3B: T(6); sp = (sp - 1) & 0xFFFF; break;
            case 0x3C: T(4); rA = inc8(static_cast<uint8_t>(rA)); QSET; break;
            case 0x3D: T(4); rA = dec8(static_cast<uint8_t>(rA)); QSET; break;
            case 0x3E: T(7); rA = FETCH8(); break;
            case 0x3F: {
                uint32_t q = (qat == cyc) ? rF : 0;
                T(4);
                rF = ((rF & (SF | ZF | PF | CF)) | ((rF & CF) << 4) | (((q ^ rF) | rA) & (YF | XF))) ^
                     CF;
                QSET;
                break;
            }

#define LD_BLOCK(base, dst)                          \
    case base + 0: T(4); dst = rB; break;            \
    case base + 1: T(4); dst = rC; break;            \
    case base + 2: T(4); dst = rD; break;            \
    case base + 3: T(4); dst = rE; break;            \
    case base + 4: T(4); dst = rH; break;            \
    case base + 5: T(4); dst = rL; break;            \
    case base + 6: T(7); dst = RD(rHL); break;        \
    case base + 7: T(4); dst = static_cast<uint8_t>(rA); break;
            LD_BLOCK(0x40, rB)
            LD_BLOCK(0x48, rC)
            LD_BLOCK(0x50, rD)
            LD_BLOCK(0x58, rE)
            LD_BLOCK(0x60, rH)
            LD_BLOCK(0x68, rL)
            LD_BLOCK(0x78, rA)
            case 0x70: T(7); WR(rHL, rB); break;
            case 0x71: T(7); WR(rHL, rC); break;
            case 0x72: T(7); WR(rHL, rD); break;
            case 0x73: T(7); WR(rHL, rE); break;
            case 0x74: T(7); WR(rHL, rH); break;
            case 0x75: T(7); WR(rHL, rL); break;
            case 0x77: T(7); WR(rHL, rA); break;
            case 0x76:
                // HALT ends the run on itself; an interrupt moves the PC past it.
                T(4);
                pc = (pc - 1) & 0xFFFF;
                z.int_flags |= Z80_HALTED;
                goto done;

#define ALU_BLOCK(base, fn)                          \
    case base + 0: T(4); fn(rB); QSET; break;        \
    case base + 1: T(4); fn(rC); QSET; break;        \
    case base + 2: T(4); fn(rD); QSET; break;        \
    case base + 3: T(4); fn(rE); QSET; break;        \
    case base + 4: T(4); fn(rH); QSET; break;        \
    case base + 5: T(4); fn(rL); QSET; break;        \
    case base + 6: T(7); fn(RD(rHL)); QSET; break;    \
    case base + 7: T(4); fn(rA); QSET; break;
            ALU_BLOCK(0x80, alu_add)
            ALU_BLOCK(0x88, alu_adc)
            ALU_BLOCK(0x90, alu_sub)
            ALU_BLOCK(0x98, alu_sbc)
            ALU_BLOCK(0xA0, alu_and)
            ALU_BLOCK(0xA8, alu_xor)
            ALU_BLOCK(0xB0, alu_or)
            ALU_BLOCK(0xB8, alu_cp)

#define RET_IF(cond)            \
    if (cond) {                 \
        T(11);                  \
        POP(pc);                \
        z.WZ = pc;              \
    } else {                    \
        T(5);                   \
    }                           \
    break;
#define JP_IF(cond)                  \
    {                                \
        T(10);                       \
        uint32_t a = FETCH16();      \
        z.WZ = a;                    \
        if (cond) pc = a;            \
        break;                       \
    }
#define CALL_IF(cond)                \
    {                                \
        uint32_t a = FETCH16();      \
        z.WZ = a;                    \
        if (cond) {                  \
            T(17);                   \
            PUSH(pc);                \
            pc = a;                  \
        } else {                     \
            T(10);                   \
        }                            \
        break;                       \
    }
#define RST(a)      \
    T(11);          \
    PUSH(pc);       \
    pc = (a);       \
    z.WZ = pc;      \
    break;
            case 0xC0: RET_IF(!(rF & ZF))
            case 0xC8: RET_IF(rF & ZF)
            case 0xD0: RET_IF(!(rF & CF))
            case 0xD8: RET_IF(rF & CF)
            case 0xE0: RET_IF(!(rF & PF))
            case 0xE8: RET_IF(rF & PF)
            case 0xF0: RET_IF(!(rF & SF))
            case 0xF8: RET_IF(rF & SF)
            case 0xC2: JP_IF(!(rF & ZF))
            case 0xCA: JP_IF(rF & ZF)
            case 0xD2: JP_IF(!(rF & CF))
            case 0xDA: JP_IF(rF & CF)
            case 0xE2: JP_IF(!(rF & PF))
            case 0xEA: JP_IF(rF & PF)
            case 0xF2: JP_IF(!(rF & SF))
            case 0xFA: JP_IF(rF & SF)
            case 0xC3: JP_IF(true)
            case 0xC4: CALL_IF(!(rF & ZF))
            case 0xCC: CALL_IF(rF & ZF)
            case 0xD4: CALL_IF(!(rF & CF))
            case 0xDC: CALL_IF(rF & CF)
            case 0xE4: CALL_IF(!(rF & PF))
            case 0xEC: CALL_IF(rF & PF)
            case 0xF4: CALL_IF(!(rF & SF))
            case 0xFC: CALL_IF(rF & SF)
            case 0xCD: CALL_IF(true)
            case 0xC7: RST(0x00)
            case 0xCF: RST(0x08)
            case 0xD7: RST(0x10)
            case 0xDF: RST(0x18)
            case 0xE7: RST(0x20)
            case 0xEF: RST(0x28)
            case 0xF7: RST(0x30)
            case 0xFF: RST(0x38)
            case 0xC9: T(10); POP(pc); z.WZ = pc; break;
            case 0xC1: T(10); POP(rBC); break;
            case 0xD1: T(10); POP(rDE); break;
            case 0xE1: T(10); POP(rHL); break;
            case 0xF1: {
                T(10);
                uint32_t v;
                POP(v);
                rF = v & 0xFF;
                rA = v >> 8;
                break;
            }
            case 0xC5: T(11); PUSH(rBC); break;
            case 0xD5: T(11); PUSH(rDE); break;
            case 0xE5: T(11); PUSH(rHL); break;
            case 0xF5: T(11); PUSH((rA << 8) | rF); break;
            case 0xC6: T(7); alu_add(FETCH8()); QSET; break;
            case 0xCE: T(7); alu_adc(FETCH8()); QSET; break;
            case 0xD6: T(7); alu_sub(FETCH8()); QSET; break;
            case 0xDE: T(7); alu_sbc(FETCH8()); QSET; break;
            case 0xE6: T(7); alu_and(FETCH8()); QSET; break;
            case 0xEE: T(7); alu_xor(FETCH8()); QSET; break;
            case 0xF6: T(7); alu_or(FETCH8()); QSET; break;
            case 0xFE: T(7); alu_cp(FETCH8()); QSET; break;
            case 0xD3: {
                T(11);
                uint32_t n = FETCH8();
                z.port_out(static_cast<uint16_t>((rA << 8) | n), static_cast<uint8_t>(rA));
                z.WZ = (rA << 8) | ((n + 1) & 0xFF);
                break;
            }
            case 0xDB: {
                T(11);
                uint32_t port = (rA << 8) | FETCH8();
                rA = z.port_in(static_cast<uint16_t>(port));
                z.WZ = (port + 1) & 0xFFFF;
                break;
            }
            case 0xD9: {
                T(4);
                uint32_t t = rBC; rBC = z.BC2.w; z.BC2.w = t;
                t = rDE; rDE = z.DE2.w; z.DE2.w = t;
                t = rHL; rHL = z.HL2.w; z.HL2.w = t;
                break;
            }
            case 0xE3: {
                T(19);
                uint32_t t = RD16(sp);
                WR16(sp, rHL);
                rHL = t;
                z.WZ = t;
                break;
            }
            case 0xE9: T(4); pc = rHL; break;
            case 0xEB: {
                T(4);
                uint32_t t = rDE; rDE = rHL; rHL = t;
                break;
            }
            case 0xF3: T(4); z.int_flags &= ~(Z80_IFF1 | Z80_IFF2); break;
            case 0xFB:
                // EI finding interrupts disabled takes a pending one at once.
                if (!(z.int_flags & Z80_IFF1)) {
                    T(8);
                    z.int_flags |= Z80_IFF1 | Z80_IFF2;
                    TEST_INTERRUPTS;
                } else {
                    T(4);
                    z.int_flags |= Z80_IFF1 | Z80_IFF2;
                }
                break;
            case 0xF9: T(6); sp = rHL; break;

            case 0xCB: {
                op = FETCH8();
                r++;
                uint32_t idx = op & 7, n = (op >> 3) & 7;
                if (idx == 6) {
                    uint32_t v = RD(rHL);
                    switch (op >> 6) {
                        case 0: T(15); WR(rHL, shift8(n, v)); QSET; break;
                        case 1: T(12); bit8(n, v, z.WZ >> 8); QSET; break;
                        case 2: T(15); WR(rHL, v & ~(1u << n)); break;
                        default: T(15); WR(rHL, v | (1u << n)); break;
                    }
                } else {
                    uint8_t* p = reg8[idx];
                    switch (op >> 6) {
                        case 0: T(8); *p = shift8(n, *p); QSET; break;
                        case 1: T(8); bit8(n, *p, *p); QSET; break;
                        case 2: T(8); *p &= static_cast<uint8_t>(~(1u << n)); break;
                        default: T(8); *p |= static_cast<uint8_t>(1u << n); break;
                    }
                }
                break;
            }

            case 0xED: {
                op = FETCH8();
                r++;
                switch (op) {
#define ED_RR(op4) ((op4) == 0 ? rBC : (op4) == 1 ? rDE : (op4) == 2 ? rHL : sp)
                    case 0x40: case 0x48: case 0x50: case 0x58:
                    case 0x60: case 0x68: case 0x70: case 0x78: {
                        T(12);
                        uint32_t v = z.port_in(static_cast<uint16_t>(rBC));
                        z.WZ = (rBC + 1) & 0xFFFF;
                        if (op != 0x70) *reg8[(op >> 3) & 7] = static_cast<uint8_t>(v);
                        rF = (rF & CF) | sz53p[v];
                        QSET;
                        break;
                    }
                    case 0x41: case 0x49: case 0x51: case 0x59:
                    case 0x61: case 0x69: case 0x71: case 0x79: {
                        T(12);
                        uint8_t v = op == 0x71 ? 0 : *reg8[(op >> 3) & 7];
                        z.port_out(static_cast<uint16_t>(rBC), v);
                        z.WZ = (rBC + 1) & 0xFFFF;
                        break;
                    }
                    case 0x42: T(15); rHL = sbc16(rHL, rBC); QSET; break;
                    case 0x52: T(15); rHL = sbc16(rHL, rDE); QSET; break;
                    case 0x62: T(15); rHL = sbc16(rHL, rHL); QSET; break;
                    case 0x72: T(15); rHL = sbc16(rHL, sp); QSET; break;
                    case 0x4A: T(15); rHL = adc16(rHL, rBC); QSET; break;
                    case 0x5A: T(15); rHL = adc16(rHL, rDE); QSET; break;
                    case 0x6A: T(15); rHL = adc16(rHL, rHL); QSET; break;
                    case 0x7A: T(15); rHL = adc16(rHL, sp); QSET; break;
                    case 0x43: case 0x53: case 0x63: case 0x73: {
                        T(20);
                        uint32_t a = FETCH16();
                        WR16(a, ED_RR((op >> 4) & 3));
                        z.WZ = (a + 1) & 0xFFFF;
                        break;
                    }
                    case 0x4B: case 0x5B: case 0x6B: case 0x7B: {
                        T(20);
                        uint32_t a = FETCH16();
                        uint32_t v = RD16(a);
                        z.WZ = (a + 1) & 0xFFFF;
                        switch ((op >> 4) & 3) {
                            case 0: rBC = v; break;
                            case 1: rDE = v; break;
                            case 2: rHL = v; break;
                            default: sp = v; break;
                        }
                        break;
                    }
                    case 0x44: case 0x4C: case 0x54: case 0x5C:
                    case 0x64: case 0x6C: case 0x74: case 0x7C: {
                        T(8);
                        uint32_t v = rA;
                        rA = 0;
                        alu_sub(v);
                        QSET;
                        break;
                    }
                    case 0x45: case 0x4D: case 0x55: case 0x5D:
                    case 0x65: case 0x6D: case 0x75: case 0x7D:
                        // RETN and RETI: IFF1 takes IFF2 back.
                        T(14);
                        POP(pc);
                        z.WZ = pc;
                        if (z.int_flags & Z80_IFF2)
                            z.int_flags |= Z80_IFF1;
                        else
                            z.int_flags &= ~Z80_IFF1;
                        break;
                    case 0x46: case 0x4E: case 0x66: case 0x6E: T(8); z.int_mode = 0; break;
                    case 0x56: case 0x76: T(8); z.int_mode = 1; break;
                    case 0x5E: case 0x7E: T(8); z.int_mode = 2; break;
                    case 0x47: T(9); z.I = rA; break;
                    case 0x4F: T(9); z.R = rA; r = rA; break;
                    case 0x57:
                        T(9);
                        rA = z.I;
                        rF = (rF & CF) | sz53[rA] | ((z.int_flags & Z80_IFF2) ? PF : 0);
                        QSET;
                        break;
                    case 0x5F:
                        T(9);
                        rA = (z.R & 0x80) | (r & 0x7F);
                        rF = (rF & CF) | sz53[rA] | ((z.int_flags & Z80_IFF2) ? PF : 0);
                        QSET;
                        break;
                    case 0x67: {
                        T(18);
                        uint32_t v = RD(rHL);
                        WR(rHL, ((rA << 4) | (v >> 4)) & 0xFF);
                        rA = (rA & 0xF0) | (v & 0x0F);
                        rF = (rF & CF) | sz53p[rA];
                        z.WZ = (rHL + 1) & 0xFFFF;
                        QSET;
                        break;
                    }
                    case 0x6F: {
                        T(18);
                        uint32_t v = RD(rHL);
                        WR(rHL, ((v << 4) | (rA & 0x0F)) & 0xFF);
                        rA = (rA & 0xF0) | (v >> 4);
                        rF = (rF & CF) | sz53p[rA];
                        z.WZ = (rHL + 1) & 0xFFFF;
                        QSET;
                        break;
                    }

                    // Block transfers. A repeat that goes round again leaves the PC on
                    // the instruction and copies bits 13 and 11 of the PC into Y and X.
                    case 0xA0: case 0xA8: case 0xB0: case 0xB8: {
                        T(16);
                        uint32_t v = RD(rHL);
                        WR(rDE, v);
                        uint32_t step = (op & 0x08) ? 0xFFFF : 1;
                        rHL = (rHL + step) & 0xFFFF;
                        rDE = (rDE + step) & 0xFFFF;
                        rBC = (rBC - 1) & 0xFFFF;
                        uint32_t n = v + rA;
                        rF = (rF & (SF | ZF | CF)) | (rBC ? PF : 0) | (n & XF) | ((n << 4) & YF);
                        if ((op & 0x10) && rBC) {
                            T(5);
                            pc = (pc - 2) & 0xFFFF;
                            z.WZ = (pc + 1) & 0xFFFF;
                            rF = (rF & ~(YF | XF)) | ((pc >> 8) & (YF | XF));
                        }
                        QSET;
                        break;
                    }
                    case 0xA1: case 0xA9: case 0xB1: case 0xB9: {
                        T(16);
                        uint32_t v = RD(rHL);
                        uint32_t res = (rA - v) & 0xFF;
                        uint32_t h = (rA ^ v ^ res) & HF;
                        uint32_t step = (op & 0x08) ? 0xFFFF : 1;
                        rHL = (rHL + step) & 0xFFFF;
                        z.WZ = (z.WZ + step) & 0xFFFF;
                        rBC = (rBC - 1) & 0xFFFF;
                        uint32_t n = res - (h >> 4);
                        rF = (rF & CF) | NF | (sz53[res] & (SF | ZF)) | h | (rBC ? PF : 0) |
                             (n & XF) | ((n << 4) & YF);
                        if ((op & 0x10) && rBC && res) {
                            T(5);
                            pc = (pc - 2) & 0xFFFF;
                            z.WZ = (pc + 1) & 0xFFFF;
                            rF = (rF & ~(YF | XF)) | ((pc >> 8) & (YF | XF));
                        }
                        QSET;
                        break;
                    }
                    case 0xA2: case 0xAA: case 0xB2: case 0xBA:
                    case 0xA3: case 0xAB: case 0xB3: case 0xBB: {
                        T(16);
                        uint32_t v, k;
                        uint32_t step = (op & 0x08) ? 0xFFFF : 1;
                        if (op & 1) {  // OUTI, OUTD, OTIR, OTDR
                            v = RD(rHL);
                            rB = static_cast<uint8_t>(rB - 1);
                            z.WZ = (rBC + step) & 0xFFFF;
                            z.port_out(static_cast<uint16_t>(rBC), static_cast<uint8_t>(v));
                            rHL = (rHL + step) & 0xFFFF;
                            k = v + rL;
                        } else {  // INI, IND, INIR, INDR
                            v = z.port_in(static_cast<uint16_t>(rBC));
                            z.WZ = (rBC + step) & 0xFFFF;
                            WR(rHL, v);
                            rHL = (rHL + step) & 0xFFFF;
                            rB = static_cast<uint8_t>(rB - 1);
                            k = v + ((rC + step) & 0xFF);
                        }
                        uint32_t b = rB;
                        uint32_t f = sz53[b] | ((v >> 6) & NF) | (k > 0xFF ? (HF | CF) : 0) |
                                     parity[(k & 7) ^ b];
                        if ((op & 0x10) && b) {
                            T(5);
                            pc = (pc - 2) & 0xFFFF;
                            z.WZ = (pc + 1) & 0xFFFF;
                            f = (f & ~(YF | XF | HF | PF)) | ((pc >> 8) & (YF | XF)) |
                                (f & PF);
                            if (f & CF) {
                                if (v & 0x80) {
                                    f ^= parity[(b - 1) & 7] ^ PF;
                                    f |= (b & 0x0F) == 0x00 ? HF : 0;
                                } else {
                                    f ^= parity[(b + 1) & 7] ^ PF;
                                    f |= (b & 0x0F) == 0x0F ? HF : 0;
                                }
                            } else {
                                f ^= parity[b & 7] ^ PF;
                            }
                        }
                        rF = f;
                        QSET;
                        break;
                    }
                    default: T(8); break;  // the rest of the page does nothing
                }
                break;
            }

            case 0xDD: {
                op = FETCH8();
                r++;
#define XY z.IX.w
#define XYH z.IX.b.h
#define XYL z.IX.b.l
#include "cpu/z80/z80_xy.inc"
#undef XY
#undef XYH
#undef XYL
                break;
            }
            case 0xFD: {
                op = FETCH8();
                r++;
#define XY z.IY.w
#define XYH z.IY.b.h
#define XYL z.IY.b.l
#include "cpu/z80/z80_xy.inc"
#undef XY
#undef XYH
#undef XYL
                break;
            }
        }
    } while (cyc >= 0);

done:
    z.pc = z.rebase_pc(static_cast<uint16_t>(pc));
    z.sp = z.rebase_sp(static_cast<uint16_t>(sp));
    z.R = (z.R & 0x80) | (r & 0x7F);
    z.Q = (qat == cyc) ? 1 : 0;
    z.left = cyc;
}

#undef T
#undef QSET
#undef RD
#undef WR
#undef RD16
#undef WR16
#undef FETCH8
#undef FETCH16
#undef PUSH
#undef POP
#undef rA
#undef rF
#undef rB
#undef rC
#undef rD
#undef rE
#undef rH
#undef rL
#undef rBC
#undef rDE
#undef rHL

}  // namespace

void z80_run(int32_t budget) {
    if (!z.pc_base) return;  // no memory yet
    if (z.read8 == z80_ram_read8 && z.write8 == z80_ram_write8 && z.read16 == z80_ram_read16 &&
        z.write16 == z80_ram_write16 && z.pc_base == mem.z80_ram)
        run<true>(budget);
    else
        run<false>(budget);
}

void z80_nmi() { z.irq_request |= Z80_IRQ_NMI; }

void ym2610_irq(int state) {
    if (state)
        z.irq_request |= Z80_IRQ_LINE;
    else
        z.irq_request &= ~Z80_IRQ_LINE;
}

// Only the low 8 bits of the port number are decoded. The ports a sound program
// uses to switch its NMI or its banks do nothing here: the NMI is always on and
// the whole address space is RAM.
uint8_t z80_port_in(uint16_t port) {
    switch (port & 0xFF) {
        case 0x00: sound_command_pending = 0; return sound_command;
        case 0x04: return ym2610_read(0);
        case 0x05: return ym2610_read(1);
        case 0x06: return ym2610_read(2);
        default: return 0;
    }
}

void z80_port_out(uint16_t port, uint8_t value) {
    switch (port & 0xFF) {
        case 0x04: ym2610_write(0, value); break;
        case 0x05: ym2610_write(1, value); break;
        case 0x06: ym2610_write(2, value); break;
        case 0x07: ym2610_write(3, value); break;
        case 0x0C: sound_reply = value; break;
        default: break;
    }
}

void sound_command_write(uint8_t value) {
    sound_command = value;
    sound_command_pending = 1;
    z80_nmi();
}
