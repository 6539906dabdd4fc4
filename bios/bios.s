| Kelvo/2X's own BIOS: enough of the console's system program for discs
| written against its documented entry points (homebrew, the demo, the
| tests). It is linked at 0xC00000; the emulator recognises it by the
| signature at 0xC00100 and patches nothing in it. It cannot run commercial
| discs, which rely on far more of the console's own BIOS.
|
| Register use: every entry point keeps the registers it does not answer in,
| except FIX_CLEAR and LSP_1st, which may change D0, D1 and A0, as documented.

        .include "bios/ram.inc"

        .text
| ------------------------------------------------------------ vector table
| The BIOS's own vectors (shown when the BIOS vectors are selected, and
| copied into program RAM before a game's program replaces them).
        .org    0x000
        .long   0x0010F300              | initial supervisor stack
        .long   0xC00402                | reset: SYSTEM_RESET
        .long   0xC00408, 0xC0040E, 0xC00414, 0xC0041A   | bus, address, illegal, zero divide
        .long   0xC0041A, 0xC0041A, 0xC0041A, 0xC00420   | CHK, TRAPV, privilege, trace
        .long   0xC00426, 0xC00426                        | line 1010, line 1111
        .long   0xC00426, 0xC00426, 0xC00426, 0xC0042C   | reserved, uninitialised interrupt
        .long   0xC00522, 0xC00528, 0xC0052E, 0xC00534, 0xC0053A  | 16-20 reserved
        .long   0xC004F2, 0xC004EC, 0xC004E6             | 21-23: the CD drive's
        .long   0xC004E0                                  | 24 spurious
        .long   0xC004DA                                  | 25 level 1: timer
        .long   bios_vblank                               | 26 level 2: vertical blank
        .long   bios_rte, bios_rte, bios_rte, bios_rte, bios_rte  | 27-31
        .rept   16
        .long   exc_trap                                  | 32-47 TRAP #n
        .endr
        .rept   16
        .long   exc_reserved                              | 48-63
        .endr

| The signature the emulator looks for (68000 byte order).
        .org    0x100
        .ascii  "KELVO/2X OWN BIOS"
        .byte   0
        .ascii  "version 1"
        .byte   0
        .even

| ------------------------------------------------------------ jump table
| Each slot is a JMP with a long address, written as words so that the
| assembler cannot shorten it.
        .macro  slot target
        .word   0x4EF9
        .long   \target
        .endm

        .org    0x402
        slot    system_reset            | 0xC00402 SYSTEM_RESET
        slot    exc_bus                 | 0xC00408 bus error
        slot    exc_address             | 0xC0040E address error
        slot    exc_illegal             | 0xC00414 illegal instruction
        slot    exc_privilege           | 0xC0041A privilege violation, zero divide, CHK, TRAPV
        slot    exc_trace               | 0xC00420 trace
        slot    exc_line                | 0xC00426 line 1010 / 1111, reserved vectors
        slot    exc_uninitialised       | 0xC0042C uninitialised interrupt
        slot    bios_rte                | 0xC00432 spurious interrupt
        slot    bios_vblank             | 0xC00438 SYSTEM_INT1
        slot    bios_rts                | 0xC0043E SYSTEM_INT2: nothing on CD
        slot    system_return           | 0xC00444 SYSTEM_RETURN
        slot    system_io               | 0xC0044A SYSTEM_IO
        slot    bios_rts                | 0xC00450 CREDIT_CHECK: a home console has credits
        slot    bios_rts                | 0xC00456 CREDIT_DOWN: nothing to take
        slot    bios_rts                | 0xC0045C READ_CALENDAR: no clock on CD
        slot    bios_rts                | 0xC00462 SETUP_CALENDAR
        slot    card                    | 0xC00468 CARD
        slot    card_error              | 0xC0046E CARD_ERROR
        slot    bios_rts                | 0xC00474 HOW_TO_PLAY: not on CD
        slot    bios_rts                | 0xC0047A CHECKSUM: not on CD
        .rept   11
        slot    bios_rts                | 0xC00480-0xC004BC
        .endr
        slot    fix_clear               | 0xC004C2 FIX_CLEAR
        slot    lsp_1st                 | 0xC004C8 LSP_1st
        slot    mess_out                | 0xC004CE MESS_OUT
        slot    controller_setup        | 0xC004D4 CONTROLLER_SETUP
        slot    bios_timer              | 0xC004DA the CD's timer handler
        slot    bios_rte                | 0xC004E0 spurious interrupt (CD)
        slot    bios_rte                | 0xC004E6 CD_UNKNOWN
        slot    bios_rte                | 0xC004EC CD_DATA_TRANSFER
        slot    bios_rte                | 0xC004F2 CD_DATA_READY
        .rept   7
        slot    bios_rts                | 0xC004F8-0xC0051C
        .endr
        slot    exc_reserved            | 0xC00522 vectors 16-20
        slot    exc_reserved            | 0xC00528
        slot    exc_reserved            | 0xC0052E
        slot    exc_reserved            | 0xC00534
        slot    exc_reserved            | 0xC0053A
        slot    bios_rts                | 0xC00540
        slot    upload                  | 0xC00546 BIOSF_UPLOAD
        slot    bios_rts                | 0xC0054C
        slot    load_file               | 0xC00552 BIOSF_LOADFILE
        slot    bios_rts                | 0xC00558
        | 0xC0055E BIOSF_CDPLAYER: there is no CD player to go back to, so
        | the emulator ends the program (its exit trap).
        .word   0xFAC2, 0x4E75, 0x4E75
        slot    load_file_x             | 0xC00564 BIOSF_LOADFILEX
        | 0xC0056A BIOSF_CDDACMD: the emulator's CD audio service reads D0.
        .word   0xFAC1, 0x4E75, 0x4E75
        slot    video_enable            | 0xC00570 BIOSF_VIDEOEN
        slot    bios_rts                | 0xC00576 BIOSF_PUSHCDOP: no drive to queue for
        slot    set_cdd_mode            | 0xC0057C BIOSF_SETCDDMODE
        slot    system_reset            | 0xC00582 BIOSF_RESETGAME
        slot    bios_rts                | 0xC00588
        slot    bios_rts                | 0xC0058E
        slot    bios_rts                | 0xC00594

