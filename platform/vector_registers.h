#pragma once
// The 16-byte vector registers of the target: 16 on x86-64, 8 on i686. Code that keeps sixteen
// vectors live at once spills where there are eight, and takes a narrower form there.
namespace kf::platform {

#if defined(__x86_64__) || defined(_M_X64)
inline constexpr int VECTOR_REGISTERS = 16;
#else
inline constexpr int VECTOR_REGISTERS = 8;
#endif

} // namespace kf::platform
