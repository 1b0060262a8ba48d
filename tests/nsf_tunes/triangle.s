; The triangle: held notes (the linear counter's control flag set, reloaded
; every quarter frame) from A2 to A5, then two notes that the linear counter
; stops by itself.
.include "tune.inc"

; Silence: a reload value of 0 stops the triangle at the next quarter frame.
.macro REST
    W $4008, $80
    WAIT 6
.endmacro

init:
    ldx #<program
    ldy #>program
    jmp engine_start

program:
    W $4015, $04
    TRIANGLE $FF, 213, 1            ; C4
    WAIT 30
    REST
    TRIANGLE $FF, 169, 1            ; E4
    WAIT 30
    REST
    TRIANGLE $FF, 142, 1            ; G4
    WAIT 30
    REST
    TRIANGLE $FF, 106, 1            ; C5
    WAIT 30
    REST
    TRIANGLE $FF, 507, 1            ; A2
    WAIT 30
    REST
    TRIANGLE $FF, 63, 1             ; A5
    WAIT 30
    REST
    ; Control flag clear: the linear counter counts 96 quarter frames (0.4 s)
    ; and stops the note; the length counter (254 half frames) outlasts it.
    TRIANGLE 96, 190, 1             ; D4
    WAIT 40
    TRIANGLE 48, 127, 1             ; A4, 0.2 s
    WAIT 30
    W $4015, $00
    END

NSF_HEADER "Triangle", init, engine_play, 0
