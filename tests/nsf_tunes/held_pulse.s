; One held note: INIT starts pulse 1 at a constant volume 8, 50 % duty,
; halted length counter, timer period 253 (A4 on NTSC); PLAY writes nothing.
.include "tune.inc"

init:
    lda #$B8
    sta $4000
    lda #253
    sta $4002
    lda #0
    sta $4003
play:
    rts

NSF_HEADER "Held pulse", init, play, 0
