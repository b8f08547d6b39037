#pragma once
// The files of the journal of work files (LWorkFileJournal) as they are reached by name: entries,
// notes and the work files the entries name. They are only ever opened as regular files, never
// through a link and never waiting on a FIFO; a link or FIFO put in their place is left alone.
// Paths are in the Windows character set.

#include <string>

#include "platform/base/Handles.h"

#include "system/defines/XAString.h"

// Opens a regular file only (OPEN_EXISTING); INVALID_HANDLE_VALUE for anything else.
HANDLE journal_open_plain(const XAString<char>& path, DWORD access);
// Opens a regular file to lock it: for reading and writing where it can be (an exclusive lock
// through a read-only handle fails on some network file systems), else for reading (read-only,
// or on a disk mounted read-only).
HANDLE journal_open_to_lock(const XAString<char>& path);
bool journal_is_plain_file(const XAString<char>& path);
// Deletes a file the journal made, when it is still a regular file.
void journal_delete_plain(const XAString<char>& path);
// Whether anything (file, folder, link) has the name, without opening it.
bool journal_name_taken(const XAString<char>& path);
// The folder a path lies in, in the form two such folders compare by.
XAString<char> journal_folder_of(const XAString<char>& path);
// The serial number of the disk holding folder, as text; empty where the system does not say.
std::string journal_volume_of(const XAString<char>& folder);
// Whether extension (without its dot) is one of LTmpFile::kWorkExtensions.
bool journal_is_work_extension(const char* extension);
// Whether name (without folder) has the form of a work file's: "xy", eight hexadecimal digits,
// "." and one of LTmpFile::kWorkExtensions.
bool journal_is_work_file_name(const XAString<char>& name);
