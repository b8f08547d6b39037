#pragma once
// Names between the system (Windows character set, code page 1252, '\' or '/' between folders)
// and the disk (UTF-8, '/').
//
// A character of a name on disk that code page 1252 lacks (say a Japanese letter), and each byte
// of a name that is not valid UTF-8, is shown to the system as '?', as Windows does. Such a name
// still opens: when a name with '?' does not exist as written, each component with a '?' is
// looked up among the entries of its folder whose converted name equals it (the first in byte
// order when several do). '?' is not a character of Windows names, so no real name is lost.
// A '\' in a name on disk is shown as '?' too: the system reads '\' as a separator, so the name
// as written would lead to another entry.

#include <string>

// UTF-8 of a code page 1252 text, and back ('?' for what the code page lacks and for bytes
// that are not valid UTF-8). Null gives "". Used for every text the platform keeps on disk.
std::string utf8_from_cp1252(const char* text);
std::string cp1252_from_utf8(const char* utf8);

// UTF-8 of a code page 1252 name, every '\' turned into '/'. Null gives "".
std::string fs_utf8_from_ansi(const char* ansi);
// The name of a UTF-8 name on disk: cp1252_from_utf8, with '\' shown as '?'.
std::string fs_ansi_from_utf8(const char* utf8);

// The path on disk for a name of the system. With resolveLast false the last component is
// converted but not looked up (a wildcard pattern, or a name about to be created).
std::string fs_native_path(const char* ansiName, bool resolveLast = true);

// The file a native path stands for: symbolic links followed, also to a target that does not
// exist yet, so that a file replaced by rename (a copy, a settings file) replaces the linked
// file and the link stays. The path itself when the links cannot be followed (a loop, say).
std::string fs_follow_links(const std::string& native);
