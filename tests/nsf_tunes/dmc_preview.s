; Plays the sample tone.dmc (made by WAV2DMC at rate 15 from the start level
; 64) once, as a tracker's player would: the output set to the start level
; in INIT, and a second later (the console's filters settled, as the preview
; assumes) the whole file, then one byte that steps up and down.
;
; The preview models the DMC with the triangle and noise at level 0; the
; console's triangle sits at level 15 until it has played, and takes room
; from the DMC in the mixer. So INIT first walks the triangle down to 0: at
; its slowest (2048 cycles a step), started by the immediate quarter frame of
; a $4017 write in 5-step mode, and stopped ($4015) 32150 cycles later, after
; 15 or 16 steps whatever the timer's phase: both at level 0.
.include "tune.inc"

init:
    lda #$04
    sta $4015
    lda #$FF
    sta $4008                       ; linear counter held, reload 127
    sta $400A
    lda #$07
    sta $400B                       ; period $7FF, reload flag set
    lda #$80
    sta $4017                       ; 5-step mode: a quarter frame now
    ldx #25                         ; 25 * 1286 cycles
wait:
    ldy #0
step:
    dey
    bne step
    dex
    bne wait
    lda #$00
    sta $4015                       ; the triangle stops where it is
    lda #64
    sta $4011
    ldx #<program
    ldy #>program
    jmp engine_start

LENGTH = (sample_end - sample) / 16

program:
    W $4015, $00
    WAIT 60
    W $4010, $0F                    ; no IRQ, no loop, rate 15
    W $4012, 0                      ; the sample at $C000
    W $4013, LENGTH                 ; 16 * LENGTH + 1 bytes: the file and the pad
    W $4015, $10
    WAIT 90
    END

.segment "DMC"
sample:
    .incbin "tone.dmc"
sample_end:
    .byte $55

NSF_HEADER "DMC preview", init, engine_play, 0
