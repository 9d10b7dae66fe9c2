// Error reports: composed here, written through con_puts, never ending the
// process. The error number is the one the platform left (dos_error_number).
#pragma once

enum ErrCode {
    ERR_OPEN = 1,
    ERR_CREATE = 2,
    ERR_DELETE = 3,
    ERR_RENAME = 4,
    ERR_READ = 5,
    ERR_WRITE = 6,
    ERR_SEEK = 7,
    ERR_EXECUTE = 8,
    ERR_CHDIR = 9,
    ERR_NO_MEMORY = 1000,
};

const char* err_text(int error_number);
void err_file(const char* name);
void err_code(int code, ...);
void err_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void err_puts(const char* text, int line_end);
