; An INIT that never returns: it starts the held note of held_pulse.s and
; then waits in a loop, so the note sounds for as long as the console runs.
; PLAY silences every channel: a player that called it would cut the note.
.include "tune.inc"

init:
    lda #$B8
    sta $4000
    lda #253
    sta $4002
    lda #0
    sta $4003
forever:
    jmp forever

play:
    lda #0
    sta $4015
    rts

NSF_HEADER "INIT never returns", init, play, 0
