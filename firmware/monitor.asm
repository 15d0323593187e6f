; Keypad monitor of the 4 KiB ROM at 0x0000: eight digits, 32 keys, user display and LEDs.
;
; Address mode:  digits 0-3 show the address, 6-7 the byte there; hex keys type a new address.
; Data mode (MM): hex keys type a byte, EN stores it and moves on, + and - step the address.
; Register mode (RG): the registers the last program left behind; hex keys pick one, + and - step.
; RN runs from the address with a fresh stack, EX continues there with every register as saved,
; BP sets or clears the breakpoint, TR hands over to the serial monitor of the terminal ROM.

        include 'vek.inc'

        org 0x0000
; Reset, RST 0 and JP 0 all land here. Every register but PC still holds the program's value,
; so the first instruction keeps SP before the save needs the stack.
        ld (SV_SP),sp
        jp reset_entry
        defs 0x0008 - $, 0xFF

; RST 08h to RST 30h are not monitor calls: like RST 38h they stop the program and save it.
        jp break_entry
        defs 0x0010 - $, 0xFF
        jp break_entry
        defs 0x0018 - $, 0xFF
        jp break_entry
        defs 0x0020 - $, 0xFF
        jp break_entry
        defs 0x0028 - $, 0xFF
        jp break_entry
        defs 0x0030 - $, 0xFF
        jp break_entry
        defs 0x0038 - $, 0xFF
; RST 38h: the breakpoint, and the way for a program to stop with its registers saved.
        jp break_entry
        defs KP_ENTER - $, 0xFF

; Fixed entries used by the terminal ROM.
        jp kp_enter                     ; KP_ENTER
        jp run_user                     ; RUN_USER
        jp check_ram                    ; CHK_RAM
        jp show_digits                  ; SHOW_DIGITS
        defs 0x0066 - $, 0xFF
; Nothing drives NMI on this board; should one arrive it stops the program like a breakpoint.
        jp break_entry

; ---- Entry: save the program's registers ----

reset_entry:
        ld sp,SV_TOP
        push af
        ld a,K_RESET
        jr save_registers

break_entry:
        ld (SV_SP),sp
        ld sp,SV_TOP
        push af
        ld a,K_BREAK
        jr save_registers

; A program started afresh finds this address on its stack, so RET comes back here.
return_entry:
        ld (SV_SP),sp
        ld sp,SV_TOP
        push af
        ld a,K_RETURN

; SP points below the saved AF; A holds the entry kind. The pushes fill SV_BC down to SV_IY.
save_registers:
        ld (ENTRY_KIND),a
        push bc
        push de
        push hl
        exx
        ex af,af'
        push af
        push bc
        push de
        push hl
        exx
        ex af,af'
        push ix
        push iy
        ld sp,MON_STACK
        ld a,i                          ; P/V takes IFF2
        ld (SV_I),a
        ld a,0
        jp po,save_registers_iff_done
        inc a
save_registers_iff_done:
        ld (SV_IFF),a
        call init_variables
        ld a,(ENTRY_KIND)
        cp K_BREAK
        jr nz,save_registers_not_break
        ; The RST pushed the address after it: take it off the program's stack.
        ld hl,(SV_SP)
        ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ld (SV_SP),hl
        ld a,(BP_PLANTED)
        or a
        jr z,save_registers_set_pc
        ld hl,(BP_ADDR)
        inc hl
        or a
        sbc hl,de
        jr nz,save_registers_set_pc
        dec de                          ; stopped by the breakpoint: PC is the breakpoint itself
save_registers_set_pc:
        ld (SV_PC),de
        jr save_registers_pc_done
save_registers_not_break:
        ld hl,return_entry
        cp K_RETURN
        jr z,save_registers_store_pc
        ld hl,0x0000
save_registers_store_pc:
        ld (SV_PC),hl
save_registers_pc_done:
        call remove_breakpoint
        ld a,(ENTRY_KIND)
        cp K_RESET
        jr z,cold_start
        ld a,(HOME)
        or a
        jr z,save_registers_keypad
        call term_present
        jr nz,save_registers_keypad
        ld a,(ENTRY_KIND)
        jp TERM_ENTRY
