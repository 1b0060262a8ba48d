; INIT streams 2 s of sound through $4011 before it returns, as NSFs with
; voices and drums do: 1760 steps between the DMC levels $10 and $60, 2029
; CPU cycles apart (441 Hz on NTSC). PLAY writes nothing.
.include "tune.inc"

LEVEL = $10
COUNT = $11                         ; half periods left (2 bytes)

init:
    lda #$10
    sta LEVEL
    lda #$E0                        ; 1760 = 6 x 256 + $E0
    sta COUNT
    lda #$07
    sta COUNT + 1
half:
    lda LEVEL                       ; 3
    eor #$70                        ; 2
    sta LEVEL                       ; 3
    sta $4011                       ; 4
    ldx #200                        ; 2
wait1:
    dex                             ; 200 x 5 - 1
    bne wait1
    ldx #200                        ; 2
wait2:
    dex                             ; 200 x 5 - 1
    bne wait2
    nop                             ; 2
    dec COUNT                       ; 5
    bne half                        ; 3: 2029 a half period
    dec COUNT + 1
    bne half
play:
    rts

NSF_HEADER "INIT plays", init, play, 0
