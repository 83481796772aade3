; chronotick.as - Chronotick.dll, a four-argument timer plug-in of HSP2.x's kind,
; declared for HSP3. Every export takes four ints; pass 0 for the ones it ignores. The
; names are global, so a script's own modules reach them too.
; Runtime: HSP3 on 32-bit Windows (Chronotick.dll beside the script or in the HSP
; folder). For the 64-bit runtime (hsp3_64) include chronotick64.as instead.

#ifndef __chronotick__
#define __chronotick__

#uselib "Chronotick.dll"
#func  global ctinit      "_mmtInit@16"                     int, int, int, int ; request 1 ms; stat 0, or 1/2/3 naming the failed step
#func  global ctfinal     "_mmtFinal@16"                    int, int, int, int ; release 1 ms; stat 0, or 1 if refused
#func  global ctgetmsec   "_mmtGetTime@16"                  var, int, int, int ; timeGetTime milliseconds into a variable
#func  global ctgettick   "_tGetTickCount@16"               var, int, int, int ; GetTickCount milliseconds into a variable
#func  global cthrpfreq   "_tQueryPerformanceFrequency@16"  var, int, int, int ; counts per second into dim c,2
#func  global cthrpcount  "_tQueryPerformanceCounter@16"    var, int, int, int ; the counter into dim c,2
#cfunc global cthrplow    "_v3cQueryPerformanceCounter@16"  int, int, int, int ; the counter's low 32 bits (0 on failure)

#endif
