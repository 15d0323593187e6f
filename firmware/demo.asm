; Demo program in RAM at 0x1000: text running over the eight digits, a decimal counter on the
; user display and a running light on the LEDs, until a key is pressed.
;
; Start it with RN at address 1000 on the keypad, or with G 1000 on the terminal; it returns to
; the monitor it came from. The byte at 0x1003 sets the pause between two steps, in units of about
; 260,000 instructions: the emulated processor runs as fast as the host allows.

        include 'vek.inc'

DEFAULT_SPEED:  equ 60          ; about 0.15 s a step on a current PC

        org 0x1000
demo:
        jr demo_main
        defb 0
speed:
        defb DEFAULT_SPEED

demo_main:
        ld (demo_sp),sp
        xor a
        ld (count),a
        ld (count + 1),a
        ld (count + 2),a
        ld (position),a
        ld a,0x80
        ld (lights),a
demo_loop:
        ; The eight digits show the text from the current position on.
        ld a,(position)
        ld e,a
        ld d,0
        ld hl,text
        add hl,de
        ld a,KBD_WRITE_DIGITS
        out (KBD_CMD),a
        ld bc,0x0800 | KBD_DATA
        otir
        ; The user display shows the six BCD digits of the counter, the highest on the left.
        ld hl,count + 2
        ld c,UDISP_PORT
        ld b,3
demo_digits:
        ld a,(hl)
        rrca
        rrca
        rrca
        rrca
        and 0x0F
        out (c),a
        inc c
        ld a,(hl)
        and 0x0F
        out (c),a
        inc c
        dec hl
        djnz demo_digits
        ld a,(lights)
        out (LED_PORT),a
        call pause
        jr c,demo_exit
        ; One step: the light moves right, the counter counts, the text moves left.
        ld a,(lights)
        rrca
        ld (lights),a
        ld hl,count
        ld a,(hl)
        add a,1
        daa
        ld (hl),a
        inc hl
        ld a,(hl)
        adc a,0
        daa
        ld (hl),a
        inc hl
        ld a,(hl)
        adc a,0
        daa
        ld (hl),a
        ld a,(position)
        inc a
        cp TEXT_LENGTH
        jr c,demo_position
        xor a
demo_position:
        ld (position),a
        jr demo_loop

demo_exit:
        ld sp,(demo_sp)
        ret

; Waits for the time set at `speed`; carry set when a key was pressed (the key is taken).
pause:
        ld a,(speed)
        or a
        jr nz,pause_units
        inc a
pause_units:
        ld d,a
pause_outer:
        in a,(KBD_CMD)
        and KBD_KEYS_WAITING
        jr nz,pause_key
        ld bc,0
pause_inner:
        dec bc
        ld a,b
        or c
        jr nz,pause_inner
        dec d
        jr nz,pause_outer
        or a
        ret
pause_key:
        in a,(KBD_DATA)
        scf
        ret

; Eight blanks, the message, and the eight blanks again so that a window never runs off the end.
text:
        defb SEG_BLANK, SEG_BLANK, SEG_BLANK, SEG_BLANK, SEG_BLANK, SEG_BLANK, SEG_BLANK, SEG_BLANK
        defb SEG_H, SEG_A, SEG_L, SEG_L, SEG_0, SEG_BLANK, SEG_MINUS, SEG_BLANK
        defb SEG_U, SEG_E, SEG_K, SEG_BLANK, SEG_Z, SEG_8, SEG_0, SEG_BLANK
        defb SEG_T, SEG_R, SEG_A, SEG_I, SEG_N, SEG_E, SEG_R, SEG_BLANK
text_end:
TEXT_LENGTH:    equ text_end - text
        defb SEG_BLANK, SEG_BLANK, SEG_BLANK, SEG_BLANK, SEG_BLANK, SEG_BLANK, SEG_BLANK, SEG_BLANK

demo_sp:
        defw 0
count:
        defb 0, 0, 0
position:
        defb 0
lights:
        defb 0
