#pragma once
// Names between the system (Windows character set, code page 1252, '\' or '/' between folders)
// and the disk (UTF-8, '/').
//
// A character of a name on disk that code page 1252 lacks (say a Cyrillic letter), each byte of
// a name that is not valid UTF-8, and a '\' or '?' inside a name, is held by the system as a
// carried character (CodePage1252.h): it shows as '?' and leads back to exactly that byte
// sequence, so two names that differ only there ("фон.nzq", "шоу.nzq") stay two names.
//
// A name may also hold letters that are not known: a '?' from a text that kept only the '?'
// (an older settings file, a show's embedded name) or a carried character cut short. Such a
// component is looked up among the entries of its folder: each unknown letter stands for one
// carried character of the entry, everything else must be equal. One entry that fits is taken;
// several fit: the call fails with ERROR_NAME_MATCHES_SEVERAL and touches nothing. A new file is
// never made with a '?' in place of a letter that is not known (ERROR_NAME_LETTERS_UNKNOWN).

#include <string>

// UTF-8 of a code page 1252 text: carried characters as themselves, where they are characters
// (a carried byte that is not UTF-8, '\', '?' and letters that are not known become '?'). Null
// gives "". For texts the platform keeps or shows (settings, window titles).
std::string utf8_from_cp1252(const char* text);
// utf8_from_cp1252 for a file the program reads back itself (the settings store): a carried byte
// that is not UTF-8 is written as that byte, so cp1252_from_utf8 gives back the text it read.
std::string stored_utf8_from_cp1252(const char* text);
// The code page 1252 text of UTF-8; what the code page lacks, and bytes that are not UTF-8,
// are carried. Null gives "".
std::string cp1252_from_utf8(const char* utf8);

// The bytes on disk of a name of the system, without lookups: every '\' turned into '/', carried
// characters as their bytes, letters that are not known as '?'. Null gives "".
std::string fs_utf8_from_ansi(const char* ansi);
// The name of the system for a name on disk: cp1252_from_utf8, with '\' and '?' carried too
// ('\' would split the name into folders, '?' would be a wildcard).
std::string fs_ansi_from_utf8(const char* utf8);

// What a name is looked up for: an entry that must exist, or one that may be made.
enum class FsNameUse { Existing, New };
// The path on disk for a name of the system, with components that hold letters that are not
// known looked up (above). A component that no entry fits stays as written ('?' for the letter),
// so the call that uses it finds nothing; for FsNameUse::New a last component that no entry
// fits is refused. False with the last error set (ERROR_NAME_MATCHES_SEVERAL,
// ERROR_NAME_LETTERS_UNKNOWN) and native empty.
bool fs_resolve_name(const char* ansiName, FsNameUse use, std::string& native);
// fs_resolve_name for an existing entry; "" when the name is refused.
std::string fs_native_path(const char* ansiName);

// Whether a name of the system matches a wildcard pattern: '*' any run, '?' one character (a
// carried character is one) as does a letter that is not known, ASCII letters in either case; a
// trailing ".*" also matches names without an extension, so "*.*" matches every name.
bool fs_name_matches(const char* pattern, const char* name);

// The file a native path stands for: symbolic links followed, also to a target that does not
// exist yet, so that a file replaced by rename (a copy, a settings file) replaces the linked
// file and the link stays. The path itself when the links cannot be followed (a loop, say).
std::string fs_follow_links(const std::string& native);
