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
; calls above and on the system's own timed wait. A module of its own, so the compiler
; leaves it out of a script that never calls it. It keeps its own deadline on the counter
; and never moves the lap mark.
#module chronolap_pacing
; What it keeps between calls (due, now, high, low, margin and coarse are also read by the
; runtime suite's deadline case, which checks the arithmetic and the margin on them):
;   freq       counts per second, read once
;   high, low  the counter when the deadline last started, the low word unsigned in a double
;   due        the deadline, microseconds since then; doubles keep whole microseconds exact
;              for 285 years, so the deadline never drifts
;   now        the last reading, microseconds since then
;   started    0 until the deadline starts, and again after a failed reading
;   first      1 until the first frame of a run is paced: with nothing learned yet, it
;              keeps the most in hand, and it gives the runtime no turn
;   margin     microseconds in hand when a sleep is planned: the latest the system's wait
;              has lately woken
;   usual      how late it usually wakes
;   coarse     1 while the system's waits end on its tick (Windows 11 gives a covered or
;              minimised window no finer timer), found from a sleep that woke far too late
;   tickat     when a sleep last woke on that tick, on the scale of now
;   form       how a coarse wait ends: 1 on the first tick at or after its time (one grid),
;              2 whole ticks from its own start plus OWNSTARTLATE, learnt from each wake-up
;   ongrid     1 while fine wake-ups fall on the clock interrupt (Windows ends a timed wait
;              on the first one strictly after its time; Wine's do not): found by gridcount
;              wake-ups on the grid that a steady lateness would not have given
;   gridat, gridfrom  the chain's last and first wake-up on the grid, on the scale of now
;   gridp      the grid's period, learnt from the chain; gridspan its periods so far
;   timer      Windows' high-resolution waitable timer once made, -1 where it cannot be
;   timerlate  the latest it has lately woken against its time: it ends the frame after
;              the grid's sleep while that is finer than the grid
; The lines up to the first #deffunc never run (a module starts with a jump past its own
; code): they are where the compiler first meets each variable, as HSP starts them all,
; int 0, so that a script compiled with #cmpopt varinit 1 may call clawait.
	freq = 0 : high = 0 : low = 0 : due = 0 : now = 0 : started = 0 : first = 0
	margin = 0 : coarse = 0 : tickat = 0 : words = 0 : failed = 0 : turned = 0 : slept = 0
	judged = 0 : late = 0 : left = 0 : ask = 0 : wake = 0 : inhand = 0 : target = 0 : steps = 0
	usual = 0 : best = 0 : form = 0 : sleptat = 0 : asked = 0 : ongrid = 0 : gridat = 0
	gridfrom = 0 : gridp = 0 : gridspan = 0 : gridcount = 0 : gridk = 0 : griderr = 0 : gridend = 0
	gridhit = 0 : gridplan = 0 : gridmiss = 0 : framesleeps = 0 : timer = 0 : timerlate = 0
	timerplan = 0 : timerdue = 0 : timerwait = 0