| ------------------------------------------------------------ small answers
bios_rts:
        rts
bios_rte:
        rte

| The timer: acknowledged, nothing else.
bios_timer:
        move.w  #2, REG_IRQACK
        rte

| The BIOS's own vertical blank (SYSTEM_INT1): a game's handler jumps here
| while BIOS_SYSTEM_MODE bit 7 is 0.
bios_vblank:
        move.w  #4, REG_IRQACK
        move.b  d0, REG_WATCHDOG
        addq.l  #1, BIOS_FRAME_COUNTER
        jsr     system_io
        jsr     mess_out
        rte

| The layers: D0 bit 0 fix, bit 1 sprites, bit 2 video output (1 = shown).
video_enable:
        movem.l d0-d1, -(sp)
        moveq   #1, d1
        btst    #0, d0
        beq     1f
        moveq   #0, d1
1:      move.b  d1, REG_DISBLFIX
        moveq   #1, d1
        btst    #1, d0
        beq     2f
        moveq   #0, d1
2:      move.b  d1, REG_DISBLSPR
        moveq   #0, d1
        btst    #2, d0
        beq     3f
        moveq   #1, d1
3:      move.b  d1, REG_ENVIDEO
        movem.l (sp)+, d0-d1
        rts

set_cdd_mode:
        move.l  d0, -(sp)
        move.b  0xFF0017, d0
        bchg    #0, d0
        move.b  d0, 0xFF0017
        move.l  (sp)+, d0
        rts

| Files from the disc, through the emulator's load service (its trap word
| reads the list at A0); 0x10FDDC asks for the loading screen.
load_file:
        move.b  #1, BIOS_LOAD_ANIMATION
        .word   0xFAC0
        rts
load_file_x:
        clr.b   BIOS_LOAD_ANIMATION
        .word   0xFAC0
        rts

controller_setup:
        move.b  #1, BIOS_P1STATUS
        move.b  #1, BIOS_P2STATUS
        clr.b   BIOS_P3STATUS
        clr.b   BIOS_P4STATUS
        rts

        .include "bios/system.inc"
        .include "bios/video.inc"
        .include "bios/mess_out.inc"
        .include "bios/card.inc"
        .include "bios/upload.inc"
        .include "bios/exception.inc"
        .include "bios/font.inc"
        .even

| ------------------------------------------------------------ fixed places
| The emulator starts a game of its table here the first time instead of at
| the reset vector: for this BIOS that is an ordinary start.
        .org    0xA822
        jmp     system_reset

| The emulator's CD file service, where the console's BIOS has its loader.
        .org    0xDB70
        .word   0xFAC0
        rts
