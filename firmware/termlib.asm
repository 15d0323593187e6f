; Terminal library of the ROM at 0xE000: serial I/O, the line editor, numbers and the monitor's texts.
;
; The jump table at 0xE000 is also there for programs: CON_OUT, CON_IN, CON_ST, CON_PUTS, CON_HEX
; and CON_CRLF (see vek.inc).

        org 0xE000
        jp con_out
        jp con_in
        jp con_st
        jp con_puts
        jp con_hex
        jp con_crlf

; ---- Serial I/O ----

; Sends A once the transmitter reports ready. Keeps every register and the flags.
con_out:
        push af
con_out_wait:
        in a,(SER_STATUS)
        and SER_TX_READY
        jr z,con_out_wait
        pop af
        out (SER_DATA),a
        ret

; Waits for a received byte and returns it in A. The data port is read only after the status
; has reported a byte: without one it reads 0x00, and 0x01 while no terminal is connected.
con_in:
        in a,(SER_STATUS)
        and SER_RX_READY
        jr z,con_in
        in a,(SER_DATA)
        ret

con_st:
        in a,(SER_STATUS)
        and SER_RX_READY
        ret z
        ld a,0xFF
        ret

; Sends the zero-terminated text at HL; HL ends up after the terminator.
con_puts:
        ld a,(hl)
        inc hl
        or a
        ret z
        call con_out
        jr con_puts

; Sends A as two hex digits.
con_hex:
        push af
        rrca
        rrca
        rrca
        rrca
        call con_nibble
        pop af
con_nibble:
        and 0x0F
        add a,'0'
        cp '9' + 1
        jr c,con_out
        add a,'A' - '9' - 1
        jr con_out

con_crlf:
        ld a,13
        call con_out
        ld a,10
        jr con_out

put_space:
        ld a,' '
        jr con_out

put_hex16:
        ld a,h
        call con_hex
        ld a,l
        jr con_hex

; HL in decimal without leading zeros.
put_dec16:
        push bc
        push de
        ld b,0
        ld de,10000
        call put_dec_digit
        ld de,1000
        call put_dec_digit
        ld de,100
        call put_dec_digit
        ld de,10
        call put_dec_digit
        ld a,l
        add a,'0'
        call con_out
        pop de
        pop bc
        ret

; One decimal digit of HL with weight DE; B becomes 1 once a digit has been sent.
put_dec_digit:
        ld c,0
put_dec_count:
        or a
        sbc hl,de
        jr c,put_dec_done
        inc c
        jr put_dec_count
put_dec_done:
        add hl,de
        ld a,c
        or b
        ret z
        ld b,1
        ld a,c
        add a,'0'
        jp con_out

; ---- Input for the monitor ----

; The next character from the terminal. A key on the keypad returns to the keypad monitor instead.
; Telnet commands (IAC sequences) and other bytes with bit 7 set are dropped.
mon_getc:
        call mon_rawc
        cp 0xFF
        jr z,mon_getc_iac
        cp 0x80
        jr nc,mon_getc
        ret
mon_getc_iac:
        call mon_rawc
        cp 0xFF                         ; IAC IAC: a data byte 0xFF, dropped
        jr z,mon_getc
        cp 0xFA                         ; SB: the sub-negotiation runs up to IAC SE
        jr z,mon_getc_sub
        cp 0xFB
        jr c,mon_getc                   ; commands without an option byte
        call mon_rawc                   ; WILL, WONT, DO and DONT name an option
        jr mon_getc
mon_getc_sub:
        call mon_rawc
        cp 0xFF
        jr nz,mon_getc_sub
        call mon_rawc
        jr mon_getc

mon_rawc:
        in a,(SER_STATUS)
        and SER_RX_READY
        jr nz,mon_rawc_byte
        in a,(KBD_CMD)
        and KBD_KEYS_WAITING
        jr z,mon_rawc
        in a,(KBD_DATA)
        cp 32
        jr nc,mon_rawc
        jp KP_ENTER
mon_rawc_byte:
        in a,(SER_DATA)
        ret