#const double WORDSPAN 4294967296.0    ; 2^32, what one high word counts
; The margin rises at once to a sleep's lateness and gives back 50 us each frame down to
; the floor, so one late wake-up costs a few frames of spinning, not a missed deadline.
; It rises no further than COARSELATE below: a sleep later than that ended on a coarse
; tick. The first frame of a run, with nothing learned yet, keeps FIRSTINHAND in hand.
; The usual lateness, a running mean over about USUALWEIGHT sleeps, says which plan of
; sleeps ends nearest the deadline; the margin, that its last still ends in time.
#const double USUALWEIGHT 8.0
#const double MARGINFLOOR 200.0
#const double MARGINEASE 50.0
#const double MARGINMOST 4000.0
#const double FIRSTINHAND 16000.0
; One sleep lasts at most this, so that the runtime gets its turn (and the window its
; messages) at least 20 times a second however long the period.
#const double SLEEPMOST 50000.0
; The system's tick when its waits turn coarse: Windows' default, 1/64 s. A sleep that
; wakes more than COARSELATE late ended on it; one that wakes sooner than that while the
; next tick was half a tick away is a fine wait again. With coarse waits a frame ends on
; the first tick at or after its deadline less COARSEBUDGET, and spins the rest when that
; tick comes before the deadline: no frame is early, none ends a whole tick late, and
; the average period holds.
#const double TICK 15625.0
#const double COARSELATE 4000.0
#const double COARSEBUDGET 2000.0
; Windows 11 ends a coarse wait in one of two forms: on the first tick at or after its
; time, or whole ticks from its own start plus OWNSTARTLATE (a wait of 1 to 15.6 ms takes
; 16.1 ms). Each coarse wake-up says which, by the nearer of the two.
#const double OWNSTARTLATE 500.0
; Windows ends a fine timed wait on the first clock interrupt strictly after its time:
; every 1 ms, 0.9994 ms or 0.9766 ms, not on the counter's milliseconds. A chain of
; wake-ups within GRIDTOL of a grid of GRIDLEAST to GRIDMOST (its period at first known to
; GRIDDRIFT a period) learns its period and phase; GRIDSEEN of them, each GRIDAPART from
; where the usual lateness would have put it, say the waits are on it; one wake-up off it
; is let pass, two in a row start a new chain. Then a frame's sleep ends on the last grid
; point at or before its deadline plus GRIDLATEST, asked to end GRIDGUARD before that
; point, and the rest is spun: the frame ends at most GRIDLATEST after its deadline.
#const double GRIDNOMINAL 1000.0
#const double GRIDLEAST 950.0
#const double GRIDMOST 1050.0
#const double GRIDTOL 80.0
#const double GRIDDRIFT 30.0
#const double GRIDAPART 200.0
#const double GRIDGUARD 150.0
#const double GRIDLATEST 350.0
#const GRIDSEEN 4
#const GRIDREACH 200            ; periods: a wake-up further from the chain's last starts a new one
; On the grid, Windows 10 1803 and later's high-resolution waitable timer, which steps by
; about 0.5 ms, ends the frame after the grid's sleep: asked to end its latest lateness
; before the deadline plus TIMERLATEST, and used while that is under the grid's period
; less GRIDLATEST, i.e. finer than the grid. Its lateness is taken as the margin's,
; TIMERFIRST before it has woken, easing by TIMEREASE a frame to TIMERFLOOR. A timer
; that cannot be made (Windows 10 before 1803) leaves Sleep alone.
#const double TIMERFIRST 600.0
#const double TIMERFLOOR 550.0
#const double TIMEREASE 10.0
#const double TIMERLEAST 100.0
#const double TIMERLATEST 250.0
; The sleep is the system's own, declared here as any script may, for await's whole
; milliseconds are coarser than the wait they sit on: they count from a tick, which the
; Windows console runtime takes from GetTickCount (a 1/64 s step on Windows). Windows'
; Sleep takes whole milliseconds, with Chronolap holding the 1 ms timer resolution while
; it is registered (a waitable timer woke later, measured under Wine); Linux's usleep
; takes microseconds. A sleep shorter than SLEEPLEAST is spun instead. Whole milliseconds
; leave part of one to spin; so the last sleep of a frame may end up to LATEST after its
; deadline, by the margin, and the frame sleeps in up to PLANCALLS calls when their usual
; lateness, which each call adds, fills more of that part.
#ifdef _hsplinux
#uselib "libc.so.6"
#func sleepus "usleep" int
#const double SLEEPSTEP 1.0
#const double SLEEPLEAST 300.0
#const double LATEST 0.0
#const PLANCALLS 1
#else
#uselib "kernel32.dll"
#func sleepms "Sleep" int
#cfunc maketimer "CreateWaitableTimerExW" int, int, int, int
#func settimer "SetWaitableTimer" int, var, int, int, int, int
#cfunc waitfor "WaitForSingleObject" int, int
#const TIMERHIGHRES 2           ; CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#const TIMERACCESS $1F0003      ; TIMER_ALL_ACCESS
#const double SLEEPSTEP 1000.0
#const double SLEEPLEAST 1000.0
#const double LATEST 250.0
#const PLANCALLS 3
#endif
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
	; the first frame of a run starts without the runtime's turn (below)
	failed = 0 : turned = first : slept = 0 : framesleeps = 0 : timerplan = 0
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
				tickat -= now : gridat -= now : gridfrom -= now
				due = 0.0 : now = 0.0 : started = 1
				if period <= 0 : break
				due += period
			}
		}
		; How late the last sleep woke against the time it asked for. Far too late: the
		; system's waits end on its tick. On the tick, soon enough while the next tick was
		; far: they are fine again. Else the latest lately stays in hand (not learnt from
		; the first frame, which keeps the most in hand anyway).
		if slept = 2 {
			; the timer's wake-up: its lateness only
			slept = 0
			timerlate = limitf(now - wake, timerlate, MARGINMOST)
		}
		if slept {
			slept = 0
			late = now - wake
			if coarse | (late > COARSELATE) {
				if coarse & judged & (late < COARSELATE) {
					coarse = 0
				} else {
					; The form that comes nearer this wake-up: the tick one grid from the last
					; wake-up on one, or whole ticks from the sleep's own start.
					griderr = now - tickat : griderr = absf(griderr - TICK * int(griderr / TICK + 0.5))
					gridk = int(asked / TICK) : if gridk * TICK < asked : gridk++
					form = 1 + (absf(now - sleptat - gridk * TICK - OWNSTARTLATE) < griderr)
					coarse = 1 : tickat = now : ongrid = 0 : gridcount = 0
				}
			} else {
				if first = 0 {
					if late > margin : margin = limitf(late, MARGINFLOOR, MARGINMOST)
					usual += (limitf(late, 0, MARGINMOST) - usual) / USUALWEIGHT
				}
#ifndef _hsplinux
				; The grid: this wake-up on it, from the chain's last, within GRIDTOL and
				; what the period is not yet known to; the period then from the chain's first.
				; Out of it: let pass once on the grid, else a new chain from here. Not
				; compiled where the waits are on no grid, so it costs no frame there.
				if gridp = 0 : gridp = GRIDNOMINAL : gridat = now - GRIDREACH * gridp    ; no chain yet
				gridk = int((now - gridat) / gridp + 0.5)
				griderr = GRIDDRIFT : if gridspan > 0 : griderr = 2.0 * GRIDTOL / gridspan
				gridhit = (gridk >= 1) & (gridk < GRIDREACH) & (absf(now - gridat - gridk * gridp) <= GRIDTOL + gridk * griderr)
				if gridhit {
					gridmiss = 0
					gridk = int((now - gridfrom) / gridp + 0.5)
					gridp = limitf((now - gridfrom) / gridk, GRIDLEAST, GRIDMOST)
					gridspan = gridk : gridat = now
					if absf(now - sleptat - asked - usual) > GRIDAPART : gridcount++
					if gridcount >= GRIDSEEN : ongrid = 1
				} else {
					if ongrid & (gridmiss = 0) {
						gridmiss = 1
					} else {
						gridfrom = now : gridat = now : gridspan = 0 : gridcount = 0 : ongrid = 0 : gridmiss = 0
					}
				}
#endif
			}
		}
		if now >= due : break
		; Once a frame the runtime's turn: await 0 keeps the window, its events and stop
		; working. The first frame of a run starts without it: a GUI runtime's first
		; await lasts 5 ms more, a whole tick on coarse timers, and the next frame,
		; reading after it, has the time for it.
		; On coarse waits of the second form the frame's one sleep comes first and the turn
		; after it: a sleep ends whole ticks from its own start, so each moment it starts late
		; ends the frame that much late.
		if turned = 0 & (coarse = 0 | form = 1 | framesleeps > 0) : turned = 1 : await 0 : continue
		; Then a sleep planned to end the margin before the deadline; on a coarse tick, to
		; end on the first tick at or after the deadline less the budget (the ticks come
		; one apart from the last wake-up on one), asking for half a tick less, so that the
		; wake-up lands on that tick whatever the phase. The rest is spun on the counter.
		left = due - now
		ask = 0.0 : judged = 0 : gridplan = 0
		if coarse {
			if form = 2 {
				; Whole ticks from now plus OWNSTARTLATE: the first such end at or after the
				; deadline less the budget, half a tick less asked; none when the deadline is
				; within the budget.
				if due - COARSEBUDGET > now {
					steps = int((due - COARSEBUDGET - now - OWNSTARTLATE) / TICK)
					if steps * TICK < due - COARSEBUDGET - now - OWNSTARTLATE : steps++
					if steps < 1 : steps = 1
					ask = int((steps * TICK - TICK / 2) / SLEEPSTEP) * SLEEPSTEP : judged = 1
				}
			} else {
				target = tickat + TICK * int((due - COARSEBUDGET - tickat) / TICK + 1.0)
				if target - (due - COARSEBUDGET) >= TICK : target -= TICK
				if target > now {
					ask = int((target - now - TICK / 2) / SLEEPSTEP) * SLEEPSTEP
					judged = ask >= SLEEPLEAST
					if judged = 0 : ask = SLEEPLEAST
				}
			}
		} else {
			inhand = margin
			if first : inhand = FIRSTINHAND
			if left - inhand > SLEEPMOST {
				ask = SLEEPMOST : turned = 0    ; a long sleep in pieces, the runtime's turn between
			} else {
				if ongrid & (first = 0) {
					if framesleeps = 0 {
						; On the grid: one sleep to the last grid point at or before the deadline
						; plus GRIDLATEST, spinning from there to the deadline; its time a guard
						; before that point, so that the wake-up is that point.
						gridend = gridat + gridp * int((due + GRIDLATEST - gridat) / gridp)
						ask = int((gridend - GRIDGUARD - now) / SLEEPSTEP) * SLEEPSTEP : gridplan = 1
					} else {
						; After it, the high-resolution timer while it is finer than the grid.
						timerdue = due + TIMERLATEST - timerlate - now
						if (timerplan = 0) & (gridmiss = 0) & (timer >= 0) & (timerdue >= TIMERLEAST) & (timerlate < gridp - GRIDLATEST) {
#ifndef _hsplinux
							if timer = 0 : timer = maketimer(0, 0, TIMERHIGHRES, TIMERACCESS) : if timer = 0 : timer = -1
#endif
							if timer > 0 : ask = timerdue : timerplan = 1
						}
					}
				} else {
					; In the wait's own steps, by as many calls (up to PLANCALLS) as end nearest
					; the deadline with their usual lateness, while with the margin's each the last
					; still ends no more than LATEST after it: every call adds its lateness, so a
					; few calls fill part of a step that one call would leave to spin.
					best = -1.0
					repeat PLANCALLS
						steps = int((left + LATEST - (cnt + 1) * inhand) / SLEEPSTEP)
						if steps > cnt {
							if steps * SLEEPSTEP + (cnt + 1) * usual > best {
								best = steps * SLEEPSTEP + (cnt + 1) * usual
								ask = (steps - cnt) * SLEEPSTEP
							}
						}
					loop
				}
			}
		}
		if timerplan = 1 {
			; the timer's due time relative, in 100 ns units, and a wait no longer than the
			; frame could take
			wake = now + ask : slept = 2 : timerplan = 2
#ifndef _hsplinux
			dim timerwait, 2 : timerwait(0) = -int(ask * 10.0) : timerwait(1) = -1
			settimer timer, timerwait, 0, 0, 0, 0
			if stat : timerwait = waitfor(timer, int(ask) / 1000 + 50) : else : timer = -1
#endif
			continue
		}
		if ask >= SLEEPLEAST {
			wake = now + ask : slept = 1 : sleptat = now : asked = ask : framesleeps++
#ifdef _hsplinux
			sleepus int(ask)
#else
			sleepms int(ask) / 1000
#endif
		}
	loop
	if failed {
		; No reading: the rest of the frame on await alone, by the last reading (a period at
		; most), and the next reading starts the deadline again.
		started = 0
		if period > 0 : await int(limitf(due - now, 0, period)) / 1000
		return 1
	}
	; the margin eases only while the waits are fine: a coarse spell leaves it as it was
	if period > 0 : first = 0 : margin = limitf(margin - MARGINEASE * (coarse = 0), MARGINFLOOR, MARGINMOST)
	if timerlate = 0 : timerlate = TIMERFIRST
	timerlate = limitf(timerlate - TIMEREASE, TIMERFLOOR, MARGINMOST)
	return 0
#global

#endif
