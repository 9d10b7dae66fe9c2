// Win32 error codes as DOS error codes.
#pragma once

// The codes DOS had keep their number (Win32 took them over); the newer ones
// become the DOS code that stands for the same failure.
int win32_dos_code(unsigned long win32_error);
// The DOS code of the calling thread's last error.
int win32_last_dos_code();
// The error number that the reports show for a Windows failure, whatever
// the operation met it: a full disk and a failing device have texts of their
// own (DosHostErrorNumber); else 0, and the DOS code decides.
int win32_host_error_number(unsigned long win32_error);
// A code of the file table's open or close (a DOS code, or a host failure's
// DosHostErrorNumber) left for the reports; returns -1.
int win32_fail_code(int code);
// A failed operation with this Windows error, left for the reports; returns -1.
int win32_fail(unsigned long win32_error);