; Carry set when a long output should stop: the user typed something (a line feed left over from
; the command's line end does not count). A key on the keypad returns to the keypad monitor.
break_check:
        in a,(SER_STATUS)
        and SER_RX_READY
        jr z,break_check_keys
        in a,(SER_DATA)
        or a
        ret z
        cp 10
        ret z
        cp 0x80                         ; carry for 7-bit characters
        ret
break_check_keys:
        in a,(KBD_CMD)
        and KBD_KEYS_WAITING
        ret z
        in a,(KBD_DATA)
        cp 32
        jp c,KP_ENTER
        or a
        ret

; Reads a command line into LINE_BUF with echo, backspace and a length limit; upper case and
; zero-terminated. CR, LF and CR LF each end one line. Carry set when ESC or Ctrl-C cancelled it.
getline:
        ld hl,LINE_BUF
        ld b,0
getline_next:
        call mon_getc
        or a
        jr z,getline_next               ; telnet sends CR NUL
        cp 10
        jr nz,getline_not_lf
        ld a,(LAST_CR)
        or a
        jr nz,getline_drop_lf
        ld a,(EAT_EOL)
        or a
        jr z,getline_enter
        xor a
        ld (EAT_EOL),a
        jr getline_next
getline_drop_lf:
        xor a
        ld (LAST_CR),a
        jr getline_next
getline_not_lf:
        ld c,a
        xor a
        ld (LAST_CR),a
        ld a,c
        cp 13
        jr nz,getline_char
        ld a,1
        ld (LAST_CR),a
        ld a,(EAT_EOL)
        or a
        jr z,getline_enter
        xor a
        ld (EAT_EOL),a
        jr getline_next
getline_char:
        xor a
        ld (EAT_EOL),a
        ld a,c
        cp 0x1B
        jr z,getline_cancel
        cp 3
        jr z,getline_cancel
        cp 8
        jr z,getline_back
        cp 0x7F
        jr z,getline_back
        cp 9
        jr nz,getline_not_tab
        ld a,' '
getline_not_tab:
        cp ' '
        jr c,getline_next
        ld c,a
        ld a,b
        cp LINE_MAX
        jr c,getline_store
        ld a,7                          ; the line is full: ring the bell
        call con_out
        jr getline_next
getline_store:
        ld a,c
        call con_out
        cp 'a'
        jr c,getline_upper
        cp 'z' + 1
        jr nc,getline_upper
        sub 0x20
getline_upper:
        ld (hl),a
        inc hl
        inc b
        jr getline_next
getline_back:
        ld a,b
        or a
        jr z,getline_next
        dec hl
        dec b
        ld a,8
        call con_out
        ld a,' '
        call con_out
        ld a,8
        call con_out
        jp getline_next
getline_enter:
        ld (hl),0
        call con_crlf
        or a
        ret
getline_cancel:
        ld (hl),0
        call con_crlf
        scf
        ret

; ---- Parsing a command line ----

; A = the next character that is not a blank or a comma; DE and PARSE_PTR point at it.
skip_sep:
        ld de,(PARSE_PTR)
skip_sep_loop:
        ld a,(de)
        cp ' '
        jr z,skip_sep_over
        cp ','
        jr nz,skip_sep_done
skip_sep_over:
        inc de
        jr skip_sep_loop
skip_sep_done:
        ld (PARSE_PTR),de
        ret

; The next hex number, one to four digits, in HL and NZ; Z when the line has ended.
; Anything else ends the command with a syntax error.
next_num:
        call skip_sep
        or a
        ret z
        ld hl,0
        ld b,0
next_num_digit:
        ld a,(de)
        call hex_value
        jr c,next_num_end
        ld c,a
        inc b
        ld a,b
        cp 5
        jp nc,err_syntax
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld a,l
        or c
        ld l,a
        inc de
        jr next_num_digit
next_num_end:
        ld a,b
        or a
        jp z,err_syntax
        ld a,(de)
        or a
        jr z,next_num_ok
        cp ' '
        jr z,next_num_ok
        cp ','
        jp nz,err_syntax
next_num_ok:
        ld (PARSE_PTR),de
        ld a,1
        or a
        ret

need_num:
        call next_num
        ret nz
        jp err_syntax

; A required number of at most 0xFF, returned in A.
need_byte:
        call need_num
        ld a,h
        or a
        jp nz,err_syntax
        ld a,l
        ret

; Nothing but blanks may follow.
end_args:
        push de
        call skip_sep
        pop de
        or a
        ret z
        jp err_syntax

; A = '0'-'9', 'A'-'F' or 'a'-'f' becomes its value, carry clear; any other character sets carry.
hex_value:
        cp 'a'
        jr c,hex_value_upper
        sub 0x20
hex_value_upper:
        sub '0'
        ret c
        cp 10
        jr c,hex_value_ok
        sub 'A' - '0'
        ret c
        cp 6
        jr nc,hex_value_bad
        add a,10
hex_value_ok:
        or a
        ret
hex_value_bad:
        scf
        ret

; Carry set when any of the BC bytes from HL (BC at least 1) lies outside program RAM.
check_range:
        call CHK_RAM
        ret c
        push hl
        dec bc
        add hl,bc
        inc bc
        jr c,check_range_out            ; the block would wrap at 0xFFFF
        call CHK_RAM
check_range_out:
        pop hl
        ret

; ---- Texts ----
; German, in plain ASCII with ae, oe, ue and ss for the umlauts and sharp s: the line carries single bytes,
; and the terminals on it (the window's own, telnet in a UTF-8 console) take bytes above 7Fh as UTF-8.

terminal_digits:
        defb SEG_T, SEG_E, SEG_R, SEG_N, SEG_I, SEG_N, SEG_A, SEG_L

msg_banner:
        defm "\r\nVek Z80 Trainer, serieller Monitor\r\n? zeigt die Hilfe.\r\n", 0
msg_prompt:
        defm "> ", 0
msg_help:
        defm "Befehle (Zahlen hexadezimal):\r\n"
        defm "  D [adr [anz]]     Speicher zeigen (anz 80, wenn nicht angegeben)\r\n"
        defm "  M adr [byte...]   Speicher aendern; ohne Bytes: Enter vor, - zurueck, . Ende\r\n"
        defm "  F anf ende byte   Speicher fuellen\r\n"
        defm "  G [adr]           ab adr starten, ohne adr beim gesicherten PC fortsetzen\r\n"
        defm "  B [adr]           Haltepunkt setzen, ohne adr loeschen\r\n"
        defm "  R                 Register zeigen\r\n"
        defm "  L                 Intel-HEX-Datei laden (ESC bricht ab)\r\n"
        defm "  X                 zurueck zum Tastenfeld\r\n"
        defm "  ? oder H          diese Hilfe\r\n"
        defm "Programme nutzen RAM 1000-9BFF; RET oder RST 38h fuehrt zum Monitor zurueck.\r\n", 0
msg_unknown:
        defm "Unbekannter Befehl, ? zeigt die Hilfe\r\n", 0
msg_syntax:
        defm "Syntaxfehler\r\n", 0
msg_range:
        defm "Das Ende liegt vor dem Anfang\r\n", 0
msg_not_writable:
        defm "Nicht beschreibbar: Programme nutzen RAM 1000-9BFF\r\n", 0
msg_no_break:
        defm "Kein angehaltenes Programm zum Fortsetzen: Adresse angeben\r\n", 0
msg_break:
        defm "\r\nAngehalten bei ", 0
msg_returned:
        defm "\r\nProgramm beendet\r\n", 0
msg_bp_set:
        defm "Haltepunkt bei ", 0
msg_bp_clear:
        defm "Haltepunkt geloescht\r\n", 0
msg_load:
        defm "Intel-HEX-Datei jetzt senden (ESC bricht ab)\r\n", 0
msg_load_cancelled:
        defm "Laden abgebrochen\r\n", 0
msg_loaded:
        defm "Geladen: ", 0
msg_bytes:
        defm " Bytes; Fehler: ", 0
msg_line:
        defm "Zeile ", 0
msg_colon:
        defm ": ", 0
msg_not_record:
        defm "kein Intel-HEX-Datensatz\r\n", 0
msg_bad_record:
        defm "fehlerhafter Datensatz\r\n", 0
msg_checksum:
        defm "Pruefsumme falsch\r\n", 0
msg_rec_not_writable:
        defm "Adresse nicht beschreibbar\r\n", 0
msg_i:
        defm "I=", 0
msg_iff:
        defm " IFF2=", 0
msg_flags:
        defm " Flags ", 0

; Register lines of R: a label and the address of the saved word; an empty label ends a line.
; The labels carry the blank that separates them from the value before.
register_list:
        defm "AF=", 0
        defw SV_AF
        defm " BC=", 0
        defw SV_BC
        defm " DE=", 0
        defw SV_DE
        defm " HL=", 0
        defw SV_HL
        defm " IX=", 0
        defw SV_IX
        defm " IY=", 0
        defw SV_IY
        defb 0
        defm "AF'=", 0
        defw SV_AF_
        defm " BC'=", 0
        defw SV_BC_
        defm " DE'=", 0
        defw SV_DE_
        defm " HL'=", 0
        defw SV_HL_
        defm " SP=", 0
        defw SV_SP
        defm " PC=", 0
        defw SV_PC
        defb 0
        defb 0xFF

; Flag letters with their bits in F.
flag_letters:
        defb 0x80, 'S', 0x40, 'Z', 0x10, 'H', 0x04, 'P', 0x02, 'N', 0x01, 'C', 0
