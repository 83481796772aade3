; chronolap.as - Chronolap for HSP 3.x: multimedia-timer milliseconds, tick count,
; performance counter and a lap timer in microseconds.
; Runtimes: HSP 3 on 32-bit Windows (Chronolap.dll beside the script or in the HSP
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

; Direct calls, global so that a script's own modules reach them too. The 64-bit
; readings need an array of two ints: dim c, 2 (c(0) gets the low word, c(1) the high word).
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

#endif
