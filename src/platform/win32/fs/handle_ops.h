// What the take of a found entry and the give-back of a take's leftover do
// to a file open by handle: a rename that replaces nothing, its attributes,
// its deletion. The handle pins the file, so each step acts on the file
// that was opened, whatever happens to its name meanwhile.
#pragma once
#include <windows.h>

#include <cstddef>

#include "platform/common/dos_found_entry.h"

enum { WIN32_NT_PATH_SIZE = DOS_HOST_PATH_SIZE + DOS_HOST_NAME_SIZE + 16 };

// `name` in `directory` (with or without its trailing separator): false
// when it does not fit.
bool win32_join(const char* directory, const char* name, char* out, size_t size);
// A full Windows path in the NT form that a rename by handle wants, in
// UTF-16: "\\??\\C:\\..." or "\\??\\UNC\\server\\...".
bool win32_nt_path(const char* full, WCHAR (&out)[WIN32_NT_PATH_SIZE]);
// Renames the open file to `target` (an NT path), never over another one.
bool win32_rename_open(HANDLE h, const WCHAR* target);
// Sets the open file's attributes (0: none, as FILE_ATTRIBUTE_NORMAL).
bool win32_set_attributes(HANDLE h, DWORD attributes);
// Marks the open file for deletion at its close, its read-only attribute
// cleared first (and set again when the deletion is refused): 0, or the
// DOS code.
int win32_dispose(HANDLE h, DWORD attributes);
