/* Calls a function with N 32-bit arguments with the trap flag set from the call to its
   return, so each instruction it executes raises one single-step exception; the last
   one arrives at steppedCallDone, where stepping ends.
   int32_t steppedCall(const void* fn, const uint32_t* args, int32_t n) */
    .text
    .globl _steppedCall
    .globl _steppedCallDone
_steppedCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  movl 8(%ebp), %eax
    pushfl
    orl $0x100, (%esp)
    popfl
    call *%eax
    pushfl
    andl $~0x100, (%esp)
    popfl
_steppedCallDone:
    leal -4(%ebp), %esp
    popl %esi
    popl %ebp
    ret
