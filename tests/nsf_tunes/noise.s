; The noise channel: the long mode at four periods, the short mode (a
; 93-step loop, a buzz with a pitch) at three, and a decaying envelope.
.include "tune.inc"

.macro NOISE control, mode_period
    W $400C, control
    W $400E, mode_period
    W $400F, 1 << 3                 ; length index 1 (254 half frames)
.endmacro

.macro REST
    W $400C, $30
    WAIT 6
.endmacro

init:
    ldx #<program
    ldy #>program
    jmp engine_start

program:
    W $4015, $08
    NOISE $3F, $04                  ; long, period index 4 (64)
    WAIT 30
    REST
    NOISE $3F, $08                  ; long, 8 (202)
    WAIT 30
    REST
    NOISE $3C, $0C                  ; long, 12 (762), volume 12
    WAIT 30
    REST
    NOISE $3F, $02                  ; long, 2 (16)
    WAIT 30
    REST
    NOISE $3F, $84                  ; short, 4
    WAIT 30
    REST
    NOISE $3F, $88                  ; short, 8
    WAIT 30
    REST
    NOISE $3A, $82                  ; short, 2, volume 10
    WAIT 30
    REST
    NOISE $05, $06                  ; long, 6, envelope decay (6 quarter frames a step)
    WAIT 40
    W $4015, $00
    END

NSF_HEADER "Noise", init, engine_play, 0
