; chronolap.as - Chronolap for HSP3.x: multimedia-timer milliseconds, tick count,
; performance counter and a lap timer in microseconds.
; Runtimes: every 32-bit HSP3 runtime on Windows, console, GUI, UTF-8, HSP3Dish and
; HGIMG4's hsp3gp (Chronolap.dll beside the script or in the HSP folder), and every one
; on Linux, hsp3cl, hsp3dish and hsp3gp (libchronolap.so on the library path, e.g.
; /usr/local/lib). The runtime, not the system, decides: a script for the 64-bit runtime
; (hsp3_64) includes chronolap64.as instead; one for a 32-bit runtime on 64-bit Windows,
; this file.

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
; A call is a run of named steps, each a label below reached by gosub: a gosub to a label
; of the module leaves the module out of a script that never calls clawait, where a call
; of another #deffunc would keep it. Each pass of a call reads the counter, restarts the
; deadline (first pass only), learns from the wait just ended, gives the runtime its turn,
; then plans and makes the next wait; the call ends when the deadline is reached and the
; turn owed is taken, and its close eases what it learnt. Each step's state is described
; above it. due, now, high, low, started, margin, coarse, form, ongrid, gridp and timer
; are also read by the runtime suite's cases.
; The lines up to the first #deffunc never run (a module starts with a jump past its own
; code): they are where the compiler first meets each variable, as HSP starts them all,
; int 0, so that a script compiled with #cmpopt varinit 1 may call clawait.
	freq = 0 : words = 0 : high = 0 : low = 0 : now = 0 : failed = 0 : callperiod = 0
	due = 0 : started = 0 : rest = 0 : turnowed = 0 : turnnow = 0 : waited = 0 : wake = 0
	sleptat = 0 : asked = 0 : judged = 0 : late = 0 : learnt = 0 : margin = 0 : usual = 0
	coarse = 0 : form = 0 : tickat = 0 : suspect = 0 : suspectat = 0 : suspectown = 0
	tickerr = 0 : ownerr = 0 : ticks = 0 : mode = 0 : ongrid = 0 : gridat = 0 : gridfrom = 0
	gridp = 0 : gridspan = 0 : gridcount = 0 : gridmiss = 0 : gridk = 0 : gridslack = 0
	gridend = 0 : gridslept = 0 : timer = 0 : timerlate = 0 : timerused = 0 : timerdue = 0
	timerspec = 0 : left = 0 : ask = 0 : inhand = 0 : target = 0 : steps = 0 : best = 0
	sleepticks = 0 : piece = 0 : waiton = 0 : framesleeps = 0

; What the last pass waited on, for the learning step: nothing, the system's sleep, or
; Windows' high-resolution timer.
#enum WAITNONE = 0
#enum WAITSLEEP
#enum WAITTIMER
; The plan a frame's waits follow, which the learning step sets from what it knows:
; the run's first frame, with nothing learnt; the margin's; on Windows' interrupt grid;
; on coarse ticks of the first form; of the second form.
#enum PLANFIRST = 0
#enum PLANMARGIN
#enum PLANGRID
#enum PLANTICK
#enum PLANOWNSTART

#deffunc clawait int period
	callperiod = period
	if freq = 0 : gosub *pace_counter
	if freq = 0 {
		; no counter: pace with await alone, as a script without Chronolap would
		if period > 0 : await period / 1000
		return 1
	}
	gosub *pace_call
	repeat
		gosub *pace_read
		if failed : break               ; a return here would leave the loop open
		if cnt = 0 : gosub *pace_restart
		if period <= 0 : break
		gosub *pace_learn
		gosub *pace_turn
		if turnnow : continue
		if now >= due : break
		gosub *pace_plan
		gosub *pace_wait
	loop
	if failed : gosub *pace_failed : return 1
	gosub *pace_close
	return 0

