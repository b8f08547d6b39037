#pragma once
// Free functions of the value module: range mappings between values and positions (sliders,
// position requests), the text input of numeric values, and the conversion of doubles to int32
// that every value uses.

#include <cstdint>

class LValueModifyMsg;

// x truncated toward zero and limited to the int32 range; not-a-number gives 0.
int32_t value_truncate_int(double x);

// Maps x of [a, b] onto [lo, hi]; lo when hi <= lo or b <= a. The input is not clamped. The
// source range is cut into hi - lo + 1 equal buckets (unsigned arithmetic, truncating division),
// so a gives lo and b gives hi; a source range with fewer values than the target is mapped by
// its end points instead, so that b still gives hi.
int32_t value_map_int(int32_t x, int32_t a, int32_t b, int32_t lo, int32_t hi);
// lo + (x - a) * (hi - lo) / (b - a) truncated toward zero; lo when hi <= lo or a is not below b.
int32_t value_map_double_to_int(double x, double a, double b, int32_t lo, int32_t hi);
// lo + (x - a) * (hi - lo) / (b - a); lo when lo is not below hi or b <= a.
double value_map_int_to_double(int32_t x, int32_t a, int32_t b, double lo, double hi);

// The number in the request's text (blanks and tabs around it allowed). Without VALUE_MSG_QUIET
// a parse error is recorded in the request, at the column where it lies, and the result is
// false; with it, a number followed by other text is accepted and only a missing number fails.
bool parse_msg_int(LValueModifyMsg& message, int32_t& out);
// The same for a double within -1e308 .. 1e308.
bool parse_msg_double(LValueModifyMsg& message, double& out);