save_registers_keypad:
        xor a
        ld (HOME),a
        ld a,(ENTRY_KIND)
        cp K_BREAK
        jr nz,kp_enter
        ld hl,(SV_PC)
        ld (ADDR),hl
        call kp_reset_mode
        ld a,ST_BREAK
        ld (STATUS),a
        jr kp_loop_refresh

; After power-on the variables are undefined: set them up unless they have been set up before.
init_variables:
        ld hl,(MAGIC)
        ld de,MAGIC_VALUE
        or a
        sbc hl,de
        ret z
        ld hl,USER_RAM
        ld (ADDR),hl
        ld (DUMP_NEXT),hl
        ld (BP_ADDR),hl
        xor a
        ld (BP_ON),a
        ld (BP_PLANTED),a
        ld (HOME),a
        ld (REG),a
        ld hl,MAGIC_VALUE
        ld (MAGIC),hl
        ret

; ---- Start and main loop ----

cold_start:
        xor a
        ld (HOME),a
        ld a,KBD_MODE_SET
        out (KBD_CMD),a
        ld a,KBD_CLEAR_DISPLAY
        out (KBD_CMD),a
        call kp_reset_mode
        call refresh
        ld hl,greeting
        call show_digits
        jr kp_loop

kp_enter:
        ld sp,MON_STACK
        call kp_reset_mode
kp_loop_refresh:
        call refresh
kp_loop:
        call get_key
        jr c,kp_loop_key
        in a,(SER_STATUS)
        and SER_RX_READY
        jr z,kp_loop
        in a,(SER_DATA)                 ; the byte only wakes the serial monitor
        call term_present
        jr nz,kp_loop
        ld a,K_ENTER
        jp TERM_ENTRY
kp_loop_key:
        call handle_key
        jr kp_loop_refresh

kp_reset_mode:
        xor a
        ld (MODE),a
        ld (PENDING),a
        ld (STATUS),a
        inc a
        ld (FRESH),a
        ret

; Carry set and A = key code when a key was waiting.
get_key:
        in a,(KBD_CMD)
        and KBD_KEYS_WAITING
        ret z
        in a,(KBD_DATA)
        cp 32                           ; 0xFF (nothing, or the reset key) gives no carry
        ret

; Z when the terminal ROM answers with its signature.
term_present:
        ld hl,TERM_SIG
        ld de,term_signature
        ld b,4
term_present_next:
        ld a,(de)
        cp (hl)
        ret nz
        inc hl
        inc de
        djnz term_present_next
        ret

term_signature:
        defm "VT80"

; Carry set when HL is not in the RAM that programs and monitor commands may write.
check_ram:
        push hl
        push de
        ld de,USER_RAM
        or a
        sbc hl,de
        jr c,check_ram_done
        ld de,USER_TOP - USER_RAM + 1
        or a
        sbc hl,de
        ccf
check_ram_done:
        pop de
        pop hl
        ret

; ---- Keys ----

; A = key code 0-31.
handle_key:
        ld e,a
        xor a
        ld (STATUS),a
        ld d,a
        ld hl,key_values
        add hl,de
        ld a,(hl)
        cp 16
        jr c,hex_key
        ld a,e
        cp KEY_MM
        jp z,key_mm
        cp KEY_EN
        jp z,key_en
        cp KEY_PLUS
        jp z,key_plus
        cp KEY_MINUS
        jp z,key_minus
        cp KEY_RG
        jp z,key_rg
        cp KEY_RN
        jp z,key_rn
        cp KEY_EX
        jp z,key_ex
        cp KEY_BP
        jp z,key_bp
        cp KEY_TR
        jp z,key_tr
        ret                             ; SS, TW, RL, IN, SA and SD do nothing

; A = hex digit 0-15.
hex_key:
        ld c,a
        ld a,(MODE)
        cp MODE_REG
        jr z,hex_key_register
        cp MODE_DATA
        jr z,hex_key_data
        ld a,(FRESH)
        or a
        jr z,hex_key_shift_addr
        xor a
        ld (FRESH),a
        ld h,a
        ld l,a
        ld (ADDR),hl
