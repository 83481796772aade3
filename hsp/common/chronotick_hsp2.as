; chronotick_hsp2.as - Chronotick.dll declared in HSP 2.x's own numeric #func form: $0
; passes four values, $1 a variable's address and three values.
; Runtime: HSP 2.x (copy these lines into the script, or include the file), or HSP 3 on
; 32-bit Windows through its compatibility path (Chronotick.dll beside the script or in
; the HSP folder).

; HSP 3 scripts normally include chronotick.as; include one of the two, not both, for
; they declare the same names.
; The calls an HSP 2.x script can make are the six below. Their result is taken as HSP 2.x
; takes it: 0 gives stat 0, and a positive result is a wait request or else error 38 (DLL
; call failed). So a call that fails here (ctinit's 1, 2 or 3; 1 from ctfinal or a read)
; stops the script with error 38 instead of setting stat.
; _v3cQueryPerformanceCounter@16 (cthrplow in chronotick.as) is left out: it returns the
; counter's low word, which that rule would take for a stat, a wait or error 38. It is for
; HSP 3's #cfunc only.
; Only comments, #uselib and #func here, so that HSP 2.x's preprocessor reads every line.

#uselib "Chronotick.dll"
; ctinit 0,0,0,0: request 1 ms (stat 0)
#func ctinit "_mmtInit@16" $0
; ctfinal 0,0,0,0: release one 1 ms request (stat 0)
#func ctfinal "_mmtFinal@16" $0
; ctgetmsec v,0,0,0: timeGetTime milliseconds into v
#func ctgetmsec "_mmtGetTime@16" $1
; ctgettick v,0,0,0: GetTickCount milliseconds into v
#func ctgettick "_tGetTickCount@16" $1
; cthrpfreq f,0,0,0: counts per second into dim f,2, low word first
#func cthrpfreq "_tQueryPerformanceFrequency@16" $1
; cthrpcount c,0,0,0: the counter into dim c,2, low word first
#func cthrpcount "_tQueryPerformanceCounter@16" $1
