; Serial monitor of the terminal ROM at 0xA000: the command loop and its commands.

        org 0xA000
        jp ser_entry                    ; TERM_ENTRY
        defm "VT80"                     ; TERM_SIG, looked for by the keypad monitor

; A = entry kind: the user asked for the terminal, or a program started with G broke or returned.
ser_entry:
        ld sp,MON_STACK
        ld b,a
        push bc
        ld hl,terminal_digits
        call SHOW_DIGITS
        pop bc
        ld a,b
        cp K_BREAK
        jr z,ser_entry_break
        cp K_RETURN
        jr z,ser_entry_return
        ld a,1                          ; the byte that woke us may be half of a CR LF
        ld (EAT_EOL),a
        ld hl,msg_banner
        call con_puts
        jr cmd_loop
ser_entry_break:
        ld hl,msg_break
        call con_puts
        ld hl,(SV_PC)
        call put_hex16
        call con_crlf
        call show_registers
        jr cmd_loop
ser_entry_return:
        ld hl,msg_returned
        call con_puts
        jr cmd_loop

err_syntax:
        ld hl,msg_syntax
        jr cmd_error
err_not_writable:
        ld hl,msg_not_writable
        jr cmd_error
err_range:
        ld hl,msg_range
; Every error ends its command here: HL = message.
cmd_error:
        ld sp,MON_STACK
        call con_puts
cmd_loop:
        ld sp,MON_STACK
        ld hl,msg_prompt
        call con_puts
        call getline
        jr c,cmd_loop
        ld hl,LINE_BUF
        ld (PARSE_PTR),hl
        call skip_sep
        or a
        jr z,cmd_loop
        inc de
        ld (PARSE_PTR),de
        ld c,a
        ld hl,command_table
cmd_find:
        ld a,(hl)
        or a
        jr z,cmd_unknown
        inc hl
        cp c
        jr z,cmd_found
        inc hl
        inc hl
        jr cmd_find
cmd_found:
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        call cmd_call
        jr cmd_loop
cmd_call:
        jp (hl)
cmd_unknown:
        ld hl,msg_unknown
        jr cmd_error

command_table:
        defb 'D'
        defw cmd_dump
        defb 'M'
        defw cmd_memory
        defb 'F'
        defw cmd_fill
        defb 'G'
        defw cmd_go
        defb 'B'
        defw cmd_break
        defb 'R'
        defw cmd_registers
        defb 'L'
        defw cmd_load
        defb 'X'
        defw cmd_exit
        defb '?'
        defw cmd_help
        defb 'H'
        defw cmd_help
        defb 0

cmd_help:
        call end_args
        ld hl,msg_help
        jp con_puts

cmd_exit:
        call end_args
        jp KP_ENTER

; ---- D [addr [len]]: 16 bytes a line in hex and as text ----

cmd_dump:
        call next_num
        jr z,cmd_dump_default
        ld (DUMP_NEXT),hl
        call next_num
        jr nz,cmd_dump_length
cmd_dump_default:
        ld hl,0x80
cmd_dump_length:
        ld a,h
        or l
        jp z,err_syntax
        push hl
        call end_args
        pop bc
        ld hl,(DUMP_NEXT)
cmd_dump_line:
        ld e,16                         ; E = bytes on this line
        ld a,b
        or a
        jr nz,cmd_dump_count
        ld a,c
        cp e
        jr nc,cmd_dump_count
        ld e,c
cmd_dump_count:
        push bc
        push hl
        call put_hex16
        call put_space
        call put_space
        ld d,0
cmd_dump_hex:
        ld a,d
        cp e
        jr nc,cmd_dump_pad
        ld a,(hl)
        call con_hex
        call put_space
        inc hl
        jr cmd_dump_column
cmd_dump_pad:
        call put_space
        call put_space
        call put_space
cmd_dump_column:
        inc d
        ld a,d
        cp 16
        jr c,cmd_dump_hex
        call put_space
        pop hl
        ld d,e
cmd_dump_text:
        ld a,(hl)
        inc hl
        cp ' '
        jr c,cmd_dump_dot
        cp 0x7F
        jr c,cmd_dump_char
cmd_dump_dot:
        ld a,'.'
cmd_dump_char:
        call con_out
        dec d
        jr nz,cmd_dump_text
        call con_crlf
        pop bc
        ld a,c
        sub e
        ld c,a
        ld a,b
        sbc a,0
        ld b,a
        or c
        jr z,cmd_dump_done
        call break_check
        jr nc,cmd_dump_line
cmd_dump_done:
        ld (DUMP_NEXT),hl
        ret

; ---- M addr [byte...]: store the bytes, or change memory byte by byte ----

