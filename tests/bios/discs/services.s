| The CD services and the memory card: a file loaded by BIOSF_LOADFILEX, a
| CD track started with BIOSF_CDDACMD, BIOSF_UPLOAD and BIOSF_VIDEOEN, then
| CARD commands on a card that may be blank, each answer recorded.
        .include "tests/bios/discs/disc.inc"

        .equ    LOADED, 0x100400        | where DATA.PRG goes
        .equ    ANSWERS, RESULTS        | one byte a CARD command
        .equ    FOUND_SUB, RESULTS + 0x20
        .equ    TITLE_READ, RESULTS + 0x30  | 16 bytes
        .equ    LOADED_SAVE, RESULTS + 0x40 | 16 bytes
        .equ    LOADED_SAVE_1, RESULTS + 0x50
        .equ    UPLOADED, RESULTS + 0x60    | 8 bytes by BIOSF_UPLOAD
        .equ    UPDEST_AFTER, RESULTS + 0x68
        .equ    BACKUP_LOADED, RESULTS + 0x70 | 16 bytes by the user load
        .equ    CREDITS_AFTER, RESULTS + 0x80 | l
        .equ    BUSY_POINT, RESULTS + 0x84  | l
        .equ    BIOS_MESS_BUSY, 0x10FDC2
        .equ    CARD_ERROR, 0xC0046E
        .equ    CREDIT_CHECK, 0xC00450
        .equ    CREDIT_DOWN, 0xC00456

        .ifndef CARD_ONLY
        .equ    CARD_ONLY, 0
        .endif

user_init:
        jmp     SYSTEM_RETURN

user_game:
        .if     CARD_ONLY == 0
        lea     load_list, a0
        jsr     BIOSF_LOADFILEX
        move.w  #0x0103, d0             | play track 3 once
        jsr     BIOSF_CDDACMD
        | Eight bytes of program RAM by BIOSF_UPLOAD, zone 0.
        move.l  #upload_source, 0x10FEF8
        move.l  #UPLOADED, 0x10FEF4
        move.l  #8, 0x10FEFC
        clr.b   0x10FEDA
        jsr     BIOSF_UPLOAD
        move.l  0x10FEF4, UPDEST_AFTER
        moveq   #3, d0                  | fix on, sprites on, video off
        jsr     BIOSF_VIDEOEN
        .endif

        lea     ANSWERS, a5
        moveq   #15, d0
3:      move.b  #0xAA, (a5)+            | no answer yet
        dbra    d0, 3b
        lea     ANSWERS, a5
        move.w  #0x1234, BIOS_CARD_FCB
        move.w  #0, BIOS_CARD_SUB
        | 0: search on the card as found (blank: not formatted)
        move.b  #1, d0
        bsr     card_command
        .if     CARD_ONLY == 0
        | 1: format
        move.b  #0, d0
        bsr     card_command
        .endif
        | 2: save 16 bytes as save 0
        move.l  #high_score, BIOS_CARD_START
        move.w  #16, BIOS_CARD_SIZE
        move.b  #3, d0
        bsr     card_command
        | 3: save 16 others as save 1
        move.w  #1, BIOS_CARD_SUB
        move.l  #other_save, BIOS_CARD_START
        move.b  #3, d0
        bsr     card_command
        | 4: search from 0 finds save 0
        move.w  #0, BIOS_CARD_SUB
        move.b  #1, d0
        bsr     card_command
        move.w  BIOS_CARD_SUB, FOUND_SUB
        | 5: load save 0
        move.w  #0, BIOS_CARD_SUB
        move.l  #LOADED_SAVE, BIOS_CARD_START
        move.b  #2, d0
        bsr     card_command
        | 6: its title
        move.l  #TITLE_READ, BIOS_CARD_START
        move.b  #5, d0
        bsr     card_command
        | 7: delete save 0
        move.b  #4, d0
        bsr     card_command
        | 8: load save 0 again: gone; CARD_ERROR shows why
        move.l  #LOADED_SAVE, BIOS_CARD_START
        move.b  #2, d0
        bsr     card_command
        jsr     CARD_ERROR
        | 9: save 1 is still whole after the gap closed
        move.w  #1, BIOS_CARD_SUB
        move.l  #LOADED_SAVE_1, BIOS_CARD_START
        move.b  #2, d0
        bsr     card_command
        | 10: the game's backup block saved by the user save as save 2 ...
        move.w  #2, BIOS_CARD_SUB
        move.b  #6, d0
        bsr     card_command
        | 11: ... and loaded back by the user load into the block
        lea     backup_block, a0
        moveq   #15, d0
