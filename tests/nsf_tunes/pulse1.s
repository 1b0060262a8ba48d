; Pulse 1: duties, constant volume, the envelope, both sweeps and the
; length counter, on A4, C5, E5, G4, D5 and F4 (timer periods of NTSC).
CH = 0
NOTE_1 = 253
NOTE_2 = 213
NOTE_3 = 169
NOTE_4 = 284
NOTE_5 = 190
NOTE_6 = 320
.include "pulse_program.inc"
NSF_HEADER "Pulse 1", init, engine_play, 0