#const double WORDSPAN 4294967296.0    ; 2^32, what one high word counts
; A 64-bit reading's two words (high, low) as a double, the low word unsigned: exact
; below 2^53. A macro, since calling a function of the module from inside it would keep
; the module in a script that never calls clawait.
#define ctype counts(%1, %2) (double(%1) * WORDSPAN + (%2) + WORDSPAN * ((%2) < 0))
; The counter, read once a run: freq its counts per second (0: none, or not yet read),
; words a reading's two ints.
*pace_counter
	dim words, 2
	clhrpfreq words
	if stat = 0 : freq = counts(words(1), words(0)) : due = 0.0 : now = 0.0
	return

; A call's start: the deadline moves on by the period (callperiod, the call's period as
; the steps read it; once started: a deadline not yet started has nothing to move, so it
; never grows while every reading fails), and the frame's own state clears. turnowed is
; 1 while the runtime is owed its turn: from the call's start, but on the run's first
; frame (a GUI runtime's first await lasts 5 ms more, a whole tick on coarse timers, and
; the next frame, reading after it, has the time for it), and after each piece of a long
; sleep (the plan, below).
*pace_call
	if started : due += callperiod
	failed = 0 : turnowed = learnt : waited = WAITNONE
	framesleeps = 0 : gridslept = 0 : timerused = 0
	return

; A reading: now is microseconds since the deadline last started (high, low: the counter
; then, the low word unsigned in a double), counts since then exact below 2^53, then the
; lap's own rounding steps; failed is 1 when the counter could not be read.
*pace_read
	clhrpcount words
	failed = stat
	if failed = 0 : now = (counts(words(1) - high, words(0)) - low) / freq * 1000000.0
	return

; The deadline, due, in microseconds since its start: doubles keep whole microseconds
; exact for 285 years, so it never drifts. started is 0 until it starts, and again after a
; failed reading. It starts from now on the first call, for a period of 0 or less, and
; when more than one period late: a loop that stalled goes on at its pace instead of
; racing through the frames it missed. Every time kept on the scale of now moves with it.
*pace_restart
	if started & (callperiod > 0) & (now - due <= callperiod) : return
	high = words(1) : low = counts(0, words(0))
	tickat -= now : suspectat -= now : gridat -= now : gridfrom -= now
	due = 0.0 : now = 0.0 : started = 1
	if callperiod > 0 : due += callperiod
	return

; Learning from the wait just ended (waited), then the plan it makes for the next.
*pace_learn
	if waited = WAITSLEEP : gosub *pace_learnsleep
	if waited = WAITTIMER : gosub *pace_learntimer
	waited = WAITNONE
	mode = PLANMARGIN
	if learnt = 0 : mode = PLANFIRST
	if ongrid & learnt : mode = PLANGRID
	if coarse : mode = PLANTICK + (form = 2)
	return

