// Error reports: composed here, written through con_puts, never ending the
// process. The error number is the one the platform left (dos_error_number).
#pragma once

// The reports with a message of their own, which name one file.
enum ErrCode {
    ERR_DELETE = 3,
};

// The text of a C library error number ("No such file or directory" for 2,
// "Access denied" for 5, ...), else "Error <n>" (a DOS code left untranslated).
const char* err_text(int error_number);
// "<name> : <text of the error number>" and a line end; the name shown plain.
void err_file(const char* name);
// That report's text, without the line end, for `error_number`, in `out`
// (cut to `size`); returns `out`.
const char* err_file_text(const char* name, int error_number, char* out, unsigned size);
// "drive E: has no TARVIK_DRIVE_E": the drive of `dos_path` names no host
// directory for want of `lacking`, in `out` (cut to `size`); returns `out`.
const char* err_drive_lacks(const char* dos_path, const char* lacking, char* out, unsigned size);
// The ErrCode's message with its file name, shown plain, then the error
// number's text, and a line end.
void err_code(int code, ...);
// A formatted report, cut at 255 characters, with no line end.
void err_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text, and a line end when `line_end`.
void err_puts(const char* text, int line_end);
