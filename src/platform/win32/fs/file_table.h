// The DOS handle table: small numbers, as DOS hands them out, standing for
// the Windows handles of the files the program opened. Shared by the files
// by handle and the text streams, which take their handles from it too.
#pragma once
#include <windows.h>

// DOS numbers its own devices 0 to 4; files start at 5. The table has DOS's
// default size of 20.
enum { WIN32_FIRST_FILE_HANDLE = 5, WIN32_HANDLE_TABLE = 20 };

// Opens the file `path` with a DOS open mode (access and sharing): a DOS
// handle, or -1 with the DOS code, untranslated, in *code (a host failure
// with a text of its own: its DosHostErrorNumber).
int win32_open_file(const char* path, int mode, int* code);
// The Windows handle behind a DOS handle; INVALID_HANDLE_VALUE for a number
// that names no open file.
HANDLE win32_file_handle(int handle);
// Closes a DOS handle: 0, or a code as the open gives it.
int win32_close_file(int handle);