; The margin rises at once to a sleep's lateness and gives back 50 us each frame down to
; the floor, so one late wake-up costs a few frames of spinning, not a missed deadline.
; It rises no further than COARSELATE below: a sleep later than that ended on a coarse
; tick, or was preempted. The first frame of a run, with nothing learnt yet (learnt 0),
; keeps FIRSTINHAND in hand and learns nothing. The usual lateness, a running mean over
; about USUALWEIGHT sleeps, says which plan of sleeps ends nearest the deadline; the
; margin, that its last still ends in time.
#const double USUALWEIGHT 8.0
#const double MARGINFLOOR 200.0
#const double MARGINEASE 50.0
#const double MARGINMOST 4000.0
#const double FIRSTINHAND 16000.0
; The system's tick when its waits turn coarse: Windows' default, 1/64 s (Windows 11 gives
; a covered or minimised window no finer timer). coarse is 1 while the waits end on it.
; A sleep that wakes more than COARSELATE late is suspect (suspect 1, suspectat when it
; woke, suspectown 1 if it fitted the second form below); a second, next, that agrees
; with a tick says the waits are coarse: both on one grid of ticks, within COARSEAGREE
; of whole ticks apart, or both whole ticks from their own start. A wake-up less than
; COARSEQUIET late ends the suspicion, so one preempted sleep keeps the plan and the grid;
; one later than that but not COARSELATE leaves it, since a coarse wait of the second
; form ends that late after a sleep of nearly a tick (FINEMOST: 1.1 ms). While coarse, a
; sleep judged (planned to end half a tick before a tick) that wakes sooner than
; COARSELATE late says the waits are fine again.
#const double TICK 15625.0
#const double COARSELATE 4000.0
#const double COARSEAGREE 1000.0
#const double COARSEQUIET 1000.0
; A coarse frame plans to end at or after its deadline less COARSEBUDGET (below).
#const double COARSEBUDGET 2000.0
; How a coarse wait ends, form: 1 on the first tick at or after its time (one grid, the
; ticks one apart from tickat, the last wake-up on one), 2 whole ticks from its own start
; plus OWNSTARTLATE (a wait of 1 to 15.6 ms takes 16.1 ms). Each coarse wake-up says
; which, by the nearer: tickerr its distance from the grid, ownerr from its own start
; (ticks, the whole ticks its sleep asked for).
#const double OWNSTARTLATE 500.0
; The sleep's wake-up: wake when it was asked to end, sleptat when it began, asked what it
; asked for, late how late it woke.
*pace_learnsleep
	late = now - wake
	if coarse {
		if judged & (late < COARSELATE) {
			coarse = 0
		} else {
			gosub *pace_form
			form = 1 + (ownerr < tickerr) : tickat = now
		}
		return
	}
	if late > COARSELATE {
		gosub *pace_form
		if suspect & ((tickerr <= COARSEAGREE) | (suspectown & (ownerr <= COARSEAGREE))) {
			form = 1 + (ownerr < tickerr)
			coarse = 1 : suspect = 0 : tickat = now : ongrid = 0 : gridcount = 0
		} else {
			suspect = 1 : suspectat = now : suspectown = ownerr <= COARSEAGREE
		}
		return
	}
	if late < COARSEQUIET : suspect = 0
	if learnt {
		if late > margin : margin = limitf(late, MARGINFLOOR, MARGINMOST)
		usual += (limitf(late, 0, MARGINMOST) - usual) / USUALWEIGHT
	}
	gosub *pace_learngrid
	return

; The two forms' fit of this wake-up: tickerr against the ticks one apart from the last
; wake-up on one (tickat while coarse, suspectat before), ownerr against its own start.
*pace_form
	tickerr = now - tickat
	if coarse = 0 : tickerr = now - suspectat
	tickerr = absf(tickerr - TICK * int(tickerr / TICK + 0.5))
	ticks = int(asked / TICK) : if ticks * TICK < asked : ticks++
	ownerr = absf(now - sleptat - ticks * TICK - OWNSTARTLATE)
	return

; The system's own waits, declared here as any script may, for await's whole milliseconds
; are coarser than the wait they sit on: they count from a tick, which the Windows console
; runtime takes from GetTickCount (a 1/64 s step on Windows). Windows' Sleep takes whole
; milliseconds, with Chronolap holding the 1 ms timer resolution while it is registered (a
; waitable timer woke later, measured under Wine); Linux's usleep takes microseconds. A
; sleep shorter than SLEEPLEAST is spun instead. Whole milliseconds leave part of one to
; spin; so the last sleep of a frame may end up to LATEST after its deadline, by the
; margin, and the frame sleeps in up to PLANCALLS calls when their usual lateness, which
; each call adds, fills more of that part. One of the margin's sleeps asks FINEMOST at
; most: on coarse timers of the second form, a longer one would take two ticks and end
; its frame more than a tick late. Everything only Windows has, its interrupt's grid and
; its high-resolution timer, is in this one region; on Linux their steps do nothing.
#ifdef _hsplinux
#uselib "libc.so.6"
#func sleepus "usleep" int
#const double SLEEPSTEP 1.0
#const double SLEEPLEAST 300.0
#const double LATEST 0.0
#const PLANCALLS 1
#const double FINEMOST 50000.0
*pace_sleep
	sleepus int(ask)
	return
