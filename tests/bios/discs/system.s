| The BIOS's start-up, USER requests, SYSTEM_IO, FIX_CLEAR, LSP_1st and
| MESS_OUT. The game returns from request 2 twice (as a demo that ends) and
| stays the third time; it logs the controller bytes every frame and has its
| PLAYER_START and DEMO_END count their calls.
        .include "tests/bios/discs/disc.inc"

        .equ    GAME_ENTRIES, RESULTS         | w: times request 2 came
        .equ    STARTS, RESULTS + 2           | w: PLAYER_START calls
        .equ    START_FLAG_SEEN, RESULTS + 4  | b
        .equ    DEMO_ENDS, RESULTS + 6        | w
        .equ    INPUT_LOG, 0x101000           | 8 bytes a frame

user_init:
        jmp     SYSTEM_RETURN

user_game:
        addq.w  #1, GAME_ENTRIES
        cmpi.w  #3, GAME_ENTRIES
        bcc     1f
        jmp     SYSTEM_RETURN
1:      move.b  #1, BIOS_USER_MODE       | title or demo: Start is taken
        | Junk where FIX_CLEAR and LSP_1st are to write.
        move.w  #1, 0x3C0004
        move.w  #0x7000, 0x3C0000
        move.w  #0x1400 - 1, d0
2:      move.w  #0x1234, 0x3C0002
        dbra    d0, 2b
        move.w  #0x8000, 0x3C0000
        move.w  #0x600 - 1, d0
3:      move.w  #0x5555, 0x3C0002
        dbra    d0, 3b
        move.w  #0x0000, 0x3C0000
        moveq   #0x40 - 1, d0
4:      move.w  #0x7777, 0x3C0002
        dbra    d0, 4b
        jsr     FIX_CLEAR
        jsr     LSP_1st
        | The MESS_OUT buffer: a list by its address, then one inline.
        movea.l BIOS_MESS_POINT, a0
        move.l  #list_a, (a0)+
        clr.l   (a0)+
        lea     inline_b, a1
        move.w  #(inline_b_end - inline_b) / 2 - 1, d0
5:      move.w  (a1)+, (a0)+
        dbra    d0, 5b
        move.l  #list_c, (a0)+
        move.l  a0, BIOS_MESS_POINT
        bra     idle

frame:
        lea     INPUT_LOG, a0
        move.w  FRAMES, d0
        cmpi.w  #256, d0
        bcc     1f
        lsl.w   #3, d0
        adda.w  d0, a0
        move.b  0x10FD95, (a0)+         | previous
        move.b  0x10FD96, (a0)+         | current
        move.b  0x10FD97, (a0)+         | change
        move.b  0x10FD98, (a0)+         | repeat
        move.b  0x10FD99, (a0)+         | timer
        move.b  0x10FDAC, (a0)+         | start/select now
        move.b  0x10FDAD, (a0)+         | start/select change
        move.b  0x10FD9C, (a0)+         | player 2 current
1:      rts

player_start:
        addq.w  #1, STARTS
        move.b  BIOS_START_FLAG, START_FLAG_SEEN
        move.b  #1, 0x10FDB6            | player 1 plays
        move.b  #2, BIOS_USER_MODE
        rts
demo_end:
        addq.w  #1, DEMO_ENDS
        rts
coin_sound:
        rts

        | Fix map address of column c, row r.
        .macro  at c, r
        .word   0x0003, 0x7000 + \c * 32 + \r
        .endm

list_a:
        at      3, 2
        .word   0x0002, 0x0020          | along the row
        .word   0x0001, 0x10FF          | bytes ending in 0xFF, palette 1
        .word   0x0007
        .ascii  "ABC"
        .byte   0xFF
        .word   0x0005, 0x0001          | one row down: column 6, row 3
        .word   0x0004
        .long   data_1
        .word   0x0006                  | the data after data_1's end code
        at      10, 5
        .word   0x0301, 0x0002          | two words
        .word   0x0007, 0x2345, 0x2346
        .word   0x0201, 0x3003          | three bytes under 0x30
        at      2, 7
        .word   0x0007
        .ascii  "123"
        .byte   0
        .word   0x000A
        .long   sub_list
        .word   0x000D, 3, 0x0200       | 0x200, 0x201, 0x202 after the call's output
        .word   0x0001, 0x00FF
        at      2, 11
        .word   0x0008
        .ascii  "AB"
        .byte   0xFF, 0
        .word   0x0000
sub_list:
        at      2, 9
        .word   0x000C, 3, 0x0111
        .word   0x000B
data_1: .ascii  "XY"
        .byte   0xFF
        .ascii  "Z"
        .byte   0xFF
        .even

inline_b:
        at      20, 2
        .word   0x0007
        .ascii  "Q"
        .byte   0xFF
        .word   0x0000
inline_b_end:
        .even
list_c:
        at      20, 4
        .word   0x0030                  | no such command: the list ends
        .word   0x0007
        .ascii  "N"
        .byte   0xFF
        .word   0x0000
