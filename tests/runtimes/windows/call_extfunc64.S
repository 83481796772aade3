# CallFunc64, the 64-bit Windows runtime's DLL-call routine, for GNU as: upstream has it
# only as MASM (src/hsp3/call_extfunc64.asm). Same steps, stack layout and unwind data,
# so a C++ exception passes this frame through its .pdata as it passes the MASM one.
#   INT_PTR CallFunc64(INT_PTR const *arguments, FARPROC external_function, int number_of_arguments)

	.text
	.globl	CallFunc64
	.def	CallFunc64; .scl 2; .type 32; .endef
	.seh_proc CallFunc64
CallFunc64:
	movq	%rdx, %rax		# the function to call
	movl	%r8d, %edx
	testl	%edx, %edx
	jg	.Lhas_args
	jmp	*%rax			# no arguments: the callee returns straight to our caller

.Lhas_args:
	pushq	%rbp
	.seh_pushreg %rbp
	movq	%rsp, %rbp
	.seh_setframe %rbp, 0
	.seh_endprologue

	# Pad so that the stack is 16-byte aligned at the call and holds at least the
	# four register arguments' home slots (the MASM's @if00 block).
	sall	$3, %edx
	subl	$32, %edx
	jge	.Lmany
	negl	%edx
	jmp	.Lpad
.Lmany:
	andl	$8, %edx
.Lpad:
	subq	%rdx, %rsp

	# Push the arguments last to first, then take the first four into registers; the
	# same values go to xmm0-3 for callees that take doubles.
.Lpush:
	decl	%r8d
	pushq	(%rcx,%r8,8)
	jg	.Lpush

	popq	%rcx
	popq	%rdx
	popq	%r8
	popq	%r9
	movq	%rcx, %xmm0
	movq	%rdx, %xmm1
	movq	%r8, %xmm2
	movq	%r9, %xmm3

	subq	$32, %rsp		# home slots of the four register arguments
	call	*%rax

	leave
	ret
	.seh_endproc