; Linux's waits are on no grid, and it has no such timer.
*pace_learngrid
*pace_plangrid
*pace_learntimer
*pace_waittimer
*pace_easetimer
	return
#else
#uselib "kernel32.dll"
#func sleepms "Sleep" int
#cfunc maketimer "CreateWaitableTimerExW" int, int, int, int
#func settimer "SetWaitableTimer" int, var, int, int, int, int
#func waitfor "WaitForSingleObject" int, int
#const TIMERHIGHRES 2           ; CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#const TIMERACCESS $1F0003      ; TIMER_ALL_ACCESS
#const double SLEEPSTEP 1000.0
#const double SLEEPLEAST 1000.0
#const double LATEST 250.0
#const PLANCALLS 3
#const double FINEMOST 15000.0
*pace_sleep
	sleepms int(ask) / 1000
	return

; Windows ends a fine timed wait on the first clock interrupt strictly after its time:
; every 1 ms, 0.9994 ms or 0.9766 ms, not on the counter's milliseconds (Wine's do not).
; ongrid is 1 while fine wake-ups fall on it. A chain of wake-ups, from gridfrom to its
; last at gridat, each within GRIDTOL of a grid of gridp, GRIDLEAST to GRIDMOST (known at
; first to GRIDDRIFT a period; gridslack, per period, what it is not yet known to), learns
; its period from gridspan periods; gridk is a wake-up's periods from the chain's last.
; GRIDSEEN of them (gridcount), each GRIDAPART from where the usual lateness would have
; put it, say the waits are on it; one wake-up off it is let pass (gridmiss 1), two in a
; row start a new chain. Not compiled where the waits are on no grid, so it costs no frame
; there.
#const double GRIDNOMINAL 1000.0
#const double GRIDLEAST 950.0
#const double GRIDMOST 1050.0
#const double GRIDTOL 80.0
#const double GRIDDRIFT 30.0
#const double GRIDAPART 200.0
#const GRIDSEEN 4
#const GRIDREACH 200            ; periods: a wake-up further from the chain's last starts a new one
*pace_learngrid
	if gridp = 0 : gridp = GRIDNOMINAL : gridat = now - GRIDREACH * gridp    ; no chain yet
	gridk = int((now - gridat) / gridp + 0.5)
	gridslack = GRIDDRIFT : if gridspan > 0 : gridslack = 2.0 * GRIDTOL / gridspan
	if (gridk >= 1) & (gridk < GRIDREACH) & (absf(now - gridat - gridk * gridp) <= GRIDTOL + gridk * gridslack) {
		gridmiss = 0
		gridspan = int((now - gridfrom) / gridp + 0.5)
		gridp = limitf((now - gridfrom) / gridspan, GRIDLEAST, GRIDMOST)
		gridat = now
		if absf(now - sleptat - asked - usual) > GRIDAPART : gridcount++
		if gridcount >= GRIDSEEN : ongrid = 1
		return
	}
	if ongrid & (gridmiss = 0) : gridmiss = 1 : return
	gridfrom = now : gridat = now : gridspan = 0 : gridcount = 0 : ongrid = 0 : gridmiss = 0
	return

; On the grid a frame sleeps once (gridslept 1 once it has) to the last grid point at or
; before its deadline plus GRIDLATEST (gridend), asked to end GRIDGUARD before that point,
; so that the wake-up is that point. Then Windows 10 1803 and later's high-resolution
; waitable timer, which steps by about 0.5 ms, takes the frame nearer its deadline, once
; (timerused 1): asked (timerdue) to end its latest lateness (timerlate) before the
; deadline plus TIMERLATEST, and used while that is under the grid's period less
; GRIDLATEST, i.e. finer than the grid. timerlate is TIMERFIRST before the timer has
; woken, easing by TIMEREASE a frame to TIMERFLOOR. timer is the timer once made, -1
; where it cannot be (Windows 10 before 1803): then Sleep alone, and the counter.
#const double GRIDGUARD 150.0
#const double GRIDLATEST 350.0
#const double TIMERFIRST 600.0
#const double TIMERFLOOR 550.0
#const double TIMEREASE 10.0
#const double TIMERLEAST 100.0
#const double TIMERLATEST 250.0
*pace_plangrid
	if gridslept = 0 {
		gridend = gridat + gridp * int((due + GRIDLATEST - gridat) / gridp)
		ask = int((gridend - GRIDGUARD - now) / SLEEPSTEP) * SLEEPSTEP
		gridslept = ask >= SLEEPLEAST
		return
	}
	timerdue = due + TIMERLATEST - timerlate - now
	if timerused | gridmiss | (timer < 0) | (timerdue < TIMERLEAST) | (timerlate >= gridp - GRIDLATEST) : return
	if timer = 0 : timer = maketimer(0, 0, TIMERHIGHRES, TIMERACCESS) : if timer = 0 : timer = -1
	if timer > 0 : ask = timerdue : waiton = WAITTIMER : timerused = 1
	return

