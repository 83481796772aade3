; chronolap.as - Chronolap for HSP3.x: multimedia-timer milliseconds, tick count,
; performance counter and a lap timer in microseconds.
; Runtimes: HSP3 on 32-bit Windows (Chronolap.dll beside the script or in the HSP
; folder) and on Linux, console and HSP3Dish (libchronolap.so on the library path,
; e.g. /usr/local/lib). For the 64-bit runtime (hsp3_64) include chronolap64.as instead.

#ifndef __chronolap__
#define __chronolap__

; Registered keywords. The runtime registers the plug-in when the script starts, and
; the 1 ms timer resolution is held until the script ends.
;   statement form:  clmsec v     (stores an int into the variable v)
;   function form:   clmsecf()    (empty parentheses)
;   bare value:      clmsecv      (no parentheses)
; The plug-in registers four times and its keywords take the number of the last.
; Each runtime numbers plug-ins in the order they register, and some then give numbers
; to their own commands (HSP3Dish 18 and 19, the Linux console runtime 19) or count the
; "#regcmd N" lines of a header that the compiler does not (hsp3dish.as and hgimg4.as
; have three): of four numbers in a row, the one the keywords use stays Chronolap's.
; Registering again asks for nothing.
#ifdef _hsplinux
#regcmd "hsp3cmdinit","libchronolap.so"
#regcmd "hsp3cmdinit","libchronolap.so"
#regcmd "hsp3cmdinit","libchronolap.so"
#regcmd "hsp3cmdinit","libchronolap.so"
#else
#regcmd "_hsp3cmdinit@4","Chronolap.dll"
#regcmd "_hsp3cmdinit@4","Chronolap.dll"
#regcmd "_hsp3cmdinit@4","Chronolap.dll"
#regcmd "_hsp3cmdinit@4","Chronolap.dll"
#endif
#cmd clmsec   $000    ; timeGetTime milliseconds into a variable
#cmd cltick   $010    ; GetTickCount milliseconds into a variable
#cmd cllap    $020    ; microseconds since the lap mark into a variable; the mark moves to now
#cmd clpeek   $021    ; microseconds since the lap mark into a variable; the mark stays
#cmd clmsecf  $100    ; clmsecf()  timeGetTime milliseconds
#cmd cltickf  $110    ; cltickf()  GetTickCount milliseconds
#cmd cllapf   $120    ; cllapf()   microseconds since the mark; the mark moves
#cmd clpeekf  $121    ; clpeekf()  microseconds since the mark; the mark stays
#cmd clmsecv  $400    ; clmsecv    timeGetTime milliseconds
#cmd cltickv  $410    ; cltickv    GetTickCount milliseconds
#cmd cllapv   $420    ; cllapv     microseconds since the mark; the mark moves
#cmd clpeekv  $421    ; clpeekv    microseconds since the mark; the mark stays

