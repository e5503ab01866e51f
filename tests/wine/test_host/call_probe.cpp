// The probe thunk: pushes the arguments right to left, loads marker values into the
// callee-saved registers, calls, and records ESP and those registers right after the return.
#include "call_probe.h"

static_assert(sizeof(void *) == 4, "the probe is i686 code");

extern "C" {
uint32_t kfw_probe_before_esp;
uint32_t kfw_probe_frame;
uint32_t kfw_probe_after[5]; // ESP, EBX, ESI, EDI, EBP
uint32_t kfw_probe_thunk(const void *function, const uint32_t *args, uint32_t count);
}

asm(R"(
    .text
    .globl _kfw_probe_thunk
    .def _kfw_probe_thunk; .scl 2; .type 32; .endef
_kfw_probe_thunk:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %eax
    movl 12(%ebp), %edx
    movl 16(%ebp), %ecx
1:  testl %ecx, %ecx
    jz 2f
    pushl -4(%edx,%ecx,4)
    decl %ecx
    jmp 1b
2:  movl %esp, _kfw_probe_before_esp
    movl %ebp, _kfw_probe_frame
    movl $0x5AFE0001, %ebx
    movl $0x5AFE0002, %esi
    movl $0x5AFE0003, %edi
    movl $0x5AFE0004, %ebp
    calll *%eax
    movl %esp, _kfw_probe_after
    movl %ebx, _kfw_probe_after+4
    movl %esi, _kfw_probe_after+8
    movl %edi, _kfw_probe_after+12
    movl %ebp, _kfw_probe_after+16
    movl _kfw_probe_frame, %ebp
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

namespace kfw {

ProbedCall probe_call(const void *function, std::initializer_list<uint32_t> args) {
    const uint32_t result =
        kfw_probe_thunk(function, args.begin(), static_cast<uint32_t>(args.size()));
    ProbedCall call{};
    call.result = result;
    call.popped = static_cast<int32_t>(kfw_probe_after[0] - kfw_probe_before_esp);
    call.saved_kept = kfw_probe_after[1] == 0x5AFE0001 && kfw_probe_after[2] == 0x5AFE0002 &&
                      kfw_probe_after[3] == 0x5AFE0003 && kfw_probe_after[4] == 0x5AFE0004;
    return call;
}

} // namespace kfw