; The timer's wake-up: its lateness only.
*pace_learntimer
	timerlate = limitf(now - wake, timerlate, MARGINMOST)
	return

; The timer's due time is relative, in 100 ns units (timerspec), and the wait no longer
; than the frame could take.
*pace_waittimer
	dim timerspec, 2 : timerspec(0) = -int(ask * 10.0) : timerspec(1) = -1
	settimer timer, timerspec, 0, 0, 0, 0
	if stat : waitfor timer, int(ask) / 1000 + 50 : else : timer = -1
	return

*pace_easetimer
	if timerlate = 0 : timerlate = TIMERFIRST
	timerlate = limitf(timerlate - TIMEREASE, TIMERFLOOR, MARGINMOST)
	return
#endif

; The runtime's turn: await 0 keeps the window, its events and stop working. It is taken
; once a call, however late the call, so that a loop whose frames run late still gives
; it; on coarse waits of the second form it comes after the frame's sleep (turnnow 0
; until then), for such a sleep ends whole ticks from its own start, so each moment it
; starts late ends the frame that much late. A frame of that form that will not sleep
; (the deadline within COARSEBUDGET) takes it at once, and so does one whose first sleep
; is a piece (more than OWNSTARTPIECE ticks to go), whose start moves no deadline:
; deferred there, the turn would wait for a piece after the last call's final sleep.
#const OWNSTARTPIECE 3
*pace_turn
	turnnow = turnowed
	if (mode = PLANOWNSTART) & (framesleeps = 0) & (due - COARSEBUDGET > now) & (due - COARSEBUDGET - now - OWNSTARTLATE <= OWNSTARTPIECE * TICK) : turnnow = 0
	if turnnow : turnowed = 0 : await 0
	return

; The plan of the next wait, by the mode: ask, its time (0: none, the rest spun on the
; counter), waiton, what it waits on, and left, the frame's time still to go. The runtime
; gets its turn at least every SLEEPMOST however long the period (20 times a second): a
; frame with more than PIECEMOST to go beyond what it keeps in hand sleeps a piece of
; PIECEMOST (piece 1, the turn owed after it), which wakes within SLEEPMOST however late
; within the margin's ceiling, and what is left after its last turn is no longer.
#const double SLEEPMOST 50000.0
#const double PIECEMOST SLEEPMOST - MARGINMOST
*pace_plan
	ask = 0.0 : judged = 0 : piece = 0 : waiton = WAITSLEEP : left = due - now
	on mode gosub *pace_planmargin, *pace_planmargin, *pace_planfine, *pace_plantick, *pace_planownstart
	return

; Fine waits off the grid: a sleep planned to end the margin (inhand; FIRSTINHAND on the
; first frame) before the deadline, in the wait's own steps, by as many calls (up to
; PLANCALLS) as end nearest the deadline with their usual lateness, while with the
; margin's each the last still ends no more than LATEST after it: every call adds its
; lateness, so a few calls fill part of a step that one call would leave to spin. steps,
; the steps of a plan of cnt + 1 calls; best, what the best so far fills.
*pace_planmargin
	inhand = margin : if mode = PLANFIRST : inhand = FIRSTINHAND
	if left - inhand > PIECEMOST : gosub *pace_piece : return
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
	if ask > FINEMOST : ask = FINEMOST
	return

