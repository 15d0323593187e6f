; Terminal ROMs: the serial monitor at 0xA000 and the terminal library at 0xE000, assembled in one
; pass so that each may call the other, then split into the two 8 KiB images.

        include 'vek.inc'
        include 'sermon.asm'
; A negative size here means that the 0xA000 ROM has grown beyond its 8 KiB.
        defs 0xC000 - $, 0xFF
        include 'termlib.asm'
