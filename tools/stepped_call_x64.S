/* Calls a function with four pointer-sized arguments with the trap flag set from the
   call to its return, so each instruction it executes raises one single-step exception;
   the last one arrives at steppedCallDone, where stepping ends.
   int64_t steppedCall(const void* fn, const uint64_t* args, int32_t count)
   count is for the 32-bit version, which pushes that many words; here all four words
   always go into RCX, RDX, R8 and R9, and the callee reads those it takes. */
    .text
    .globl steppedCall
    .globl steppedCallDone
    .def steppedCall; .scl 2; .type 32; .endef
    .seh_proc steppedCall
steppedCall:
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %rcx, %rax
    movq 0(%rdx), %rcx
    movq 16(%rdx), %r8
    movq 24(%rdx), %r9
    movq 8(%rdx), %rdx
    pushfq
    orq $0x100, (%rsp)
    popfq
    call *%rax
    pushfq
    andq $~0x100, (%rsp)
    popfq
steppedCallDone:
    addq $40, %rsp
    ret
    .seh_endproc
