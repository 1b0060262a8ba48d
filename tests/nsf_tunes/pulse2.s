; Pulse 2: the program of pulse 1 on the second channel, on other notes: B4,
; D4, G5, G#4, F5 and E4.
CH = 1
NOTE_1 = 225
NOTE_2 = 379
NOTE_3 = 142
NOTE_4 = 268
NOTE_5 = 159
NOTE_6 = 338
.include "pulse_program.inc"
NSF_HEADER "Pulse 2", init, engine_play, 0
