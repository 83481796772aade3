/* Calls a function with four pointer-sized arguments under the x64 convention and
   reports which of the registers the callee must preserve came back changed: bit 0
   RSP, bits 1-8 RBX RBP RDI RSI R12 R13 R14 R15, bits 9-18 XMM6 to XMM15. Its own
   frame carries unwind codes, so an exception may pass through it; an unwind that
   walks the callee's frames correctly arrives at callPreservingReturn with RSP at
   expectedRsp.
   int64_t callPreserving(const void* fn, const uint64_t* args, uint32_t* changed) */
    .text
    .globl callPreserving
    .globl callPreservingReturn
    .globl expectedRsp
    .def callPreserving; .scl 2; .type 32; .endef
    .seh_proc callPreserving
callPreserving:
    .macro saved reg
    pushq \reg
    .seh_pushreg \reg
    .endm
    saved %rbp
    saved %rbx
    saved %rdi
    saved %rsi
    saved %r12
    saved %r13
    saved %r14
    saved %r15
    subq $232, %rsp
    .seh_stackalloc 232
    .macro savedxmm reg, offset
    movdqu \reg, \offset(%rsp)
    .seh_savexmm \reg, \offset
    .endm
    savedxmm %xmm6, 64
    savedxmm %xmm7, 80
    savedxmm %xmm8, 96
    savedxmm %xmm9, 112
    savedxmm %xmm10, 128
    savedxmm %xmm11, 144
    savedxmm %xmm12, 160
    savedxmm %xmm13, 176
    savedxmm %xmm14, 192
    savedxmm %xmm15, 208
    .seh_endprologue
    movq %rcx, 32(%rsp)          /* fn */
    movq %r8, 40(%rsp)           /* changed */
    movq %rdx, %rax              /* args */
    movq %rsp, expectedRsp(%rip)
    movabsq $0x1111111111111111, %rbx
    movabsq $0x2222222222222222, %rbp
    movabsq $0x3333333333333333, %rdi
    movabsq $0x4444444444444444, %rsi
    movabsq $0x5555555555555555, %r12
    movabsq $0x6666666666666666, %r13
    movabsq $0x7777777777777777, %r14
    movabsq $0x8888888888888888, %r15
    movdqu xmmPatterns+0(%rip), %xmm6
    movdqu xmmPatterns+16(%rip), %xmm7
    movdqu xmmPatterns+32(%rip), %xmm8
    movdqu xmmPatterns+48(%rip), %xmm9
    movdqu xmmPatterns+64(%rip), %xmm10
    movdqu xmmPatterns+80(%rip), %xmm11
    movdqu xmmPatterns+96(%rip), %xmm12
    movdqu xmmPatterns+112(%rip), %xmm13
    movdqu xmmPatterns+128(%rip), %xmm14
    movdqu xmmPatterns+144(%rip), %xmm15
    movq 0(%rax), %rcx
    movq 8(%rax), %rdx
    movq 16(%rax), %r8
    movq 24(%rax), %r9
    call *32(%rsp)
callPreservingReturn:
    xorl %r10d, %r10d
    cmpq expectedRsp(%rip), %rsp
    je 1f
    orl $1, %r10d
    movq expectedRsp(%rip), %rsp  /* carry on from the frame we built */
1:  movq %rax, 48(%rsp)
    .macro checkgpr reg, pattern, bit
    movabsq $\pattern, %r11
    cmpq %r11, \reg
    je 2f
    orl $\bit, %r10d
2:
    .endm
    checkgpr %rbx, 0x1111111111111111, 2
    checkgpr %rbp, 0x2222222222222222, 4
    checkgpr %rdi, 0x3333333333333333, 8
    checkgpr %rsi, 0x4444444444444444, 16
    checkgpr %r12, 0x5555555555555555, 32
    checkgpr %r13, 0x6666666666666666, 64
    checkgpr %r14, 0x7777777777777777, 128
    checkgpr %r15, 0x8888888888888888, 256
    .macro checkxmm reg, offset, bit
    movdqu xmmPatterns+\offset(%rip), %xmm0
    pcmpeqb \reg, %xmm0
    pmovmskb %xmm0, %r11d
    cmpl $0xFFFF, %r11d
    je 3f
    orl $\bit, %r10d
3:
    .endm
    checkxmm %xmm6, 0, 0x200
    checkxmm %xmm7, 16, 0x400
    checkxmm %xmm8, 32, 0x800
    checkxmm %xmm9, 48, 0x1000
    checkxmm %xmm10, 64, 0x2000
    checkxmm %xmm11, 80, 0x4000
    checkxmm %xmm12, 96, 0x8000
    checkxmm %xmm13, 112, 0x10000
    checkxmm %xmm14, 128, 0x20000
    checkxmm %xmm15, 144, 0x40000
    movq 40(%rsp), %rdx
    movl %r10d, (%rdx)
    movq 48(%rsp), %rax
    movdqu 64(%rsp), %xmm6
    movdqu 80(%rsp), %xmm7
    movdqu 96(%rsp), %xmm8
    movdqu 112(%rsp), %xmm9
    movdqu 128(%rsp), %xmm10
    movdqu 144(%rsp), %xmm11
    movdqu 160(%rsp), %xmm12
    movdqu 176(%rsp), %xmm13
    movdqu 192(%rsp), %xmm14
    movdqu 208(%rsp), %xmm15
    addq $232, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rsi
    popq %rdi
    popq %rbx
    popq %rbp
    ret
    .seh_endproc

    .data
    .balign 16
xmmPatterns:
    .quad 0x0606060606060606, 0x6060606060606060
    .quad 0x0707070707070707, 0x7070707070707070
    .quad 0x0808080808080808, 0x8080808080808080
    .quad 0x0909090909090909, 0x9090909090909090
    .quad 0x0A0A0A0A0A0A0A0A, 0xA0A0A0A0A0A0A0A0
    .quad 0x0B0B0B0B0B0B0B0B, 0xB0B0B0B0B0B0B0B0
    .quad 0x0C0C0C0C0C0C0C0C, 0xC0C0C0C0C0C0C0C0
    .quad 0x0D0D0D0D0D0D0D0D, 0xD0D0D0D0D0D0D0D0
    .quad 0x0E0E0E0E0E0E0E0E, 0xE0E0E0E0E0E0E0E0
    .quad 0x0F0F0F0F0F0F0F0F, 0xF0F0F0F0F0F0F0F0
expectedRsp:
    .quad 0