1:      clr.b   (a0)+
        dbra    d0, 1b
        move.b  #7, d0
        bsr     card_command
        lea     backup_block, a0
        lea     BACKUP_LOADED, a1
        moveq   #15, d0
2:      move.b  (a0)+, (a1)+
        dbra    d0, 2b
        | 12: a save too large for the card
        move.w  #3, BIOS_CARD_SUB
        move.l  #0x100000, BIOS_CARD_START
        move.w  #0x3000, BIOS_CARD_SIZE
        move.b  #3, d0
        bsr     card_command
        | 13: an unknown command
        move.b  #9, d0
        bsr     card_command
        move.b  #0xEE, (a5)             | the end of the answers
        | Save 0 again, for the card file the test reads: it is the high score
        | that stays there.
        move.w  #0, BIOS_CARD_SUB
        move.l  #high_score, BIOS_CARD_START
        move.w  #16, BIOS_CARD_SIZE
        move.b  #3, BIOS_CARD_COMMAND
        jsr     CARD
        .if     CARD_ONLY == 0
        | A home console has the credits asked for: nothing is taken off.
        move.l  #0x01020304, 0x10FDB0
        jsr     CREDIT_CHECK
        jsr     CREDIT_DOWN
        move.l  0x10FDB0, CREDITS_AFTER
        | MESS_OUT while its busy bit is set leaves the buffer as it is.
        movea.l BIOS_MESS_POINT, a0
        move.l  #busy_text, (a0)+
        move.l  a0, BIOS_MESS_POINT
        bset    #0, BIOS_MESS_BUSY
        jsr     MESS_OUT
        move.l  BIOS_MESS_POINT, BUSY_POINT
        bclr    #0, BIOS_MESS_BUSY
        | From now on the BIOS has the vertical blank (SYSTEM_INT1), which
        | runs MESS_OUT on what the game leaves in its buffer.
        movea.l BIOS_MESS_POINT, a0
        move.l  #int1_text, (a0)+
        move.l  a0, BIOS_MESS_POINT
        clr.b   BIOS_SYSTEM_MODE
        .endif
        bra     idle

card_command:
        move.b  d0, BIOS_CARD_COMMAND
        move.b  #0x55, BIOS_CARD_ANSWER
        jsr     CARD
        move.b  BIOS_CARD_ANSWER, (a5)+
        rts

frame:
player_start:
demo_end:
coin_sound:
        rts

load_list:
        .asciz  "DATA.PRG"
        .byte   0                       | bank
        .even
        .long   LOADED
        .byte   0
        .even
upload_source:
        .ascii  "UPLOADED"
high_score:
        .ascii  "HIGH SCORE 12345"
other_save:
        .ascii  "SECOND SAVE DATA"
busy_text:
        .word   0x0003, 0x7000 + 3 * 32 + 22
        .word   0x0007
        .ascii  "LATER"
        .byte   0xFF
        .word   0x0000
int1_text:
        .word   0x0001, 0x00FF, 0x0002, 0x0020, 0x0003, 0x7000 + 3 * 32 + 20
        .word   0x0007
        .ascii  "BY INT1"
        .byte   0xFF
        .word   0x0000