hex_key_shift_addr:
        ld hl,(ADDR)
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld a,l
        or c
        ld l,a
        ld (ADDR),hl
        ret
hex_key_data:
        ld a,(PENDING)
        or a
        jr nz,hex_key_shift_data
        inc a
        ld (PENDING),a
        xor a
        ld (DATA),a
hex_key_shift_data:
        ld a,(DATA)
        add a,a
        add a,a
        add a,a
        add a,a
        or c
        ld (DATA),a
        ret
hex_key_register:
        ld a,c
        cp REG_COUNT
        ret nc
        ld (REG),a
        ret

key_mm:
        ld a,(MODE)
        cp MODE_DATA
        jp z,kp_reset_mode
to_data_mode:
        ld a,MODE_DATA
        ld (MODE),a
        xor a
        ld (PENDING),a
        ret

key_en:
        ld a,(MODE)
        cp MODE_REG
        jp z,kp_reset_mode
        cp MODE_DATA
        jr nz,to_data_mode
        ld a,(PENDING)
        or a
        jr z,step_up
        ld hl,(ADDR)
        call check_ram
        jr c,show_error
        ld a,(DATA)
        ld (hl),a
        jr step_up

show_error:
        ld a,ST_ERROR
        ld (STATUS),a
        ret

key_plus:
        ld a,(MODE)
        cp MODE_REG
        jr z,key_plus_register
step_up:
        ld hl,(ADDR)
        inc hl
step_done:
        ld (ADDR),hl
        xor a
        ld (PENDING),a
        inc a
        ld (FRESH),a
        ret
key_plus_register:
        ld a,(REG)
        inc a
        cp REG_COUNT
        jr c,step_done_store
        xor a
step_done_store:
        ld (REG),a
        ret

key_minus:
        ld a,(MODE)
        cp MODE_REG
        jr z,key_minus_register
        ld hl,(ADDR)
        dec hl
        jr step_done
key_minus_register:
        ld a,(REG)
        or a
        jr nz,key_minus_down
        ld a,REG_COUNT
key_minus_down:
        dec a
        ld (REG),a
        ret

key_rg:
        ld a,MODE_REG
        ld (MODE),a
        xor a
        ld (REG),a
        ld (PENDING),a
        ret

key_rn:
        ld a,RUN_FRESH
        jr run_from_keypad
key_ex:
        ld a,RUN_CONTINUE
run_from_keypad:
        ld hl,HOME
        ld (hl),0
        ld hl,(ADDR)
        jp run_user

key_bp:
        ld hl,(ADDR)
        call check_ram
        jr c,show_error
        ld a,(BP_ON)
        or a
        jr z,key_bp_set
        ex de,hl
        ld hl,(BP_ADDR)
        or a
        sbc hl,de
        ex de,hl
        jr nz,key_bp_set
        xor a
        ld (BP_ON),a
        ret
key_bp_set:
        ld (BP_ADDR),hl
        ld a,1
        ld (BP_ON),a
        ret

key_tr:
        call term_present
        jp nz,show_error
        ld a,K_ENTER
        jp TERM_ENTRY

; ---- Running a program ----

; HL = start address, A = RUN_FRESH or RUN_CONTINUE; HOME tells where the program came from.
run_user:
        ld sp,MON_STACK
        ld (JMP_VEC + 1),hl
        ex de,hl
        ld hl,JMP_VEC
        ld (hl),0xC3                    ; JP nnnn
        or a
        jr z,run_user_fresh
        ; Continue with the saved SP, unless it would put the stack outside program RAM.
        ld hl,(SV_SP)
        dec hl
        dec hl
        call check_ram
        jr nc,run_user_plant
run_user_fresh:
        ld hl,return_entry
        ld (USER_STACK - 2),hl
        ld hl,USER_STACK - 2
        ld (SV_SP),hl