; Fine waits on the grid: pieces as the margin's, then the grid's own plan.
*pace_planfine
	inhand = margin
	if left - inhand > PIECEMOST : gosub *pace_piece : return
	gosub *pace_plangrid
	return

*pace_piece
	ask = PIECEMOST : piece = 1
	return

; Coarse waits, the first form: the frame ends on the first tick at or after its deadline
; less COARSEBUDGET (target; the ticks one apart from tickat), and spins the rest when
; that tick comes before the deadline: no frame is early, none ends a whole tick late,
; and the average period holds. The sleep asks half a tick less, so that the wake-up lands
; on that tick whatever the phase (judged 1: it can tell the waits fine again), and asks
; nothing of a tick under SLEEPLEAST away, which a sleep would overshoot by a tick. A
; piece ends on the last tick within PIECEMOST.
*pace_plantick
	target = tickat + TICK * int((due - COARSEBUDGET - tickat) / TICK + 1.0)
	if target - (due - COARSEBUDGET) >= TICK : target -= TICK
	if target - now > PIECEMOST {
		target = tickat + TICK * int((now + PIECEMOST - tickat) / TICK) : piece = 1
	}
	if target - now < SLEEPLEAST : return
	ask = int((target - now - TICK / 2) / SLEEPSTEP) * SLEEPSTEP
	judged = ask >= SLEEPLEAST
	if judged = 0 : ask = SLEEPLEAST
	return

; Coarse waits, the second form: whole ticks from now plus OWNSTARTLATE, the first such
; end at or after the deadline less the budget (sleepticks of them; OWNSTARTPIECE at most,
; which end within SLEEPMOST, more making a piece), half a tick less asked; none when the
; deadline is within the budget. Then a frame with no sleep for COARSEPROBE since the
; last wake-up on a tick sleeps SLEEPLEAST anyway, judged: short or heavy frames that
; never sleep still find the fine waits again.
#const double COARSEPROBE 1000000.0
*pace_planownstart
	if due - COARSEBUDGET <= now {
		if now - tickat > COARSEPROBE : ask = SLEEPLEAST : judged = 1
		return
	}
	sleepticks = int((due - COARSEBUDGET - now - OWNSTARTLATE) / TICK)
	if sleepticks * TICK < due - COARSEBUDGET - now - OWNSTARTLATE : sleepticks++
	if sleepticks < 1 : sleepticks = 1
	if sleepticks > OWNSTARTPIECE : sleepticks = OWNSTARTPIECE : piece = 1
	ask = int((sleepticks * TICK - TICK / 2) / SLEEPSTEP) * SLEEPSTEP : judged = 1
	return

; The wait planned: the timer, or a sleep of SLEEPLEAST or more (framesleeps, this
; frame's sleeps so far).
*pace_wait
	if waiton = WAITTIMER {
		wake = now + ask : waited = WAITTIMER
		gosub *pace_waittimer
		return
	}
	if ask < SLEEPLEAST : return
	wake = now + ask : sleptat = now : asked = ask : waited = WAITSLEEP : framesleeps++
	if piece : turnowed = 1
	gosub *pace_sleep
	return

; No reading: the rest of the frame (rest) on await alone, by the last reading (a period
; at most; the whole period when the deadline had not started), and the next reading
; starts the deadline again.
*pace_failed
	rest = callperiod : if started : rest = limitf(due - now, 0, callperiod)
	started = 0
	if callperiod > 0 : await int(rest) / 1000
	return

; The close of a paced frame: the margin eases only while the waits are fine (a coarse
; spell leaves it as it was), and the first frame of a run is behind (learnt 1).
*pace_close
	if callperiod > 0 : learnt = 1 : margin = limitf(margin - MARGINEASE * (coarse = 0), MARGINFLOOR, MARGINMOST)
	gosub *pace_easetimer
	return
#global

#endif
