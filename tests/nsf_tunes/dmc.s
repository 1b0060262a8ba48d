; The DMC: a sample looped, the same sample restarted by an IRQ handler on
; the DMC's interrupt, a long one-shot play, and direct writes of $4011
; under a triangle note (the level the DMC holds takes the triangle's room in
; the console's mixer).
.include "tune.inc"

IRQ_PASSES = $05                    ; restarts left for the IRQ handler

init:
    ldx #<program
    ldy #>program
    jmp engine_start

; The sample ends 11 times more after its first play: 12 plays in all.
arm_irq:
    lda #11
    sta IRQ_PASSES
    cli
    rts

disarm_irq:
    sei
    rts

irq:
    pha
    lda $4015
    and #$80                        ; the DMC's interrupt flag
    beq done
    lda IRQ_PASSES
    beq last
    dec IRQ_PASSES
    lda #$10
    sta $4015                       ; play the sample again; clears the flag
    pla
    rti
last:
    lda #$0E
    sta $4010                       ; IRQ off, which clears the flag
done:
    pla
nmi:
    rti

program:
    W $4015, $00
    W $4011, 64
    W $4010, $41                    ; loop, rate 1 (4709.9 Hz: a 588.7 Hz tone)
    W $4012, TONE_AT
    W $4013, 16                     ; 257 bytes
    W $4015, $10
    WAIT 60
    W $4015, $00                    ; stopped: the output holds its level
    WAIT 10
    CALL arm_irq
    W $4010, $84                    ; IRQ, no loop, rate 4 (782.2 Hz)
    W $4013, 4                      ; 65 bytes: 83.1 ms a play
    W $4015, $10
    WAIT 70
    CALL disarm_irq
    W $4010, $0D                    ; no IRQ, no loop, rate 13 (665.8 Hz)
    W $4012, LONG_AT
    W $4013, 255                    ; 4081 bytes: 1.53 s
    W $4015, $10
    WAIT 100
    W $4011, 0
    W $4015, $04
    TRIANGLE $FF, 169, 1            ; E4 under three DMC levels
    WAIT 30
    W $4011, 127
    WAIT 30
    W $4011, 0
    WAIT 30
    W $4008, $80
    WAIT 6
    W $4015, $00
    END

; The DMC's samples, at $C000 + 64 * n: the long one at $C000, the tone at
; $D000.
LONG_AT = 0
TONE_AT = 64
; The long one: 32 bits a cycle,
; 16 steps of +2 from 64 and 16 of -2 back, 1020 times, then a byte that
; steps up and down.
.segment "DMC"
long_sample:
.repeat 1020
    .byte $FF, $FF, $00, $00
.endrepeat
    .byte $55
; The tone: 8 bits a cycle (4 up, 4 down), so that any 16 * L + 1 bytes are
; whole cycles and the loop has no seam.
    .res $1000 - 4081, 0
tone_sample:
    .res 257, $0F
.assert long_sample = $C000 + 64 * LONG_AT, error, "the long sample is not where $4012 points"
.assert tone_sample = $C000 + 64 * TONE_AT, error, "the tone is not where $4012 points"

.segment "VECTORS"
    .word nmi, init, irq

NSF_HEADER "DMC", init, engine_play, 0
