; Silence: INIT and PLAY return at once and write nothing, so what is heard
; is the console at rest after its start-up writes.
.include "tune.inc"

init:
play:
    rts

NSF_HEADER "Silent", init, play, 0
