// The Z80 interpreter. The console's side of it (the latches, the sound chip on
// its ports, the chip's interrupt line) is the sound CPU's glue in memmap/.
//
// The interpreter keeps the programmer's registers in z80_context and only PC, SP,
// the T-state budget, the refresh counter and the flag-write stamp in locals; the
// context's pc, sp and R are brought up to date when the run ends. When the
// memory callbacks are the plain-RAM ones installed by z80_reset (always, in the
// console) memory is read and written straight through pc_base; otherwise every data
// access goes through the callbacks, so that a harness can put its own memory in.
// Opcodes and operands are always fetched through pc_base, the PC's host memory.
#include "cpu/z80/z80.h"

#include <array>
#include <climits>
#include <cstring>

#include "common/memory.h"

// Read by the JR Z opcode alone. When it is false the polling loop recognised there runs turn by
// turn; when true, whole turns are taken off the budget in one step, with the same registers,
// T-states and refresh count at the end.
bool z80_skip_idle_loops = true;

namespace {

// An alias of the global context, so a register or flag changed by a helper here is at once seen
// by the opcode bodies in run, which reach the same fields through their rA, rF, rHL macros.
Z80Context& z = z80_context;

// The masks are the bit positions in F, and the flag formulas below lean on them: a sign-bit
// overflow of 0x80 shifted right by 5 lands on PF, carry bit 8 shifted right by 8 lands on CF, and
// CF shifted left by 4 lands on HF.
constexpr uint8_t CF = 0x01, NF = 0x02, PF = 0x04, XF = 0x08, HF = 0x10, YF = 0x20, ZF = 0x40,
                  SF = 0x80;

// None of the entries contains C, H or N, so a caller ORs those in and gets them cleared when it
// adds nothing.
struct FlagTables {
    std::array<uint8_t, 256> sz53{};   // S, Z and the two copied bits of a result
    std::array<uint8_t, 256> sz53p{};  // the same with even parity in P
    std::array<uint8_t, 256> par{};    // PF when the byte has even parity
};

// Worked out by the compiler, with no set-up call needed before the first run. Entry 0 gets ZF in
// sz53 (0x40) and, having no bits set, even parity, so sz53p is 0x44. Entry 0x80 has one bit set,
// so both tables hold 0x80.
constexpr FlagTables make_flag_tables() {
    FlagTables t{};
    for (int i = 0; i < 256; i++) {
        int bits = 0;
        for (int b = 0; b < 8; b++) bits += (i >> b) & 1;
        uint8_t p = (bits & 1) ? 0 : PF;
        // S, Y and X are bits 7, 5 and 3 of F and of the result alike, so they are copied by a
        // mask without shifting.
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
    // The operands are 0..255 and the sum is kept in 32 bits, so the carry shows up as bit 8. a ^
    // v ^ res has a 1 wherever a carry entered a bit, and bit 4 of it is H. Overflow needs equal
    // operand signs and a different result sign. 0x7F + 0x01 gives 0x80 with S, H and P set, F =
    // 0x94.
    uint32_t a = z.A, res = a + v;
    z.F = sz53[res & 0xFF] | ((res >> 8) & CF) | ((a ^ v ^ res) & HF) |
          (((~(a ^ v) & (a ^ res)) & 0x80) >> 5);
    z.A = res & 0xFF;
}
// The old carry joins the sum before F is overwritten. The XOR formula for H still holds, since it
// shows the carries that entered each bit, the incoming one included: A = 0xFF plus 0 with carry
// set gives A = 0 and F = 0x51 (Z, H, C).
inline void alu_adc(uint32_t v) {
    uint32_t a = z.A, res = a + v + (z.F & CF);
    z.F = sz53[res & 0xFF] | ((res >> 8) & CF) | ((a ^ v ^ res) & HF) |
          (((~(a ^ v) & (a ^ res)) & 0x80) >> 5);
    z.A = res & 0xFF;
}
// The unsigned subtraction wraps when v is larger than A, which sets bit 8 and so C: 0x10 - 0x20
// gives A = 0xF0 and F = 0xA3 (S, Y, N, C). Overflow here needs operands of different signs. NEG
// also uses this, with A cleared first.
inline void alu_sub(uint32_t v) {
    uint32_t a = z.A, res = a - v;
    z.F = sz53[res & 0xFF] | ((res >> 8) & CF) | NF | ((a ^ v ^ res) & HF) |
          ((((a ^ v) & (a ^ res)) & 0x80) >> 5);
    z.A = res & 0xFF;
}
// The borrow is taken from the old F before it is replaced. With v equal to A the result is 0 when
// carry was clear and 0xFF when it was set, and the carry comes out as it went in.
inline void alu_sbc(uint32_t v) {
    uint32_t a = z.A, res = a - v - (z.F & CF);
    z.F = sz53[res & 0xFF] | ((res >> 8) & CF) | NF | ((a ^ v ^ res) & HF) |
          ((((a ^ v) & (a ^ res)) & 0x80) >> 5);
    z.A = res & 0xFF;
}
// H is set whatever the operands, and C and N are cleared because the table holds neither. A AND A
// therefore leaves A alone and only sets flags; the idle-loop shortcut in JR Z has to reproduce
// that H.
inline void alu_and(uint32_t v) {
    z.A &= v;
    z.F = sz53p[z.A] | HF;
}
// C, H and N come out clear, so XOR A gives A = 0 and F = 0x44 (Z and P).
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
    // Same arithmetic as alu_sub, but A is not stored. With A = 0x28 and v = 0x28 the difference
    // is 0, yet Y and X come from the operand, so F is 0x6A where a SUB would leave 0x42.
    uint32_t a = z.A, res = a - v;
    z.F = (sz53[res & 0xFF] & (SF | ZF)) | (v & (YF | XF)) | ((res >> 8) & CF) | NF |
          ((a ^ v ^ res) & HF) | ((((a ^ v) & (a ^ res)) & 0x80) >> 5);
}
// C is carried over from the old F, so a multi-byte addition can step a counter between its parts.
// H is set when the low nibble wraps to 0 (0x0F to 0x10), and P marks the single signed overflow,
// 0x7F to 0x80. The caller stores the result.
inline uint8_t inc8(uint8_t v) {
    uint8_t res = static_cast<uint8_t>(v + 1);
    z.F = (z.F & CF) | sz53[res] | ((res & 0x0F) == 0 ? HF : 0) | (res == 0x80 ? PF : 0);
    return res;
}
// The mirror of inc8: C survives, H is set when the low nibble borrowed and became 0x0F, and P
// marks 0x80 to 0x7F. DJNZ does not go through here because it must leave F untouched.
inline uint8_t dec8(uint8_t v) {
    uint8_t res = static_cast<uint8_t>(v - 1);
    z.F = (z.F & CF) | NF | sz53[res] | ((res & 0x0F) == 0x0F ? HF : 0) | (res == 0x7F ? PF : 0);
    return res;
}

// 16-bit arithmetic; each leaves the first operand + 1 in WZ.
inline uint32_t add16(uint32_t a, uint32_t b) {
    // S, Z and P keep their old values, unlike in adc16. H is the carry out of bit 11, found as
    // bit 12 of the XOR and moved down by 8: 0x0FFF + 0x0001 gives 0x1000 with H set and C clear.
    // Y and X come from the high byte of the sum.
    uint32_t res = a + b;
    z.F = (z.F & (SF | ZF | PF)) | ((res >> 16) & CF) | ((res >> 8) & (YF | XF)) |
          (((a ^ b ^ res) >> 8) & HF);
    z.WZ = (a + 1) & 0xFFFF;
    return res & 0xFFFF;
}
// Replaces every flag, so Z is tested on the whole 16 bits and not on a byte. The overflow sits in
// bit 15 and is moved down by 13 to reach P: 0x7FFF + 0 with carry set gives 0x8000 with S, H and
// P set.
inline uint32_t adc16(uint32_t a, uint32_t b) {
    uint32_t res = a + b + (z.F & CF);
    z.F = ((res >> 8) & (SF | YF | XF)) | ((res & 0xFFFF) ? 0 : ZF) | ((res >> 16) & CF) |
          (((a ^ b ^ res) >> 8) & HF) | (((~(a ^ b) & (a ^ res)) & 0x8000) >> 13);
    z.WZ = (a + 1) & 0xFFFF;
    return res & 0xFFFF;
}
// The borrow wraps the 32-bit difference, which makes bit 16 the carry. Subtracting a register
// pair from itself gives 0 with carry clear and 0xFFFF with carry set.
inline uint32_t sbc16(uint32_t a, uint32_t b) {
    uint32_t res = a - b - (z.F & CF);
    z.F = ((res >> 8) & (SF | YF | XF)) | ((res & 0xFFFF) ? 0 : ZF) | ((res >> 16) & CF) | NF |
          (((a ^ b ^ res) >> 8) & HF) | ((((a ^ b) & (a ^ res)) & 0x8000) >> 13);
    z.WZ = (a + 1) & 0xFFFF;
    return res & 0xFFFF;
}

// The eight rotates and shifts of the CB page: RLC RRC RL RR SLA SRA SLL SRL.
inline uint8_t shift8(uint32_t kind, uint32_t v) {
    // v must be 0..255: c is taken as v >> 7 or v & 1 and ORed into F as it stands, because CF is
    // bit 0. Bits shifted above bit 7 are masked off after the switch. With v = 0x81 and carry
    // clear, kinds 0 to 7 give 0x03, 0xC0, 0x02, 0x40, 0x02, 0xC0, 0x03 and 0x40, each with C set.
    uint32_t res, c;
    switch (kind) {
        case 0:
            c = v >> 7;
            res = (v << 1) | c;
            break;
        case 1:
            c = v & 1;
            res = (v >> 1) | (c << 7);
            break;
        case 2:
            // Kinds 2 and 3 rotate through the old carry, so z.F must still hold the previous
            // instruction's flags here; it is rewritten only after the switch.
            c = v >> 7;
            res = (v << 1) | (z.F & CF);
            break;
        case 3:
            c = v & 1;
            res = (v >> 1) | ((z.F & CF) << 7);
            break;
        case 4:
            c = v >> 7;
            res = v << 1;
            break;
        case 5:
            c = v & 1;
            res = (v >> 1) | (v & 0x80);
            break;
        case 6:
            c = v >> 7;
            res = (v << 1) | 1;
            break;
        default:
            c = v & 1;
            res = v >> 1;
            break;
    }
    res &= 0xFF;
    z.F = sz53p[res] | c;
    return static_cast<uint8_t>(res);
}

// BIT n: Z and P when the bit is clear, S for bit 7 set; the copied bits come from
// xy (the operand for a register, the high byte of the address latch for memory).
inline void bit8(uint32_t n, uint32_t v, uint32_t xy) {
    // b is the tested bit in its own position, so b & SF can be nonzero only for n = 7. C is kept
    // from the old F, H is set and N is cleared.
    uint32_t b = v & (1u << n);
    z.F = (z.F & CF) | HF | (b ? 0 : (ZF | PF)) | (b & SF) | (xy & (YF | XF));
}

// Corrects A after a BCD addition or subtraction, using the C, H and N left by it. 0x15 + 0x27
// leaves 0x3C; the low digit is above 9, so 0x06 is added and A becomes 0x42. For 0x42 - 0x15 =
// 0x2D with N and H set, 0x06 is subtracted and A becomes 0x27.
inline void daa() {
    uint32_t a = z.A, f = z.F, diff = 0, c = f & CF;
    // Both digit tests look at A as it was before any correction. 0x9A needs both: it is above
    // 0x99 and its low digit is above 9, so diff is 0x66 and an addition ends at 0x00 with C set.
    // A carry that was already set stays set.
    if (c || a > 0x99) {
        diff = 0x60;
        c = CF;
    }
    if ((f & HF) || (a & 0x0F) > 9) diff |= 0x06;
    uint32_t res, h;
    if (f & NF) {
        res = (a - diff) & 0xFF;
        // The new H says whether the correction itself borrowed from the high digit: taking 6 from
        // a low digit below 6 does. In the addition branch the matching case is a low digit above
        // 9.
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

uint8_t z80_ram_read8(uint16_t address) {
    return mem.z80_ram[address];
}
uint16_t z80_ram_read16(uint16_t address) {
    // The cast matters: address + 1 is computed as an int, so 0xFFFF would index byte 0x10000. Cut
    // to 16 bits, the high byte comes from address 0.
    return static_cast<uint16_t>(mem.z80_ram[address] |
                                 (mem.z80_ram[static_cast<uint16_t>(address + 1)] << 8));
}
void z80_ram_write8(uint16_t address, uint8_t value) {
    mem.z80_ram[address] = value;
}
void z80_ram_write16(uint16_t address, uint16_t value) {
    mem.z80_ram[address] = static_cast<uint8_t>(value);
    mem.z80_ram[static_cast<uint16_t>(address + 1)] = static_cast<uint8_t>(value >> 8);
}
// Turns a Z80 address into a host pointer for the context's pc and sp. The getters below undo it
// by subtracting pc_base or sp_base, so a replacement callback has to agree with those two bases.
uint8_t* z80_ram_rebase(uint16_t address) {
    return mem.z80_ram + address;
}

// Between runs this is the PC. During a run the PC is in a local of run, so a port or memory
// callback that asks gets the value from before the run.
uint16_t z80_get_pc() {
    return static_cast<uint16_t>(z.pc - z.pc_base);
}
// Meant for use between runs: run copies the PC at its start and writes its own back at its end,
// so a change made from a callback is lost. The same goes for z80_set_sp.
void z80_set_pc(uint16_t address) {
    z.pc = z.rebase_pc(address);
}
uint16_t z80_get_sp() {
    return static_cast<uint16_t>(z.sp - z.sp_base);
}
void z80_set_sp(uint16_t address) {
    z.sp = z.rebase_sp(address);
}

namespace {
// Stands in when no port handler was installed, so the IN and OUT opcodes can call through the
// pointer without testing it.
uint8_t no_port_in(uint16_t) {
    return 0;
}
void no_port_out(uint16_t, uint8_t) {}
}  // namespace

void z80_reset() {
    // The ports and the acknowledge stay as the machine installed them.
    auto port_in = z.port_in ? z.port_in : no_port_in;
    auto port_out = z.port_out ? z.port_out : no_port_out;
    auto irq_ack = z.irq_ack;
    // Clears the whole context, so the pointers to keep must have been copied out before this.
    // Pending interrupt requests, the halted state, both interrupt enables, WZ and Q go to 0 as
    // well, and maskable interrupts stay off until the program runs EI.
    std::memset(&z, 0, sizeof z);
    z.read8 = z80_ram_read8;
    z.read16 = z80_ram_read16;
    z.write8 = z80_ram_write8;
    z.write16 = z80_ram_write16;
    z.port_in = port_in;
    z.port_out = port_out;
    z.irq_ack = irq_ack;
    z.rebase_sp = z80_ram_rebase;
    z.rebase_pc = z80_ram_rebase;
    // Read and write callbacks and pc_base must all name the plain RAM for z80_run to choose its
    // direct version, and this is the state in which reset leaves them.
    z.pc_base = mem.z80_ram;
    z.sp_base = mem.z80_ram;
    z.A = 0;
    z.F = ZF;
    z.A2 = 0;
    z.F2 = ZF;
    z.int_mode = 1;
    // Has to come after rebase_pc and rebase_sp are installed, because the memset has just made
    // them null. With SP at 0xFFFF the first push stores its two bytes at 0xFFFD and 0xFFFE.
    z.pc = z.rebase_pc(0);
    z.sp = z.rebase_sp(0xFFFF);
}

namespace {

// The opcode bodies are laid out as a table, one opcode a line where they fit.
// clang-format off
template <bool Direct>
void run(int32_t budget) {
    // This local hides the global mem, so in the whole function mem[] means the 64 KB behind
    // pc_base. Opcodes come from it in both versions; with Direct true, data does too. Control
    // goes from the interrupt test to the first opcode, then from opcode to opcode through NEXT,
    // until the budget is below zero or HALT jumps to done.
    uint8_t* const mem = z.pc_base;
    uint32_t pc = static_cast<uint16_t>(z.pc - z.pc_base);
    uint32_t sp = static_cast<uint16_t>(z.sp - z.sp_base);
    // T-states left. The test is for below zero and comes after an instruction, so the last one
    // may overshoot: a budget of 10 spent on NOPs goes 6, 2, -2 and stops after three. The
    // overshoot is handed back in z.left.
    int32_t cyc = budget;
    // Counts opcode fetches without wrapping at 7 bits, which is cheaper in the dispatch. Readers
    // mask it with 0x7F and take bit 7 from z.R.
    uint32_t r = z.R;
    // The value of cyc just after the last instruction that wrote the flags; SCF and
    // CCF compare it with cyc at their start to learn whether the previous
    // instruction wrote the flags.
    int32_t qat = z.Q ? cyc : INT32_MIN;
    uint32_t op;

#define T(n) (cyc -= (n))
// Must follow the last T() of an instruction. The stamp means something only if it equals cyc when
// the next instruction starts; a T() after it would make the flag write look older than it is.
// Opcodes that leave flags alone need do nothing, since their own T() moves cyc away from the
// stamp.
#define QSET (qat = cyc)
// Direct is a template constant, so the unused arm drops out of the compiled code. The index is
// masked because address sums may be passed in unmasked.
#define RD(a) (Direct ? mem[(a) & 0xFFFF] : z.read8(static_cast<uint16_t>(a)))
#define WR(a, v)                                                          \
    do {                                                                  \
        if (Direct)                                                       \
            mem[(a) & 0xFFFF] = static_cast<uint8_t>(v);                  \
        else                                                              \
            z.write8(static_cast<uint16_t>(a), static_cast<uint8_t>(v));  \
    } while (0)
// The direct arm uses its argument twice, so pass a plain value, not a FETCH16(). The second byte
// is masked on its own, so a word at 0xFFFF takes its high byte from 0x0000.
#define RD16(a)                                                               \
    (Direct ? static_cast<uint32_t>(mem[(a) & 0xFFFF] | (mem[((a) + 1) & 0xFFFF] << 8)) \
            : static_cast<uint32_t>(z.read16(static_cast<uint16_t>(a))))
// Address and value are copied first, so each is evaluated once although the direct arm needs them
// twice.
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
// Yields the byte at the PC and steps past it, wrapping from 0xFFFF to 0. The value passes through
// the shared op_, so two fetches must not sit in one expression.
#define FETCH8() (op_ = mem[pc], pc = (pc + 1) & 0xFFFF, op_)
#define FETCH16() (op_ = mem[pc] | (mem[(pc + 1) & 0xFFFF] << 8), pc = (pc + 2) & 0xFFFF, op_)
// SP moves down before the store, so an argument that mentions sp would see the new value. POP
// does the reverse, reading first and moving SP up afterwards.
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

    // Scratch for FETCH8 and FETCH16, declared ahead of the first opcode that uses them.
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

    // Threaded dispatch: every opcode's code ends by testing the budget and
    // jumping straight to the next opcode's code.
    static const void* const op_table[256] = {
#define OPS16(h) &&OP_##h##0, &&OP_##h##1, &&OP_##h##2, &&OP_##h##3, &&OP_##h##4, &&OP_##h##5, \
                 &&OP_##h##6, &&OP_##h##7, &&OP_##h##8, &&OP_##h##9, &&OP_##h##A, &&OP_##h##B, \
                 &&OP_##h##C, &&OP_##h##D, &&OP_##h##E, &&OP_##h##F
        OPS16(0), OPS16(1), OPS16(2), OPS16(3), OPS16(4), OPS16(5), OPS16(6), OPS16(7),
        OPS16(8), OPS16(9), OPS16(A), OPS16(B), OPS16(C), OPS16(D), OPS16(E), OPS16(F),
#undef OPS16
    };
// A computed goto, a GNU extension. op must be a plain opcode byte of 0..255, since the table is
// indexed without a check.
#define DISPATCH goto* op_table[op]
// The budget is tested before the next opcode is fetched, so on leaving, pc is the address of the
// instruction still to be run. Control does not come back from here, so nothing placed after it in
// an opcode body is executed.
#define NEXT                        \
    do {                            \
        if (cyc < 0) goto done;     \
        op = mem[pc];               \
        pc = (pc + 1) & 0xFFFF;     \
        r++;                        \
        DISPATCH;                   \
    } while (0)

    // An NMI goes first and clears its own request; it drops IFF1 but keeps IFF2, from which RETN
    // restores it. The line needs IFF1, drops both, and its request bit is not cleared by the
    // macro. In mode 2, I = 0x12 and vector 0x34 fetch the handler's address from 0x1234; other
    // modes go to 0x0038. If nothing is taken, the inner break skips the WZ, refresh and
    // acknowledge steps.
    TEST_INTERRUPTS;

    // The first instruction runs whatever the budget.
    op = mem[pc];
    pc = (pc + 1) & 0xFFFF;
    r++;
    DISPATCH;
    {
        {
// The displacement is fetched in both cases, or an untaken jump would run it as an opcode. It is
// signed and counts from the byte after it: a JR at 0x0100 with d = -2 goes 0x0102 - 2, back to
// itself. WZ changes only when the jump is taken.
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
        NEXT;                                           \
    }
// Expands to an if and a separate NEXT without braces, so it can stand only as the whole body
// after an opcode label.
#define RET_IF(cond)            \
    if (cond) {                 \
        T(11);                  \
        POP(pc);                \
        z.WZ = pc;              \
    } else {                    \
        T(5);                   \
    }                           \
    NEXT;
// The address goes into WZ even when the jump is not taken, unlike with JR and RET.
#define JP_IF(cond)                  \
    {                                \
        T(10);                       \
        uint32_t a = FETCH16();      \
        z.WZ = a;                    \
        if (cond) pc = a;            \
        NEXT;                        \
    }
// The operand is fetched before the push, so the return address on the stack is that of the
// instruction after the call. An untaken call still steps over the operand and leaves it in WZ.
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
        NEXT;                        \
    }
// The PC is already past the one-byte opcode when it is pushed, so it is the return address as it
// stands.
#define RST(a)      \
    T(11);          \
    PUSH(pc);       \
    pc = (a);       \
    z.WZ = pc;      \
    NEXT;

            // Opcodes that sound drivers run rarely or never come first; the common
            // ones (an opcode count over the frame benchmark's, the demo's and the Z80
            // benchmark's drivers) follow together, so that their code shares as few
            // of the handheld's instruction cache lines as it can: the compiler keeps
            // the labels in order (reversed) in the function.
            OP_00: T(4); NEXT;
            OP_01: T(10); rBC = FETCH16(); NEXT;
            // Storing A leaves WZ half from A: with A = 0x12 and BC = 0x34FF it becomes 0x1200,
            // the low byte wrapping without a carry. The loads into A leave the full address + 1.
            // A program can see the difference through BIT n,(HL), which copies bits from WZ.
            OP_02: T(7); WR(rBC, rA); z.WZ = (rA << 8) | ((rBC + 1) & 0xFF); NEXT;
            OP_03: T(6); rBC = (rBC + 1) & 0xFFFF; NEXT;
            OP_04: T(4); rB = inc8(rB); QSET; NEXT;
            OP_05: T(4); rB = dec8(rB); QSET; NEXT;
            // Exchanges F but does not stamp a flag write, so an SCF or CCF that follows treats
            // the flags as not freshly computed. POP AF is the same.
            OP_08: {
                T(4);
                uint32_t t = rA; rA = z.A2; z.A2 = t;
                t = rF; rF = z.F2; z.F2 = t;
                NEXT;
            }
            OP_09: T(11); rHL = add16(rHL, rBC); QSET; NEXT;
            OP_0A: T(7); rA = RD(rBC); z.WZ = (rBC + 1) & 0xFFFF; NEXT;
            OP_0B: T(6); rBC = (rBC - 1) & 0xFFFF; NEXT;
            OP_0D: T(4); rC = dec8(rC); QSET; NEXT;
            OP_12: T(7); WR(rDE, rA); z.WZ = (rA << 8) | ((rDE + 1) & 0xFF); NEXT;
            OP_13: T(6); rDE = (rDE + 1) & 0xFFFF; NEXT;
            OP_14: T(4); rD = inc8(rD); QSET; NEXT;
            OP_15: T(4); rD = dec8(rD); QSET; NEXT;
            // The rotates of A on this page keep S, Z and P, so they cannot share shift8, which
            // sets those from the result. The carry out is saved in c before A changes, and the
            // old carry is read before F changes.
            OP_17: {
                T(4);
                uint32_t c = rA >> 7;
                rA = ((rA << 1) | (rF & CF)) & 0xFF;
                rF = (rF & (SF | ZF | PF)) | (rA & (YF | XF)) | c;
                QSET;
                NEXT;
            }
            OP_1A: T(7); rA = RD(rDE); z.WZ = (rDE + 1) & 0xFFFF; NEXT;
            OP_1B: T(6); rDE = (rDE - 1) & 0xFFFF; NEXT;
            OP_1C: T(4); rE = inc8(rE); QSET; NEXT;
            OP_1D: T(4); rE = dec8(rE); QSET; NEXT;
            OP_1F: {
                T(4);
                uint32_t c = rA & 1;
                rA = (rA >> 1) | ((rF & CF) << 7);
                rF = (rF & (SF | ZF | PF)) | (rA & (YF | XF)) | c;
                QSET;
                NEXT;
            }
            OP_30: JR_IF(!(rF & CF))
            OP_22: {
                T(16);
                uint32_t a = FETCH16();
                WR16(a, rHL);
                z.WZ = (a + 1) & 0xFFFF;
                NEXT;
            }
            OP_24: T(4); rH = inc8(rH); QSET; NEXT;
            OP_25: T(4); rH = dec8(rH); QSET; NEXT;
            OP_27: T(4); daa(); QSET; NEXT;
            OP_2A: {
                T(16);
                uint32_t a = FETCH16();
                rHL = RD16(a);
                z.WZ = (a + 1) & 0xFFFF;
                NEXT;
            }
            OP_2B: T(6); rHL = (rHL - 1) & 0xFFFF; NEXT;
            OP_2C: T(4); rL = inc8(rL); QSET; NEXT;
            OP_2D: T(4); rL = dec8(rL); QSET; NEXT;
            OP_2E: T(7); rL = FETCH8(); NEXT;
            OP_2F:
                T(4);
                rA ^= 0xFF;
                rF = (rF & (SF | ZF | PF | CF)) | HF | NF | (rA & (YF | XF));
                QSET;
                NEXT;
            OP_33: T(6); sp = (sp + 1) & 0xFFFF; NEXT;
            OP_37: {
                // The stamp has to be compared before T(4) changes cyc. If the previous
                // instruction wrote the flags, q equals F, they cancel, and Y and X come from A
                // alone. Otherwise q is 0 and they are A ORed with the old F: for A = 0 and both
                // bits set in F they end clear in the first case and set in the second.
                uint32_t q = (qat == cyc) ? rF : 0;
                T(4);
                rF = (rF & (SF | ZF | PF)) | CF | (((q ^ rF) | rA) & (YF | XF));
                QSET;
                NEXT;
            }
            OP_39: T(11); rHL = add16(rHL, sp); QSET; NEXT;
            OP_3B: T(6); sp = (sp - 1) & 0xFFFF; NEXT;
            OP_3F: {
                uint32_t q = (qat == cyc) ? rF : 0;
                T(4);
                // The old carry is copied to H by the shift of 4, and C itself is kept in the mask
                // and then inverted by the outer XOR, so H ends as the opposite of the new C.
                rF = ((rF & (SF | ZF | PF | CF)) | ((rF & CF) << 4) | (((q ^ rF) | rA) & (YF | XF))) ^
                     CF;
                QSET;
                NEXT;
            }
            OP_40: T(4); rB = rB; NEXT;
            OP_41: T(4); rB = rC; NEXT;
            OP_42: T(4); rB = rD; NEXT;
            OP_43: T(4); rB = rE; NEXT;
            OP_44: T(4); rB = rH; NEXT;
            OP_45: T(4); rB = rL; NEXT;
            OP_46: T(7); rB = RD(rHL); NEXT;
            OP_47: T(4); rB = static_cast<uint8_t>(rA); NEXT;
            OP_48: T(4); rC = rB; NEXT;
            OP_49: T(4); rC = rC; NEXT;
            OP_4A: T(4); rC = rD; NEXT;
            OP_4B: T(4); rC = rE; NEXT;
            OP_4C: T(4); rC = rH; NEXT;
            OP_4D: T(4); rC = rL; NEXT;
            OP_4E: T(7); rC = RD(rHL); NEXT;
            OP_50: T(4); rD = rB; NEXT;
            OP_51: T(4); rD = rC; NEXT;
            OP_52: T(4); rD = rD; NEXT;
            OP_53: T(4); rD = rE; NEXT;
            OP_54: T(4); rD = rH; NEXT;
            OP_55: T(4); rD = rL; NEXT;
            OP_59: T(4); rE = rC; NEXT;
            OP_5B: T(4); rE = rE; NEXT;
            OP_5C: T(4); rE = rH; NEXT;
            OP_5D: T(4); rE = rL; NEXT;
            OP_60: T(4); rH = rB; NEXT;
            OP_61: T(4); rH = rC; NEXT;
            OP_62: T(4); rH = rD; NEXT;
            OP_63: T(4); rH = rE; NEXT;
            OP_64: T(4); rH = rH; NEXT;
            OP_65: T(4); rH = rL; NEXT;
            OP_66: T(7); rH = RD(rHL); NEXT;
            OP_67: T(4); rH = static_cast<uint8_t>(rA); NEXT;
            OP_68: T(4); rL = rB; NEXT;
            OP_6A: T(4); rL = rD; NEXT;
            OP_6B: T(4); rL = rE; NEXT;
            OP_6C: T(4); rL = rH; NEXT;
            OP_6D: T(4); rL = rL; NEXT;
            OP_6E: T(7); rL = RD(rHL); NEXT;
            OP_6F: T(4); rL = static_cast<uint8_t>(rA); NEXT;
            OP_7C: T(4); rA = rH; NEXT;
            OP_7D: T(4); rA = rL; NEXT;
            OP_7F: T(4); rA = static_cast<uint8_t>(rA); NEXT;
            OP_70: T(7); WR(rHL, rB); NEXT;
            OP_71: T(7); WR(rHL, rC); NEXT;
            OP_72: T(7); WR(rHL, rD); NEXT;
            OP_73: T(7); WR(rHL, rE); NEXT;
            OP_74: T(7); WR(rHL, rH); NEXT;
            OP_75: T(7); WR(rHL, rL); NEXT;
            OP_77: T(7); WR(rHL, rA); NEXT;
            OP_81: T(4); alu_add(rC); QSET; NEXT;
            OP_82: T(4); alu_add(rD); QSET; NEXT;
            OP_83: T(4); alu_add(rE); QSET; NEXT;
            OP_84: T(4); alu_add(rH); QSET; NEXT;
            OP_85: T(4); alu_add(rL); QSET; NEXT;
            OP_86: T(7); alu_add(RD(rHL)); QSET; NEXT;
            OP_88: T(4); alu_adc(rB); QSET; NEXT;
            OP_89: T(4); alu_adc(rC); QSET; NEXT;
            OP_8A: T(4); alu_adc(rD); QSET; NEXT;
            OP_8B: T(4); alu_adc(rE); QSET; NEXT;
            OP_8C: T(4); alu_adc(rH); QSET; NEXT;
            OP_8D: T(4); alu_adc(rL); QSET; NEXT;
            OP_8E: T(7); alu_adc(RD(rHL)); QSET; NEXT;
            OP_8F: T(4); alu_adc(rA); QSET; NEXT;
            OP_90: T(4); alu_sub(rB); QSET; NEXT;
            OP_91: T(4); alu_sub(rC); QSET; NEXT;
            OP_92: T(4); alu_sub(rD); QSET; NEXT;
            OP_93: T(4); alu_sub(rE); QSET; NEXT;
            OP_94: T(4); alu_sub(rH); QSET; NEXT;
            OP_95: T(4); alu_sub(rL); QSET; NEXT;
            OP_96: T(7); alu_sub(RD(rHL)); QSET; NEXT;
            OP_97: T(4); alu_sub(rA); QSET; NEXT;
            OP_98: T(4); alu_sbc(rB); QSET; NEXT;
            OP_99: T(4); alu_sbc(rC); QSET; NEXT;
            OP_9A: T(4); alu_sbc(rD); QSET; NEXT;
            OP_9B: T(4); alu_sbc(rE); QSET; NEXT;
            OP_9C: T(4); alu_sbc(rH); QSET; NEXT;
            OP_9D: T(4); alu_sbc(rL); QSET; NEXT;
            OP_9E: T(7); alu_sbc(RD(rHL)); QSET; NEXT;
            OP_9F: T(4); alu_sbc(rA); QSET; NEXT;
            OP_A0: T(4); alu_and(rB); QSET; NEXT;
            OP_A1: T(4); alu_and(rC); QSET; NEXT;
            OP_A2: T(4); alu_and(rD); QSET; NEXT;
            OP_A3: T(4); alu_and(rE); QSET; NEXT;
            OP_A4: T(4); alu_and(rH); QSET; NEXT;
            OP_A5: T(4); alu_and(rL); QSET; NEXT;
            OP_A6: T(7); alu_and(RD(rHL)); QSET; NEXT;
            OP_A7: T(4); alu_and(rA); QSET; NEXT;
            OP_A8: T(4); alu_xor(rB); QSET; NEXT;
            OP_A9: T(4); alu_xor(rC); QSET; NEXT;
            OP_AA: T(4); alu_xor(rD); QSET; NEXT;
            OP_AB: T(4); alu_xor(rE); QSET; NEXT;
            OP_AC: T(4); alu_xor(rH); QSET; NEXT;
            OP_AD: T(4); alu_xor(rL); QSET; NEXT;
            OP_AE: T(7); alu_xor(RD(rHL)); QSET; NEXT;
            OP_B1: T(4); alu_or(rC); QSET; NEXT;
            OP_B2: T(4); alu_or(rD); QSET; NEXT;
            OP_B4: T(4); alu_or(rH); QSET; NEXT;
            OP_B5: T(4); alu_or(rL); QSET; NEXT;
            OP_B6: T(7); alu_or(RD(rHL)); QSET; NEXT;
            OP_B8: T(4); alu_cp(rB); QSET; NEXT;
            OP_B9: T(4); alu_cp(rC); QSET; NEXT;
            OP_BA: T(4); alu_cp(rD); QSET; NEXT;
            OP_BB: T(4); alu_cp(rE); QSET; NEXT;
            OP_BC: T(4); alu_cp(rH); QSET; NEXT;
            OP_BD: T(4); alu_cp(rL); QSET; NEXT;
            OP_BF: T(4); alu_cp(rA); QSET; NEXT;
            OP_D0: RET_IF(!(rF & CF))
            OP_E0: RET_IF(!(rF & PF))
            OP_E8: RET_IF(rF & PF)
            OP_F0: RET_IF(!(rF & SF))
            OP_F8: RET_IF(rF & SF)
            OP_C2: JP_IF(!(rF & ZF))
            OP_CA: JP_IF(rF & ZF)
            OP_D2: JP_IF(!(rF & CF))
            OP_DA: JP_IF(rF & CF)
            OP_E2: JP_IF(!(rF & PF))
            OP_EA: JP_IF(rF & PF)
            OP_F2: JP_IF(!(rF & SF))
            OP_FA: JP_IF(rF & SF)
            OP_C4: CALL_IF(!(rF & ZF))
            OP_D4: CALL_IF(!(rF & CF))
            OP_DC: CALL_IF(rF & CF)
            OP_E4: CALL_IF(!(rF & PF))
            OP_EC: CALL_IF(rF & PF)
            OP_F4: CALL_IF(!(rF & SF))
            OP_FC: CALL_IF(rF & SF)
            OP_C7: RST(0x00)
            OP_CF: RST(0x08)
            OP_D7: RST(0x10)
            OP_DF: RST(0x18)
            OP_E7: RST(0x20)
            OP_EF: RST(0x28)
            OP_F7: RST(0x30)
            OP_FF: RST(0x38)
            OP_DE: T(7); alu_sbc(FETCH8()); QSET; NEXT;
            OP_EE: T(7); alu_xor(FETCH8()); QSET; NEXT;
            // Swaps the three pairs with the second bank; A and F are not part of it and have
            // their own exchange at opcode 08. No flag changes, so no stamp.
            OP_D9: {
                T(4);
                uint32_t t = rBC; rBC = z.BC2.w; z.BC2.w = t;
                t = rDE; rDE = z.DE2.w; z.DE2.w = t;
                t = rHL; rHL = z.HL2.w; z.HL2.w = t;
                NEXT;
            }
            OP_E3: {
                T(19);
                // The stack word is read before it is overwritten, and SP stays where it was.
                uint32_t t = RD16(sp);
                WR16(sp, rHL);
                rHL = t;
                z.WZ = t;
                NEXT;
            }
            // The jump goes to the value of HL itself; no memory is read and WZ is left alone.
            OP_E9: T(4); pc = rHL; NEXT;
            OP_EB: {
                T(4);
                uint32_t t = rDE; rDE = rHL; rHL = t;
                NEXT;
            }
            OP_F9: T(6); sp = rHL; NEXT;

            // The common opcodes, the most frequent last.
            OP_0E: T(7); rC = FETCH8(); NEXT;
            OP_31: T(10); sp = FETCH16(); NEXT;
            OP_F3: T(4); z.int_flags &= ~(Z80_IFF1 | Z80_IFF2); NEXT;
            OP_0C: T(4); rC = inc8(rC); QSET; NEXT;
            OP_58: T(4); rE = rB; NEXT;
            OP_78: T(4); rA = rB; NEXT;
            OP_B0: T(4); alu_or(rB); QSET; NEXT;
            OP_26: T(7); rH = FETCH8(); NEXT;
            OP_69: T(4); rL = rC; NEXT;
            OP_B3: T(4); alu_or(rE); QSET; NEXT;
            OP_36: T(10); WR(rHL, FETCH8()); NEXT;
            OP_CC: CALL_IF(rF & ZF)
            OP_80: T(4); alu_add(rB); QSET; NEXT;
            // The read and the increment happen while the value to store is evaluated, before the
            // write. inc8 sets F on the way, so the stamp is still due; opcode 35 works alike with
            // dec8.
            OP_34: T(11); WR(rHL, inc8(RD(rHL))); QSET; NEXT;
            OP_AF: T(4); alu_xor(rA); QSET; NEXT;
            OP_29: T(11); rHL = add16(rHL, rHL); QSET; NEXT;
            OP_57: T(4); rD = static_cast<uint8_t>(rA); NEXT;
            OP_3D: T(4); rA = dec8(static_cast<uint8_t>(rA)); QSET; NEXT;
            OP_D8: RET_IF(rF & CF)
            OP_CE: T(7); alu_adc(FETCH8()); QSET; NEXT;
            OP_1E: T(7); rE = FETCH8(); NEXT;
            OP_06: T(7); rB = FETCH8(); NEXT;
            OP_56: T(7); rD = RD(rHL); NEXT;
            OP_5A: T(4); rE = rD; NEXT;
            OP_32: {
                T(13);
                uint32_t a = FETCH16();
                WR(a, rA);
                z.WZ = (rA << 8) | ((a + 1) & 0xFF);
                NEXT;
            }
            OP_F6: T(7); alu_or(FETCH8()); QSET; NEXT;
            OP_79: T(4); rA = rC; NEXT;
            OP_87: T(4); alu_add(rA); QSET; NEXT;
            OP_4F: T(4); rC = static_cast<uint8_t>(rA); NEXT;
            OP_3C: T(4); rA = inc8(static_cast<uint8_t>(rA)); QSET; NEXT;
            OP_19: T(11); rHL = add16(rHL, rDE); QSET; NEXT;
            OP_3E: T(7); rA = FETCH8(); NEXT;
            OP_C0: RET_IF(!(rF & ZF))
            OP_BE: T(7); alu_cp(RD(rHL)); QSET; NEXT;
            OP_35: T(11); WR(rHL, dec8(RD(rHL))); QSET; NEXT;
            OP_C3: JP_IF(true)
            OP_C8: RET_IF(rF & ZF)
            OP_18: {
                T(12);
                int8_t d = static_cast<int8_t>(FETCH8());
                pc = (pc + d) & 0xFFFF;
                z.WZ = pc;
                NEXT;
            }
            OP_D6: T(7); alu_sub(FETCH8()); QSET; NEXT;
            OP_5E: T(7); rE = RD(rHL); NEXT;
            OP_FE: T(7); alu_cp(FETCH8()); QSET; NEXT;
            OP_C6: T(7); alu_add(FETCH8()); QSET; NEXT;
            OP_C1: T(10); POP(rBC); NEXT;
            OP_C5: T(11); PUSH(rBC); NEXT;
            OP_D1: T(10); POP(rDE); NEXT;
            OP_D5: T(11); PUSH(rDE); NEXT;
            OP_E1: T(10); POP(rHL); NEXT;
            OP_E5: T(11); PUSH(rHL); NEXT;
            OP_FB:
                // EI finding interrupts disabled takes a pending one at once.
                if (!(z.int_flags & Z80_IFF1)) {
                    T(8);
                    // The enables are set before the test because the line is accepted only with
                    // IFF1 on. The PC already points past EI, so an interrupt taken here returns
                    // to the next instruction, which has not run yet.
                    z.int_flags |= Z80_IFF1 | Z80_IFF2;
                    TEST_INTERRUPTS;
                } else {
                    T(4);
                    z.int_flags |= Z80_IFF1 | Z80_IFF2;
                }
                NEXT;
            OP_16: T(7); rD = FETCH8(); NEXT;
            OP_7E: T(7); rA = RD(rHL); NEXT;
            OP_5F: T(4); rE = static_cast<uint8_t>(rA); NEXT;
            OP_7A: T(4); rA = rD; NEXT;
            OP_0F: {
                T(4);
                uint32_t c = rA & 1;
                rA = (rA >> 1) | (c << 7);
                rF = (rF & (SF | ZF | PF)) | (rA & (YF | XF)) | c;
                QSET;
                NEXT;
            }
            OP_23: T(6); rHL = (rHL + 1) & 0xFFFF; NEXT;
            OP_E6: T(7); alu_and(FETCH8()); QSET; NEXT;
            OP_21: T(10); rHL = FETCH16(); NEXT;
            OP_10: {
                T(8);
                int8_t d = static_cast<int8_t>(FETCH8());
                // B is a byte and is decremented before the test, so B = 0 on entry wraps to 0xFF
                // and the loop runs 256 times. A taken jump costs 8 + 5 = 13, and the flags are
                // left as they were.
                if (--rB) {
                    T(5);
                    pc = (pc + d) & 0xFFFF;
                    z.WZ = pc;
                }
                NEXT;
            }
            OP_20: JR_IF(!(rF & ZF))
            OP_11: T(10); rDE = FETCH16(); NEXT;
            OP_7B: T(4); rA = rE; NEXT;
            OP_07:
                T(4);
                rA = ((rA << 1) | (rA >> 7)) & 0xFF;
                // The old bit 7 now sits in bit 0 of A, which is where CF lives, so one mask picks
                // up C together with Y and X.
                rF = (rF & (SF | ZF | PF)) | (rA & (YF | XF | CF));
                QSET;
                NEXT;
            OP_38: JR_IF(rF & CF)
            OP_DB: {
                T(11);
                // A supplies the upper half of the 16-bit port address, and the old A is used for
                // it before the value read replaces it.
                uint32_t port = (rA << 8) | FETCH8();
                rA = z.port_in(static_cast<uint16_t>(port));
                z.WZ = (port + 1) & 0xFFFF;
                NEXT;
            }
            OP_F1: {
                T(10);
                uint32_t v;
                // A and F are separate fields, so the word is popped into a temporary and split, F
                // from the low byte and A from the high one.
                POP(v);
                rF = v & 0xFF;
                rA = v >> 8;
                NEXT;
            }
            OP_F5: T(11); PUSH((rA << 8) | rF); NEXT;
            OP_C9: T(10); POP(pc); z.WZ = pc; NEXT;
            OP_D3: {
                T(11);
                uint32_t n = FETCH8();
                z.port_out(static_cast<uint16_t>((rA << 8) | n), static_cast<uint8_t>(rA));
                z.WZ = (rA << 8) | ((n + 1) & 0xFF);
                NEXT;
            }
            OP_CD: CALL_IF(true)
            OP_B7: T(4); alu_or(rA); QSET; NEXT;
            OP_3A: {
                T(13);
                uint32_t a = FETCH16();
                rA = RD(a);
                z.WZ = (a + 1) & 0xFFFF;
                NEXT;
            }
            OP_28: {
                int8_t d = static_cast<int8_t>(FETCH8());
                if (!(rF & ZF)) {
                    T(7);
                    NEXT;
                }
                T(12);
                pc = (pc + d) & 0xFFFF;
                z.WZ = pc;
                // A loop that polls a RAM flag until an interrupt sets it:
                //     loop: LD A,(nn) / OR A (or AND A) / JR Z,loop
                // With the flag 0 and plain RAM, every turn leaves the same A, F
                // and WZ, and no interrupt is taken inside a run, so whole turns
                // are counted off the budget at once; the last turns run as
                // usual, so the run stops where it would have.
                if (Direct && d == -6 && z80_skip_idle_loops && cyc >= 29 && mem[pc] == 0x3A) {
                    // d = -6 spans the three bytes of LD A,(nn), the one-byte OR A or AND A and
                    // the two of JR, so the logic opcode is at pc + 3. Plain RAM is required
                    // because with callbacks a read may do something, and the polls could not be
                    // dropped.
                    const uint32_t logic = mem[(pc + 3) & 0xFFFF];
                    const uint32_t nn = mem[(pc + 1) & 0xFFFF] | (mem[(pc + 2) & 0xFFFF] << 8);
                    if ((logic == 0xB7 || logic == 0xA7) && mem[nn] == 0) {
                        // One turn costs 13 + 4 + 12 = 29. With cyc = 100, three turns take off 87
                        // and leave 13, and r grows by 9 for three opcode fetches a turn. The
                        // remainder is 0..28, so the budget test in NEXT passes just as it would
                        // have after the last counted turn.
                        const int32_t turns = cyc / 29;
                        cyc -= 29 * turns;
                        r += 3 * static_cast<uint32_t>(turns);
                        rA = 0;
                        rF = sz53p[0] | (logic == 0xA7 ? HF : 0);
                        qat = cyc + 12;  // as the last turn's OR A left it
                    }
                }
                NEXT;
            }
            OP_76:
                // HALT ends the run on itself; an interrupt moves the PC past it.
                T(4);
                // Steps back onto the HALT, so a run that starts without an interrupt executes it
                // again and ends at once. The interrupt test relies on this: seeing Z80_HALTED it
                // adds 1 to the PC before pushing it. Leaving here can hand back a large unused
                // budget in z.left.
                pc = (pc - 1) & 0xFFFF;
                z.int_flags |= Z80_HALTED;
                goto done;

            OP_CB: {
                op = FETCH8();
                r++;
                // The second byte splits into operation (bits 7-6), bit number or shift kind (5-3)
                // and register (2-0). 0x46 is operation 1, n = 0, idx = 6: BIT 0,(HL). Index 6
                // must take the memory branch because reg8[6] is null.
                uint32_t idx = op & 7, n = (op >> 3) & 7;
                if (idx == 6) {
                    uint32_t v = RD(rHL);
                    switch (op >> 6) {
                        case 0: T(15); WR(rHL, shift8(n, v)); QSET; break;
                        case 1: T(12); bit8(n, v, z.WZ >> 8); QSET; break;
                        // RES and SET do not touch F, so they carry no stamp, here and in the
                        // register branch.
                        case 2: T(15); WR(rHL, v & ~(1u << n)); break;
                        default: T(15); WR(rHL, v | (1u << n)); break;
                    }
                } else {
                    // Points at the register's own byte in the context, so the operations below
                    // change the register in place.
                    uint8_t* p = reg8[idx];
                    switch (op >> 6) {
                        case 0: T(8); *p = shift8(n, *p); QSET; break;
                        case 1: T(8); bit8(n, *p, *p); QSET; break;
                        case 2: T(8); *p &= static_cast<uint8_t>(~(1u << n)); break;
                        default: T(8); *p |= static_cast<uint8_t>(1u << n); break;
                    }
                }
                NEXT;
            }

            OP_ED: {
                op = FETCH8();
                r++;
                switch (op) {
// Picks the register pair by bits 5-4 of the opcode. It gives a value only; the loads below need a
// switch to store, since SP is a local and the others are context fields.
#define ED_RR(op4) ((op4) == 0 ? rBC : (op4) == 1 ? rDE : (op4) == 2 ? rHL : sp)
                    case 0x40: case 0x48: case 0x50: case 0x58:
                    case 0x60: case 0x68: case 0x70: case 0x78: {
                        T(12);
                        uint32_t v = z.port_in(static_cast<uint16_t>(rBC));
                        z.WZ = (rBC + 1) & 0xFFFF;
                        // 0x70 has the register number of (HL), whose entry in reg8 is null: the
                        // value read then only sets the flags. The matching output, 0x71, sends 0.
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
                        // NEG is 0 - A, so A is cleared and the old value subtracted, which gives
                        // the flags too: 0x01 becomes 0xFF with C set, and 0x80 stays 0x80 with P
                        // set for the overflow.
                        rA = 0;
                        alu_sub(v);
                        QSET;
                        break;
                    }
                    case 0x45: case 0x4D: case 0x55: case 0x5D:
                    case 0x65: case 0x6D: case 0x75: case 0x7D:
                        // RETN and RETI: IFF1 takes IFF2 back.
                        T(14);
                        // Turning IFF1 back on does not test for a waiting interrupt; one still
                        // requested is taken when the next run starts.
                        POP(pc);
                        z.WZ = pc;
                        if (z.int_flags & Z80_IFF2)
                            z.int_flags |= Z80_IFF1;
                        else
                            z.int_flags &= ~Z80_IFF1;
                        break;
                    // Mode 0 is recorded but handled as mode 1 by the interrupt test, which
                    // singles out mode 2.
                    case 0x46: case 0x4E: case 0x66: case 0x6E: T(8); z.int_mode = 0; break;
                    case 0x56: case 0x76: T(8); z.int_mode = 1; break;
                    case 0x5E: case 0x7E: T(8); z.int_mode = 2; break;
                    case 0x47: T(9); z.I = rA; break;
                    // Both copies are set: bit 7 is read back from z.R, while the low seven bits
                    // go on counting in r.
                    case 0x4F: T(9); z.R = rA; r = rA; break;
                    case 0x57:
                        T(9);
                        rA = z.I;
                        // P shows IFF2 here and not parity, hence the table without parity.
                        rF = (rF & CF) | sz53[rA] | ((z.int_flags & Z80_IFF2) ? PF : 0);
                        QSET;
                        break;
                    case 0x5F:
                        T(9);
                        rA = (z.R & 0x80) | (r & 0x7F);
                        rF = (rF & CF) | sz53[rA] | ((z.int_flags & Z80_IFF2) ? PF : 0);
                        QSET;
                        break;
                    // Rotates three nibbles to the right through the low half of A and the memory
                    // byte, leaving A's high nibble alone. A = 0x12 and (HL) = 0x34 become A =
                    // 0x14 and (HL) = 0x23.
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
                    // The same three nibbles rotated to the left: A = 0x12 and (HL) = 0x34 become
                    // A = 0x13 and (HL) = 0x42. The write uses the old A, so it must come before A
                    // is changed.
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
                        // Bit 3 of the opcode chooses the direction; adding 0xFFFF under the
                        // 16-bit mask is a step of -1. The other block instructions use the same
                        // trick.
                        uint32_t step = (op & 0x08) ? 0xFFFF : 1;
                        rHL = (rHL + step) & 0xFFFF;
                        rDE = (rDE + step) & 0xFFFF;
                        // Decremented before it is tested, so a repeat that starts with BC = 0
                        // moves 65536 bytes.
                        rBC = (rBC - 1) & 0xFFFF;
                        // Y and X come from the moved byte plus A: bit 3 of the sum is X as it
                        // stands, and bit 1 is moved up by 4 to become Y.
                        uint32_t n = v + rA;
                        rF = (rF & (SF | ZF | CF)) | (rBC ? PF : 0) | (n & XF) | ((n << 4) & YF);
                        if ((op & 0x10) && rBC) {
                            // Each byte of a repeat is a full instruction of 21 T-states that goes
                            // back through NEXT, so a run can end in the middle and the next one
                            // resumes from the registers. The PC goes back 2, to the ED prefix,
                            // and the prefix is fetched again.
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
                        // The half borrow, 0 or 1 after the shift, is taken off before Y and X are
                        // picked. For A = 0x10 and a byte of 0x01, res is 0x0F and h is set, so n
                        // is 0x0E, which sets both X and Y.
                        uint32_t n = res - (h >> 4);
                        rF = (rF & CF) | NF | (sz53[res] & (SF | ZF)) | h | (rBC ? PF : 0) |
                             (n & XF) | ((n << 4) & YF);
                        // Stops at a match as well as at the end of the count. Z tells the two
                        // apart, and P says whether bytes remain. C is kept throughout.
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
                        // Odd opcodes are the outputs. The order of steps differs: an output
                        // decrements B first, so the port and WZ see the new B, while an input
                        // uses the old B for both and decrements after the store.
                        if (op & 1) {  // OUTI, OUTD, OTIR, OTDR
                            v = RD(rHL);
                            rB = static_cast<uint8_t>(rB - 1);
                            z.WZ = (rBC + step) & 0xFFFF;
                            z.port_out(static_cast<uint16_t>(rBC), static_cast<uint8_t>(v));
                            rHL = (rHL + step) & 0xFFFF;
                            // Uses L after HL has stepped. The input branch adds C plus or minus 1
                            // instead, cut to a byte. k exists only for the flags: a sum above
                            // 0xFF sets both H and C.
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
                        // S, Z, Y and X describe the decremented B, and N is bit 7 of the byte
                        // transferred, moved down by 6. P is the parity of B mixed with the low
                        // three bits of k.
                        uint32_t f = sz53[b] | ((v >> 6) & NF) | (k > 0xFF ? (HF | CF) : 0) |
                                     parity[(k & 7) ^ b];
                        if ((op & 0x10) && b) {
                            T(5);
                            pc = (pc - 2) & 0xFFFF;
                            z.WZ = (pc + 1) & 0xFFFF;
                            // Another turn follows: H is dropped here to be worked out again
                            // below, while S, Z, N, C and the P computed above stay.
                            f = (f & ~(YF | XF | HF | PF)) | ((pc >> 8) & (YF | XF)) |
                                (f & PF);
                            if (f & CF) {
                                if (v & 0x80) {
                                    // parity[] ^ PF is 0 for even parity and PF for odd, so the
                                    // XOR flips P only when the three bits are odd. With b = 2
                                    // they are 001 and P flips; with b = 1 they are 000 and it
                                    // stays. H is then set if b - 1 would borrow from the high
                                    // nibble, or b + 1 in the other branch would carry into it.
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
                NEXT;
            }

            // The indexed opcodes are one piece of text included twice. The XY macros bind it to
            // IX here and to IY under FD, and must be undefined in between to be defined again. op
            // holds the byte after the prefix, which counts as a second fetch for R.
            OP_DD: {
                op = FETCH8();
                r++;
#define XY z.IX.w
#define XYH z.IX.b.h
#define XYL z.IX.b.l
#include "cpu/z80/z80_xy.inc"
#undef XY
#undef XYH
#undef XYL
                NEXT;
            }
            OP_FD: {
                op = FETCH8();
                r++;
#define XY z.IY.w
#define XYH z.IY.b.h
#define XYL z.IY.b.l
#include "cpu/z80/z80_xy.inc"
#undef XY
#undef XYH
#undef XYL
                NEXT;
            }
        }
    }

done:
    // Writes the locals back, for HALT and for a spent budget alike. Without this the next run
    // would start again from the old PC and SP.
    z.pc = z.rebase_pc(static_cast<uint16_t>(pc));
    z.sp = z.rebase_sp(static_cast<uint16_t>(sp));
    z.R = (z.R & 0x80) | (r & 0x7F);
    // Saves whether the last instruction wrote the flags, because the stamp is relative to this
    // run's cyc and means nothing to the next.
    z.Q = (qat == cyc) ? 1 : 0;
    // Below zero by the overshoot of the last instruction, or what was left unused when HALT ended
    // the run.
    z.left = cyc;
}
// clang-format on

#undef T
#undef NEXT
#undef DISPATCH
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
    // The direct version sends data accesses to pc_base without calling anything, which is right
    // only if all four callbacks are the plain ones and pc_base is that same RAM. Replacing a
    // single callback is enough to send every access through the callbacks. The test is made at
    // each call, so a change takes effect with the next run.
    if (z.read8 == z80_ram_read8 && z.write8 == z80_ram_write8 && z.read16 == z80_ram_read16 &&
        z.write16 == z80_ram_write16 && z.pc_base == mem.z80_ram)
        run<true>(budget);
    else
        run<false>(budget);
}

// Only records the request. It is taken when the next run starts, or by an EI that finds
// interrupts disabled; several calls before that give one interrupt.
void z80_nmi() {
    z.irq_request |= Z80_IRQ_NMI;
}