run_user_plant:
        ld a,(BP_ON)
        or a
        jr z,run_user_go
        ld hl,(BP_ADDR)
        or a
        sbc hl,de
        add hl,de                       ; keeps Z: a run that starts on the breakpoint passes it
        jr z,run_user_go
        call check_ram
        jr c,run_user_go
        ld a,(hl)
        ld (BP_BYTE),a
        ld (hl),0xFF                    ; RST 38h
        ld a,1
        ld (BP_PLANTED),a
run_user_go:
        ld sp,SV_IY
        pop iy
        pop ix
        exx
        ex af,af'
        pop hl
        pop de
        pop bc
        pop af
        exx
        ex af,af'
        pop hl
        pop de
        pop bc
        pop af
        ld sp,(SV_SP)
        jp JMP_VEC

remove_breakpoint:
        ld a,(BP_PLANTED)
        or a
        ret z
        xor a
        ld (BP_PLANTED),a
        ld hl,(BP_ADDR)
        call check_ram
        ret c
        ld a,(BP_BYTE)
        ld (hl),a
        ret

; ---- Display ----

; HL = eight segment patterns, digit 0 first.
show_digits:
        push bc
        ld a,KBD_WRITE_DIGITS
        out (KBD_CMD),a
        ld bc,0x0800 | KBD_DATA
        otir
        pop bc
        ret

; Builds the eight digits, the user display and the LEDs from the monitor's state.
refresh:
        ld a,(MODE)
        cp MODE_REG
        jp z,refresh_register
        ld hl,(ADDR)
        ld de,DIGITS
        ld a,h
        call hex_pair
        ld a,l
        call hex_pair
        ld a,(STATUS)
        add a,a
        ld c,a
        ld b,0
        ld hl,status_patterns
        add hl,bc
        ldi
        ldi
        ld hl,(ADDR)
        ld c,(hl)                       ; C = the byte in memory
        ld a,(MODE)
        cp MODE_DATA
        ld a,c
        jr nz,refresh_show_data
        ld a,(PENDING)
        or a
        ld a,c
        jr z,refresh_show_data
        ld a,(DATA)
refresh_show_data:
        call hex_pair
        ; Decimal points mark where the hex keys go: the address, the stored byte or a typed one.
        ld hl,DIGITS + 3
        ld a,(MODE)
        cp MODE_DATA
        jr nz,refresh_mark
        ld hl,DIGITS + 7
        ld a,(PENDING)
        or a
        jr z,refresh_mark
        ld a,(DIGITS + 6)
        or SEG_DP
        ld (DIGITS + 6),a
refresh_mark:
        ld a,(hl)
        or SEG_DP
        ld (hl),a
        ; The leftmost point shows that the breakpoint sits at this address.
        ld a,(BP_ON)
        or a
        jr z,refresh_panel
        ld hl,(BP_ADDR)
        ld de,(ADDR)
        or a
        sbc hl,de
        jr nz,refresh_panel
        ld a,(DIGITS)
        or SEG_DP
        ld (DIGITS),a
refresh_panel:
        ld hl,DIGITS
        call show_digits
        ld a,c
        out (LED_PORT),a
        ld hl,(ADDR)
        jp show_user_display

refresh_register:
        ld a,(REG)
        add a,a
        ld e,a
        ld d,0
        ld hl,register_slots
        add hl,de
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a
        ld a,(REG)
        cp 13
        jr nc,refresh_register_flags
        ld a,(hl)
        inc hl
        ld h,(hl)
        ld l,a                          ; HL = the register's value
        push hl
        ld de,DIGITS
        ld a,h
        call hex_pair
        ld a,l
        call hex_pair
        xor a
        ld (de),a
        inc de
        ld a,(REG)
        ld c,a
        add a,a
        add a,c
        ld c,a
        ld b,0
        ld hl,register_names
        add hl,bc
        ld bc,3
        ldir
        jr refresh_register_show
refresh_register_flags:
        ; FL and FL': the eight bits of the flag register, S on the left, C on the right.
        ld c,(hl)
        ld h,0
        ld l,c
        push hl
        ld hl,DIGITS
        ld b,8
