| The demo's sprite tiles (DEMO.SPR), as the sprite file of a disc holds
| them: 128 bytes a 16x16 tile, four 8x8 quarters of eight rows, each row
| four bytes, one for each bit plane of the colour index.
        .text
| Tile 0: empty.
        .fill   128, 1, 0
| Tile 1: every pixel colour 3 (planes 0 and 1).
        .rept   32
        .byte   0xFF, 0xFF, 0x00, 0x00
        .endr
| Tile 2: four windows, each a colour-15 frame around colour 12.
        .rept   4
        .byte   0xFF, 0xFF, 0xFF, 0xFF
        .rept   6
        .byte   0x81, 0x81, 0xFF, 0xFF
        .endr
        .byte   0xFF, 0xFF, 0xFF, 0xFF
        .endr
