; hsp3_64.as as the tests need it: the 64-bit runtime's scripts start with this header,
; which the official distribution has and the source archive does not. Of it, scripts
; rely only on its naming the runtime.
#runtime "hsp3_64"