refresh_register_bit:
        ld (hl),SEG_0
        rlc c
        jr nc,refresh_register_zero
        ld (hl),SEG_1
refresh_register_zero:
        inc hl
        djnz refresh_register_bit
refresh_register_show:
        ld hl,DIGITS
        call show_digits
        pop hl
        ld a,l
        out (LED_PORT),a
        ld a,(REG)
        ; fall through

; HL on user display digits 0-3, A on digits 4-5; bit 7 of every write clear, so all six are lit.
show_user_display:
        push af
        ld a,h
        rrca
        rrca
        rrca
        rrca
        and 0x0F
        out (UDISP_PORT + 0),a
        ld a,h
        and 0x0F
        out (UDISP_PORT + 1),a
        ld a,l
        rrca
        rrca
        rrca
        rrca
        and 0x0F
        out (UDISP_PORT + 2),a
        ld a,l
        and 0x0F
        out (UDISP_PORT + 3),a
        pop af
        push af
        rrca
        rrca
        rrca
        rrca
        and 0x0F
        out (UDISP_PORT + 4),a
        pop af
        and 0x0F
        out (UDISP_PORT + 5),a
        ret

; Stores the patterns of A's two hex digits at DE, DE += 2.
hex_pair:
        push af
        rrca
        rrca
        rrca
        rrca
        call hex_digit
        pop af
hex_digit:
        push hl
        and 0x0F
        ld hl,hex_font
        add a,l
        ld l,a
        ld a,h
        adc a,0
        ld h,a
        ld a,(hl)
        ld (de),a
        inc de
        pop hl
        ret

; ---- Tables ----

hex_font:
        defb 0xF3, 0x60, 0xB5, 0xF4, 0x66, 0xD6, 0xD7, 0x70
        defb 0xF7, 0xF6, 0x77, 0xC7, 0x93, 0xE5, 0x97, 0x17

greeting:
        defb SEG_MINUS, SEG_U, SEG_E_SMALL, SEG_K, SEG_BLANK, SEG_8, SEG_0, SEG_MINUS

status_patterns:
        defb SEG_BLANK, SEG_BLANK       ; ST_NONE
        defb SEG_E, SEG_R               ; ST_ERROR
        defb SEG_B, SEG_R               ; ST_BREAK

; Hex value of each key code; 16 and above are function keys.
key_values:
        defb 0x0F, 0x0E, 0x0D, 0x0C, 16, 16, 16, 16     ; codes 0-7
        defb 0x0B, 0x0A, 0x09, 0x08, 16, 16, 16, 16     ; codes 8-15
        defb 0x07, 0x06, 0x05, 0x04, 16, 16, 16, 16     ; codes 16-23
        defb 0x03, 0x02, 0x01, 0x00, 16, 16, 16, 16     ; codes 24-31

; Register mode, in the order of the keys' upper legends 0 to E.
register_slots:
        defw SV_AF, SV_BC, SV_DE, SV_HL, SV_AF_, SV_BC_, SV_DE_, SV_HL_
        defw SV_IX, SV_IY, SV_PC, SV_SP, SV_IFF, SV_AF, SV_AF_

register_names:
        defb SEG_BLANK, SEG_A, SEG_F
        defb SEG_BLANK, SEG_B, SEG_C
        defb SEG_BLANK, SEG_D, SEG_E
        defb SEG_BLANK, SEG_H, SEG_L
        defb SEG_A, SEG_F, SEG_PRIME
        defb SEG_B, SEG_C, SEG_PRIME
        defb SEG_D, SEG_E, SEG_PRIME
        defb SEG_H, SEG_L, SEG_PRIME
        defb SEG_BLANK, SEG_I, SEG_H    ; IX
        defb SEG_BLANK, SEG_I, SEG_Y
        defb SEG_BLANK, SEG_P, SEG_C
        defb SEG_BLANK, SEG_S, SEG_P
        defb SEG_BLANK, SEG_I, SEG_S    ; I register and IFF2

monitor_end:
