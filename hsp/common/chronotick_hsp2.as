; chronotick_hsp2.as - Chronotick.dll declared in HSP2.x's #func form: an unquoted
; function name, bound as _name@16, and a numeric type ($0 passes four values, $1 a
; variable's address and three values).
; Runtime: HSP2.x scripts (copy these lines into the script, or include the file), and
; HSP3 on 32-bit Windows through its HSP2.5-compatible call (Chronotick.dll beside the
; script or in the HSP folder). Not for hsp3_64: its scripts include chronotick64.as.

; Which form this is: HSP2.x's own manual was not at hand, so this is the form HSP3's
; compiler reads as HSP2.x's (an unquoted name becomes "_name@16", a numeric type the
; old parameter set, and both an old-style call). What was shown is HSP3's handling of
; these lines; HSP2.x itself was never run with them.
; HSP3 scripts normally include chronotick.as; include one of the two, not both, for
; they declare the same names.
; The six calls below. In HSP3's compatible call a result of 0 gives stat 0, and a
; positive result is a wait request or else error 38 (DLL call failed). So a call that
; fails there (ctinit's 1, 2 or 3; 1 from ctfinal or a read) stops the script with
; error 38 instead of setting stat.
; _v3cQueryPerformanceCounter@16 (cthrplow in chronotick.as) is left out: it returns the
; counter's low word, which that rule would take for a stat, a wait or error 38. It is for
; HSP3's #cfunc only.
; Only comments, #uselib and #func here, so that HSP2.x's preprocessor can read every line.

#uselib "Chronotick.dll"
; ctinit 0,0,0,0: request 1 ms (stat 0)
#func ctinit mmtInit $0
; ctfinal 0,0,0,0: release one 1 ms request (stat 0)
#func ctfinal mmtFinal $0
; ctgetmsec v,0,0,0: timeGetTime milliseconds into v
#func ctgetmsec mmtGetTime $1
; ctgettick v,0,0,0: GetTickCount milliseconds into v
#func ctgettick tGetTickCount $1
; cthrpfreq f,0,0,0: counts per second into dim f,2, low word first
#func cthrpfreq tQueryPerformanceFrequency $1
; cthrpcount c,0,0,0: the counter into dim c,2, low word first
#func cthrpcount tQueryPerformanceCounter $1
