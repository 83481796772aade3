; hsp3utf.as as the tests need it: the UTF-8 runtime's scripts start with this header,
; which the official distribution has and the source archive does not. Of it, scripts
; rely only on its naming the runtime.
#runtime "hsp3utf"
