#pragma once
// Calls a function through a thunk that pushes 32-bit arguments and watches the stack pointer
// and the callee-saved registers across the call (i686 only).
#include <cstdint>
#include <initializer_list>

namespace kfw {

struct ProbedCall {
    uint32_t result; // EAX after the call
    int32_t popped;  // bytes of arguments the callee removed from the stack
    bool saved_kept; // EBX, ESI, EDI and EBP hold their values from before the call
};

ProbedCall probe_call(const void *function, std::initializer_list<uint32_t> args);

template <typename T> uint32_t arg(T *pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

} // namespace kfw
