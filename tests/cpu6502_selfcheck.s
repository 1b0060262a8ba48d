; A 6502 program that checks the processor it runs on and stops on a KIL
; opcode: $F0 holds $5A once it has finished, $F1 the number of the first
; check that failed (0: none), $00-$02 the operands of a failed arithmetic
; check. The arithmetic checks are exhaustive: every A, operand and carry.

aval    = $00
mval    = $01
cval    = $02
res     = $03
flags   = $04
tmp     = $05
mnot    = $06
res2    = $07
flags2  = $08
depth   = $09
brkseen = $0A
finished = $F0
failed  = $F1

FLAG_C  = $01
FLAG_Z  = $02
FLAG_B  = $10
FLAG_V  = $40
FLAG_N  = $80

; Branches to the failure with check number `code` unless Z is set.
.macro fail_unless_equal code
        .local ok
        beq ok
        ldy #code
        jmp fail
ok:
.endmacro

; Sets C to cval.
.macro carry_from_cval
        lda cval
        lsr a
.endmacro

.segment "CODE"
reset:
        sei
        cld
        ldx #$FF
        txs
        lda #0
        sta finished
        sta failed
        sta brkseen

; Every A + M + C: the sum, C, Z, N and V, each against a different route
; to it; SBC against ADC of the operand's complement; CMP against SBC.
        lda #0
        sta aval
a_loop:
        lda #0
        sta mval
m_loop:
        lda #0
        sta cval
        jsr check_arithmetic
        lda #1
        sta cval
        jsr check_arithmetic
        inc mval
        bne m_loop
        inc aval
        bne a_loop

; No decimal mode: with D set, ADC and SBC stay binary.
        sed
        clc
        lda #$09
        adc #$01
        cmp #$0A
        fail_unless_equal 20
        sec
        lda #$10
        sbc #$01
        cmp #$0F
        fail_unless_equal 21
        php
        pla
        and #$08
        cmp #$08
        fail_unless_equal 22
        cld

; JMP ($02FF) takes its high byte from $0200, not $0300.
        lda #<jmp_right
        sta $02FF
        lda #>jmp_right
        sta $0200
        lda #>jmp_wrong
        sta $0300
        .byte $6C, $FF, $02     ; jmp ($02FF), written out: ca65 would warn of this very bug
jmp_done:

; BRK: the handler sees B set in the pushed status, and RTI returns past
; the signature byte.
        lda #0
        brk
        .byte $EA
        lda brkseen
        cmp #1
        fail_unless_equal 40

; PHP pushes B and bit 5 set; PLP of $00 leaves bit 5 set and B clear.
        lda #0
        pha
        plp
        php
        pla
        cmp #$30
        fail_unless_equal 50

; Nested calls: the stack holds 100 return addresses and unwinds them all.
        lda #0
        sta depth
        tsx
        stx tmp
        jsr recurse
        tsx
        cpx tmp
        fail_unless_equal 60
        lda depth
        cmp #100
        fail_unless_equal 61

; Zero-page indexing wraps: $F0 + $20 is $10.
        lda #$77
        sta $10
        ldx #$20
        lda $F0,x
        cmp #$77
        fail_unless_equal 70

        ldy #0
fail:
        sty failed
        lda #$5A
        sta finished
        .byte $02               ; KIL: the run ends here

recurse:
        inc depth
        lda depth
        cmp #100
        beq recurse_done
        jsr recurse
recurse_done:
        rts

check_arithmetic:
        ; ADC, its result and status kept.
        carry_from_cval
        lda aval
        adc mval
        php
        sta res
        pla
        sta flags

        ; The sum: res - M - C is A again.
        sec
        lda res
        sbc mval
        sec
        sbc cval
        cmp aval
        fail_unless_equal 1

        ; Z and N from the result.
        lda res
        php
        pla
        eor flags
        and #FLAG_N | FLAG_Z
        fail_unless_equal 2

        ; V: A and M of one sign, the result of the other.
        lda aval
        eor res
        sta tmp
        lda mval
        eor res
        and tmp
        and #$80
        sta tmp                 ; bit 7: V expected
        lda flags
        asl a                   ; V into bit 7
        and #$80
        cmp tmp
        fail_unless_equal 3

        ; C: without carry in, a carry out leaves res < A; with it, res <= A.
        lda cval
        bne with_carry_in
        lda res
        cmp aval                ; C: res >= A, so no carry out
        lda #0
        rol a
        eor #FLAG_C
        jmp carry_expected
with_carry_in:
        lda aval
        cmp res                 ; C: A >= res, so a carry out
        lda #0
        rol a
carry_expected:
        sta tmp
        lda flags
        and #FLAG_C
        cmp tmp
        fail_unless_equal 4

        ; SBC M is ADC of M's complement, flags and all.
        lda mval
        eor #$FF
        sta mnot
        carry_from_cval
        lda aval
        adc mnot
        php
        sta res2
        pla
        sta flags2
        carry_from_cval
        lda aval
        sbc mval
        php
        cmp res2
        fail_unless_equal 5
        pla
        cmp flags2
        fail_unless_equal 6

        ; CMP sets N, Z and C as SEC then SBC does, and leaves V alone.
        sec
        lda aval
        sbc mval
        php
        pla
        and #FLAG_N | FLAG_Z | FLAG_C
        sta tmp
        lda aval
        clv
        cmp mval
        php
        pla
        tax
        and #FLAG_N | FLAG_Z | FLAG_C
        cmp tmp
        fail_unless_equal 7
        txa
        and #FLAG_V
        fail_unless_equal 8
        rts

irq:
        ; The status BRK pushed is at $0101 + S.
        tsx
        lda $0101,x
        and #FLAG_B
        cmp #FLAG_B
        fail_unless_equal 41
        inc brkseen
        rti

nmi:
        ldy #90
        jmp fail

; The two targets of the JMP ($02FF) check: the same low byte, the page
; after it.
        .align $100
jmp_right:
        jmp jmp_done
        .res $100 - 3
jmp_wrong:
        ldy #30
        jmp fail

.segment "VECTORS"
        .word nmi, reset, irq
