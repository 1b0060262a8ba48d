; A PLAY that takes 1.5 of its periods (45010 CPU cycles against 29827):
; each call first turns the held note of held_pulse.s on or off (volume 8,
; then 0), so the note's starts, one every two calls, give the call rate.
.include "tune.inc"

ON = $00

init:
    lda #$B0
    sta $4000
    lda #253
    sta $4002
    lda #0
    sta $4003
    sta ON
    rts

play:
    lda ON
    eor #$08
    sta ON
    ora #$B0
    sta $4000
    ldy #35
outer:
    ldx #0
inner:
    dex
    bne inner
    dey
    bne outer
    rts

NSF_HEADER "Slow PLAY", init, play, 0
