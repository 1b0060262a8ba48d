; Plays the sample tone.dmc (made by WAV2DMC at rate 15 from the start level
; 64) once, as a tracker's player would: the output set to the start level,
; then the whole file, then one byte that steps up and down.
.include "tune.inc"

init:
    ldx #<program
    ldy #>program
    jmp engine_start

LENGTH = (sample_end - sample) / 16

program:
    W $4015, $00
    W $4011, 64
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