cmd_memory:
        call need_num
        ld (M_ADDR),hl
        ld bc,0
cmd_memory_collect:
        push bc
        call next_num
        pop bc
        jr z,cmd_memory_have
        ld a,h
        or a
        jp nz,err_syntax
        ld a,l
        ld hl,HEX_BUF
        add hl,bc
        ld (hl),a
        inc c
        jr cmd_memory_collect
cmd_memory_have:
        ld a,c
        or a
        jr z,cmd_memory_edit
        ; Check the whole block before the first byte is written.
        ld hl,(M_ADDR)
        call check_range
        jp c,err_not_writable
        ld de,(M_ADDR)
        ld hl,HEX_BUF
        ldir
        ret
cmd_memory_edit:
        ld hl,(M_ADDR)
        call put_hex16
        call put_space
        call put_space
        ld a,(hl)
        call con_hex
        call put_space
        call put_space
        call getline
        ret c
        ld hl,LINE_BUF
        ld (PARSE_PTR),hl
        call skip_sep
        or a
        jr z,cmd_memory_next
        cp '.'
        ret z
        cp '-'
        jr z,cmd_memory_back
        call need_byte
        push af
        call end_args
        ld hl,(M_ADDR)
        call CHK_RAM
        jp c,err_not_writable
        pop af
        ld (hl),a
cmd_memory_next:
        ld hl,(M_ADDR)
        inc hl
        ld (M_ADDR),hl
        jr cmd_memory_edit
cmd_memory_back:
        ld hl,(M_ADDR)
        dec hl
        ld (M_ADDR),hl
        jr cmd_memory_edit

; ---- F start end byte ----

cmd_fill:
        call need_num
        push hl
        call need_num
        push hl
        call need_byte
        push af
        call end_args
        pop af
        pop hl                          ; end
        pop de                          ; start
        or a
        sbc hl,de
        jp c,err_range
        ld b,h
        ld c,l
        inc bc                          ; 0 only for the whole memory, which check_range refuses
        ex de,hl
        push af
        call check_range
        jp c,err_not_writable
        pop af
        ld (hl),a
        dec bc
        ld a,b
        or c
        ret z
        ld d,h
        ld e,l
        inc de
        ldir
        ret

; ---- G [addr] ----

cmd_go:
        call next_num
        ld a,RUN_FRESH
        jr nz,cmd_go_run
        ; Only a program that was stopped can be continued.
        ld a,(ENTRY_KIND)
        cp K_BREAK
        ld hl,msg_no_break
        jp nz,cmd_error
        ld hl,(SV_PC)
        ld a,RUN_CONTINUE
cmd_go_run:
        push hl
        push af
        call end_args
        ld a,1
        ld (HOME),a
        pop af
        pop hl
        jp RUN_USER

; ---- B [addr] ----

cmd_break:
        call next_num
        jr z,cmd_break_clear
        push hl
        call end_args
        pop hl
        call CHK_RAM
        jp c,err_not_writable
        ld (BP_ADDR),hl
        ld a,1
        ld (BP_ON),a
        push hl
        ld hl,msg_bp_set
        call con_puts
        pop hl
        call put_hex16
        jp con_crlf
cmd_break_clear:
        xor a
        ld (BP_ON),a
        ld hl,msg_bp_clear
        jp con_puts

; ---- R ----

cmd_registers:
        call end_args
show_registers:
        ld hl,register_list
show_registers_item:
        ld a,(hl)
        cp 0xFF
        jr z,show_registers_rest
        or a
        jr nz,show_registers_word
        inc hl
        call con_crlf
        jr show_registers_item
show_registers_word:
        call con_puts
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        push hl
        ex de,hl
        ld e,(hl)
        inc hl
        ld d,(hl)
        ex de,hl
        call put_hex16
        pop hl
        jr show_registers_item
show_registers_rest:
        ld hl,msg_i
        call con_puts
        ld a,(SV_I)
        call con_hex
        ld hl,msg_iff
        call con_puts
        ld a,(SV_IFF)
        add a,'0'
        call con_out
        ld hl,msg_flags
        call con_puts
        ld a,(SV_AF)
        ld c,a
        ld hl,flag_letters
show_registers_flag:
        ld a,(hl)
        or a
        jp z,con_crlf
        inc hl
        and c
        ld a,(hl)
        inc hl
        jr nz,show_registers_letter
        ld a,'-'
show_registers_letter:
        call con_out
        jr show_registers_flag

; ---- L: Intel HEX records until the end record ----

cmd_load:
        call end_args
        ld hl,msg_load
        call con_puts
        ld hl,0
        ld (LD_LINE),hl
        ld (LD_ERRORS),hl
        ld (LD_BYTES),hl
