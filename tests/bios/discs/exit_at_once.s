| A program that asks to end before its first frame: straight to the
| BIOS's way back to the CD player.
        .text
        .long   0x0010F300
        .long   start
        .org    0x200
start:  jmp     0xC0055E
