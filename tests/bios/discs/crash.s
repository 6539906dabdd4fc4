| Request 2 sets every register to a known value and runs into an illegal
| instruction: the BIOS's exception screen is to show it.
        .include "tests/bios/discs/disc.inc"

user_init:
        jmp     SYSTEM_RETURN

user_game:
        move.l  #0x11111111, d1
        move.l  #0x22222222, d2
        move.l  #0xD7D7D7D7, d7
        movea.l #0x00A0A0A0, a0
        movea.l #0x00A6A6A6, a6
        moveq   #0, d0
        move.w  #0x2700, sr
crash:  .word   0x4AFC                  | ILLEGAL
        bra     idle

frame:
player_start:
demo_end:
coin_sound:
        rts
