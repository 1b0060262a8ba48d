; A PLAY that hangs: the held note of held_pulse.s (A4) plays for 60 calls,
; then the 60th moves it up to timer period 126 (881 Hz) and loops for ever,
; so the new note sounds for as long as the console runs.
.include "tune.inc"

CALLS = $00

init:
    lda #$B8
    sta $4000
    lda #253
    sta $4002
    lda #0
    sta $4003
    sta CALLS
    rts

play:
    inc CALLS
    lda CALLS
    cmp #60
    bne done
    lda #126
    sta $4002
hang:
    jmp hang
done:
    rts

NSF_HEADER "PLAY hangs", init, play, 0
