; PAL: the header's region bit and PAL rate (50 Hz), periods of the PAL
; clock (A4, C5, E5 on pulse 1, G4 on the triangle), and a note the length
; counter stops after 60 half frames of PAL's frame counter (0.6 s).
.include "tune.inc"

.macro REST
    W $4000, $30
    W $4008, $80
    WAIT 5
.endmacro

init:
    ldx #<program
    ldy #>program
    jmp engine_start

program:
    W $4015, $05
    PULSE 0, $BF, $08, 235, 1       ; A4
    WAIT 25
    REST
    PULSE 0, $BF, $08, 198, 1       ; C5
    WAIT 25
    REST
    PULSE 0, $BF, $08, 157, 1       ; E5
    WAIT 25
    REST
    TRIANGLE $FF, 132, 1            ; G4
    WAIT 25
    REST
    PULSE 0, $9F, $08, 235, 10      ; A4 until the length counter stops it
    WAIT 40
    W $4015, $00
    END

NSF_HEADER "PAL", init, engine_play, 1
