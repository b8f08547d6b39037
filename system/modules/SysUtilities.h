#pragma once
// Small system utilities: memory primitives with the library's argument order (source or value
// first, then the length, then the destination), the owned string copy, a tolerant comparison of
// doubles and two questions to the operating system.

#include <cstdint>

struct HWND__;
using HWND = HWND__*;

// Copies length bytes; the ranges may overlap. Nothing for length <= 0 or a null pointer.
void mem_copy(const void* source, std::int32_t length, void* destination);
// Fills length bytes with value. Nothing for length <= 0 or a null destination.
void mem_fill(std::uint8_t value, std::int32_t length, void* destination);
// -1 (true) when the blocks are equal or length <= 0; 0 when they differ.
std::int32_t mem_equal(const void* a, std::int32_t length, const void* b);

// Bytes that str_dup allocates for a string of the given length: the length rounded down to a
// multiple of 4, plus 4 (room for the terminator, allocated in whole 32-bit words).
constexpr std::int32_t str_dup_bytes(std::int32_t length) { return (length & ~3) + 4; }
// A copy in a new allocation of str_dup_bytes(length) bytes, released with std::free; null for a
// null string or when the allocation fails.
char* str_dup(const char* s);

// The single-precision number nearest 1e-30: the smallest tolerance double_nearly_equal uses.
constexpr double kNearlyEqualMinTolerance = 1.0000000031710769e-30;
// True when a and b differ by at most a millionth of the larger magnitude (at least
// kNearlyEqualMinTolerance).
bool double_nearly_equal(double a, double b);

enum class WindowsVersionClass : std::int32_t { Old = 1, Consumer = 2, NtOld = 3, NtModern = 4 };
// The class of a version word (GetVersion): the NT family (top bit clear) gives NtModern from
// major version 5 and NtOld below; the other family gives Old below major version 4, else
// Consumer.
std::int32_t windows_version_class(std::uint32_t versionWord);
// windows_version_class of this system, computed once and cached.
std::int32_t GetWindowsVersionClass();

// The window of the process's console, or null. A terminal is no window of the window layer,
// so the answer is always null here, as on a process without a console; the sound output then
// falls back to a window of its own.
HWND GetConsoleWindowHandle();