load_next:
        call mon_getc
        cp ':'
        jr z,load_record
        cp 0x1B
        jp z,load_cancel
        cp 3
        jp z,load_cancel
        cp ' ' + 1
        jr c,load_next                  ; line ends, blanks and other control characters
        push af
        call load_count_line
        ld hl,msg_not_record
        call load_error
        pop af
        jp load_skip

load_record:
        call load_count_line
        xor a
        ld (LD_SUM),a
        call load_byte
        jp c,load_bad
        ld (LD_LEN),a
        call load_byte
        jp c,load_bad
        ld (LD_ADDR + 1),a
        call load_byte
        jr c,load_bad
        ld (LD_ADDR),a
        call load_byte
        jr c,load_bad
        ld (LD_TYPE),a
        ld a,(LD_LEN)
        ld b,a
        ld hl,HEX_BUF
        or a
        jr z,load_checksum
load_data:
        push bc
        push hl
        call load_byte
        pop hl
        pop bc
        jr c,load_bad
        ld (hl),a
        inc hl
        djnz load_data
load_checksum:
        call load_byte
        jr c,load_bad
        ld a,(LD_TYPE)
        cp 1
        jr z,load_end_record
        ; Nothing but blanks may follow a record on its line.
        call load_line_end
        jr nz,load_bad
        ld a,(LD_SUM)
        or a
        jr nz,load_bad_sum
        ld a,(LD_TYPE)
        or a
        jr nz,load_next                 ; types 2 to 5 carry nothing for a 64 KiB memory
        ld a,(LD_LEN)
        or a
        jp z,load_next
        ld c,a
        ld b,0
        ld hl,(LD_ADDR)
        call check_range
        jr c,load_not_writable
        ex de,hl
        ld hl,HEX_BUF
        push bc
        ldir
        pop bc
        ld hl,(LD_BYTES)
        add hl,bc
        ld (LD_BYTES),hl
        jp load_next

load_end_record:
        ld a,(LD_SUM)
        or a
        jr nz,load_end_bad
        ld a,1                          ; its line end may still be on the way
        ld (EAT_EOL),a
        jr load_summary
load_end_bad:
        ld hl,msg_checksum
        call load_error
        jp load_next

; A = the character that broke the record.
load_bad:
        push af
        ld hl,msg_bad_record
        call load_error
        pop af
load_skip:
        call load_skip_line
        jr c,load_cancel
        jp load_next
load_bad_sum:
        ld hl,msg_checksum
        call load_error
        jp load_next
load_not_writable:
        ld hl,msg_rec_not_writable
        call load_error
        jp load_next

load_cancel:
        ld hl,msg_load_cancelled
        call con_puts
load_summary:
        ld hl,msg_loaded
        call con_puts
        ld hl,(LD_BYTES)
        call put_dec16
        ld hl,msg_bytes
        call con_puts
        ld hl,(LD_ERRORS)
        call put_dec16
        jp con_crlf

; Two hex digits in A, added to LD_SUM; carry set with the offending character in A.
load_byte:
        call mon_getc
        ld c,a
        call hex_value
        jr c,load_byte_bad
        add a,a
        add a,a
        add a,a
        add a,a
        ld b,a
        call mon_getc
        ld c,a
        call hex_value
        jr c,load_byte_bad
        or b
        ld b,a
        ld a,(LD_SUM)
        add a,b
        ld (LD_SUM),a
        ld a,b
        or a
        ret
load_byte_bad:
        ld a,c
        scf
        ret

; Z when only blanks and then a line end follow; else NZ with the character in A.
load_line_end:
        call mon_getc
        cp ' '
        jr z,load_line_end
        cp 9
        jr z,load_line_end
        cp 13
        ret z
        cp 10
        ret

; Reads up to the end of the line that A came from; carry set when ESC or Ctrl-C cancelled.
load_skip_line:
        cp 13
        ret z
        cp 10
        ret z
        cp 0x1B
        jr z,load_skip_cancel
        cp 3
        jr z,load_skip_cancel
        call mon_getc
        jr load_skip_line
load_skip_cancel:
        scf
        ret

load_count_line:
        ld hl,(LD_LINE)
        inc hl
        ld (LD_LINE),hl
        ret

; "Line n: " and the message at HL.
load_error:
        push hl
        ld hl,msg_line
        call con_puts
        ld hl,(LD_LINE)
        call put_dec16
        ld hl,msg_colon
        call con_puts
        pop hl
        call con_puts
        ld hl,(LD_ERRORS)
        inc hl
        ld (LD_ERRORS),hl
        ret

sermon_end:
