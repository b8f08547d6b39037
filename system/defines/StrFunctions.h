#pragma once
// Free functions over NUL-terminated byte strings. Every one accepts a null pointer; the
// case-insensitive ones fold through the system's own upper-case table, which knows the
// letters of Windows-1252 (the character set the program holds its texts in) besides ASCII, and
// never consult the platform's locale. The table leaves the five bytes of carried letters alone
// (platform/base/CodePage1252.h), so that two texts that differ in any letter, other than by
// case, never compare equal; a carried letter compares as a whole, by its bytes.

#include <array>
#include <cstdint>

// 256-entry case tables. Folding an already folded byte changes nothing.
extern const std::array<unsigned char, 256> str_upper_table;
extern const std::array<unsigned char, 256> str_lower_table;

inline unsigned char str_upper(unsigned char c) { return str_upper_table[c]; }
inline unsigned char str_lower(unsigned char c) { return str_lower_table[c]; }

// The tables are built at compile time; this only exists for callers that build them first.
void case_tables_init();

int str_len(const char* s);
int wide_len(const char16_t* s);

// Copies at most n bytes of source (null counts as "") and always appends a NUL, so the
// destination must hold n + 1 bytes. Does nothing when the destination is null.
void str_copy_max(const char* source, int n, char* destination);

bool str_equal(const char* a, const char* b);
bool str_equal_nocase(const char* a, const char* b);
bool compare_cstr(const char* a, const char* b);

// Three-way comparison of the folded bytes; null sorts before every string, "" included.
int str_compare_nocase(const char* a, const char* b);

// True for '#', 'u' or 'U', '_': names with this prefix are compared plainly.
bool str_is_u_prefix(const char* s);

// Natural order for people: runs of digits compare by value, fewer digits first when equal,
// everything else case-insensitively.
int str_compare_natural(const char* a, const char* b);
bool str_less_natural(const char* a, const char* b);
