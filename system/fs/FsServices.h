#pragma once
// The file-system services: folder creation, existence tests, single-entry lookups, tree
// deletion and volume labels. Paths are in the Windows character set as the program holds them,
// carried letters included (platform/base/CodePage1252.h), and reach the platform unchanged: the
// DSP character set has no code for some of their bytes, so a path sent through it would name
// another file or none. Every service returns 0 or a negative fs code (FsErrors.h); nothing here
// records a CError.
//
// Before their platform calls, fs_create_dir, fs_delete_tree and fs_volume_label (and
// LSmbFsSearchHandle::FindFirst) set the process error mode so that critical errors fail without
// a dialog, and leave it so.

#include "system/defines/XAString.h"
#include "system/fs/LSmbFsFindData.h"

// Exactly one entry: the path without trailing separators ("." added when no name is left);
// -10 for a path with "*" or "?".
int fs_find_one(const char* path, LSmbFsFindData& record);
// 0 for an existing folder (or a bare drive or share whose volume can be read), -21 when the path
// names a file, else the lookup's code (-40 when missing).
int fs_check_dir(const char* path);
int fs_create_dir(const char* path);
// Creates a folder with all missing parents, top-down. 0 when it exists already, -21 when a file
// has the name of one of the folders, -12 when no name is left to create.
int fs_create_dir_path(const char* path);
// Deletes the entry the path names, or the entries its pattern matches, and, with recursive,
// everything below (each folder after its contents). A named entry is deleted strictly: the first
// obstacle (read-only -22, in use or not empty -21, ...) stops with its code. A pattern deletes
// what it can: read-only, hidden and system entries and entries in use are skipped. A pattern
// that matches nothing gives 0, a missing name -40. A folder that cannot be listed on the way
// stops the deletion with its code. The counts say what was deleted.
int fs_delete_tree(const char* path, bool recursive, int* fileCount, int* folderCount);
int fs_delete(const char* path, bool recursive);
// The volume label of the path's drive (empty on this platform) in the DSP character set, a text
// for showing that loses the letters the DSPs lack.
int fs_volume_label(const char* path, XAString<char>& label);
