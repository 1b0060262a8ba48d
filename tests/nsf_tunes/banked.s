; Bank switching: code in bank 0 at $8000 calls a routine at $9000 whichever
; of banks 1 to 3 is mapped there, and reads a period at $A000 from bank 4
; or 5. The header maps banks 0, 1 and 4 first; the first note is played
; before the tune writes to $5FF8-$5FFF.
.include "tune.inc"

BANK_9000 = $5FF9
BANK_A000 = $5FFA
TABLE = $A000

init:
    ldx #<program
    ldy #>program
    jmp engine_start

.macro SWITCH_TO bank
    lda #bank
    sta BANK_9000
.endmacro

from_header:
    jmp $9000
bank_2:
    SWITCH_TO 2
    jmp $9000
bank_3:
    SWITCH_TO 3
    jmp $9000
bank_1:
    SWITCH_TO 1
    jmp $9000

table_from_header:
    ldx TABLE
    ldy TABLE + 1
    jmp note
table_of_bank_5:
    lda #5
    sta BANK_A000
    ldx TABLE
    ldy TABLE + 1
    jmp note

; Starts a pulse 1 note (duty 50 %, volume 12) of period X (low) and Y (high).
note:
    lda #$BC
    sta $4000
    lda #$08
    sta $4001
    stx $4002
    tya
    ora #1 << 3
    sta $4003
    rts

.macro REST
    W $4000, $30
    WAIT 6
.endmacro

program:
    W $4015, $01
    CALL from_header                ; bank 1: A4
    WAIT 30
    REST
    CALL bank_2                     ; C5
    WAIT 30
    REST
    CALL bank_3                     ; E5
    WAIT 30
    REST
    CALL bank_1                     ; A4 again
    WAIT 30
    REST
    CALL table_from_header          ; bank 4's period: G4
    WAIT 30
    REST
    CALL table_of_bank_5            ; bank 5's period: G5
    WAIT 30
    W $4015, $00
    END

; Each bank's routine at $9000 plays its own note.
.macro BANK_NOTE period
    ldx #<(period)
    ldy #>(period)
    jmp note
.endmacro

.segment "BANK1"
    BANK_NOTE 253
.segment "BANK2"
    BANK_NOTE 213
.segment "BANK3"
    BANK_NOTE 169
.segment "BANK4"
    .word 284
.segment "BANK5"
    .word 142

NSF_HEADER "Banks", init, engine_play, 0, 0, 1, 4, 0, 0, 0, 0, 0