; External DLL calls (#func, #cfunc), global so that a script's own modules reach them
; too. The 64-bit readings need an array of two ints: dim c, 2 (c(0) gets the low word,
; c(1) the high word).
#ifdef _hsplinux
; On Linux the names carry no decoration: an ELF symbol cannot.
#uselib "libchronolap.so"
#func  global clinit      "initHRPCounter"                   ; start the lap timer; stat 0, or 1 on failure
#func  global cllapto     "aqueryHRPmicrosec"            var ; lap into a variable; the mark moves
#cfunc global cllapc      "aqueryHRPmicrosec_cfunc"          ; cllapc()  lap; the mark moves
#cfunc global clpeekc     "aqueryHRPmicrosec_n_cfunc"        ; clpeekc() lap; the mark stays
#func  global clgetmsec   "mmtGetTime"                   var ; milliseconds since boot into a variable
#func  global clgettick   "getTickCount"                 var ; milliseconds since boot into a variable
#func  global clhrpfreq   "queryHRPFrequency"            var ; counts per second into dim c,2; stat 1 on failure
#func  global clhrpcount  "queryHRPCounter"              var ; the counter into dim c,2; stat 1 on failure
#else
#uselib "Chronolap.dll"
#func  global clinit      "_initHRPCounter@0"                ; start the lap timer; stat 0, or 1 on failure
#func  global cllapto     "_aqueryHRPmicrosec@4"         var ; lap into a variable; the mark moves
#cfunc global cllapc      "_aqueryHRPmicrosec_cfunc@0"       ; cllapc()  lap; the mark moves
#cfunc global clpeekc     "_aqueryHRPmicrosec_n_cfunc@0"     ; clpeekc() lap; the mark stays
#func  global clgetmsec   "_mmtGetTime@4"                var ; timeGetTime milliseconds into a variable
#func  global clgettick   "_getTickCount@4"              var ; GetTickCount milliseconds into a variable
#func  global clhrpfreq   "_queryHRPFrequency@4"         var ; counts per second into dim c,2; stat 1 on failure
#func  global clhrpcount  "_queryHRPCounter@4"           var ; the counter into dim c,2; stat 1 on failure
#endif

; clawait us: frame pacing finer than await's milliseconds, written in HSP on the direct
; calls above. A module of its own, so the compiler leaves it out of a script that never
; calls it. It keeps its own deadline on the counter and never moves the lap mark.
#module chronolap_pacing
; What it keeps between calls (due, now, high, low and margin are also read by the runtime
; suite's deadline case, which checks the arithmetic and the margin's bounds on them):
;   freq       counts per second, read once
;   high, low  the counter when the deadline last started, the low word unsigned in a double
;   due        the deadline, microseconds since then; doubles keep whole microseconds exact
;              for 285 years, so the deadline never drifts
;   now        the last reading, microseconds since then
;   started    0 until the deadline starts, and again after a failed reading
;   margin     microseconds kept in hand: the latest the runtime's await has lately woken
;   first      1 until the first frame of a run is paced: with nothing learned yet, it
;              keeps the most in hand
#const double WORDSPAN 4294967296.0    ; 2^32, what one high word counts
; The margin rises at once to an await's lateness and gives back 20 us each frame down to
; the floor: slowly, since where await counts from a coarse tick a whole cycle of late
; and early wake-ups passes before the latest comes again (15 frames at 60 fps on
; Windows' 15.6 ms tick), and still a 1 ms late wake-up is paid back within a second.
; The most is a Windows tick and some, the latest any runtime's await is known to wake;
; a sleep later than that is a stall, not a habit.
#const double MARGINFLOOR 200.0
#const double MARGINEASE 20.0
#const double MARGINMOST 16000.0
; An await 0 that takes long is a slow message check, kept in hand up to this much; more
; than that is the machine's stall, which no margin keeps a frame from.
#const double TURNMOST 2000.0
; A 64-bit reading's two words (high, low) as a double, the low word unsigned: exact
; below 2^53. A macro, since calling a function of the module from inside it would keep
; the module in a script that never calls clawait.
#define ctype counts(%1, %2) (double(%1) * WORDSPAN + (%2) + WORDSPAN * ((%2) < 0))

#deffunc clawait int period
	if freq = 0 {
		dim words, 2
		clhrpfreq words
		if stat = 0 : freq = counts(words(1), words(0)) : margin = MARGINFLOOR : first = 1
		if freq = 0 {
			; no counter: pace with await alone, as a script without Chronolap would
			if period > 0 : await period / 1000
			return 1
		}
	}
	due += period
	failed = 0 : settled = 0 : awaited = 0
	repeat
		clhrpcount words
		if stat : failed = 1 : break    ; a return here would leave the loop open
		; counts since the start, exact below 2^53, then the lap's own rounding steps
		now = (counts(words(1) - high, words(0)) - low) / freq * 1000000.0
		; The deadline starts from now on the first call, for a period of 0 or less, and
		; when more than one period late: a loop that stalled goes on at its pace instead
		; of racing through the frames it missed.
		if cnt = 0 {
			if started = 0 | period <= 0 | now - due > period {
				high = words(1) : low = counts(0, words(0))
				due = 0.0 : now = 0.0 : started = 1
				if period <= 0 : break
				due += period
			}
		}
		; how late the last await returned against the time it asked for (an await 0 asks
		; for none): the latest lately stays in hand. Not learnt from the first frame: a
		; GUI runtime's first await of a run is 5 ms long once, not by habit.
		if awaited & (first = 0) {
			late = limitf(now - asked, 0, awaitedmost)
			if late > margin : margin = limitf(late, MARGINFLOOR, MARGINMOST)
		}
		awaited = 0
		if now >= due : break
		; Whole milliseconds with the runtime's await, so the window keeps its messages and
		; the CPU idles, the margin kept in hand; then await 0, giving the runtime its turn,
		; while an await has time to come back; the last part is spent on the counter alone.
		; await counts from the last await's return in whole ticks, so an await 0 first
		; makes that now, and the sleep is picked from the reading after it (the first
		; await of a GUI runtime's run takes 5 ms more).
		inhand = margin
		if first : inhand = MARGINMOST
		if due - now > inhand {
			awaited = 1 : asked = now : awaitedmost = TURNMOST
			if settled {
				settled = 0
				ms = int(due - now - inhand) / 1000
				if ms > 0 : asked = now + 1000 * ms : awaitedmost = MARGINMOST : await ms : continue
			}
			await 0
			settled = 1
		}
	loop
	if failed {
		; No reading: the rest of the frame on await alone, by the last reading (a period at
		; most), and the next reading starts the deadline again.
		started = 0
		if period > 0 : await int(limitf(due - now, 0, period)) / 1000
		return 1
	}
	if period > 0 : first = 0 : margin = limitf(margin - MARGINEASE, MARGINFLOOR, MARGINMOST)
	return 0
#global

#endif
