/* Calls a function with N 32-bit arguments and reports how many bytes of them the
   callee removed, so a wrong stdcall pop count (or a cdecl one) is caught exactly.
   int32_t callCounted(const void* fn, const uint32_t* args, int32_t n, int32_t* popped) */
    .text
    .globl _callCounted
_callCounted:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi          /* the stack pointer before the arguments */
    movl %ecx, %ebx
    shll $2, %ebx            /* bytes pushed */
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  call *8(%ebp)
    movl %esp, %ecx
    subl %edi, %ecx
    addl %ebx, %ecx          /* popped = esp after - esp before + bytes pushed */
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    movl %edi, %esp
    popl %ebx
    popl %edi
    popl %esi
    popl %ebp
    ret
