// Win32 error codes as DOS error codes.
#pragma once

// The codes DOS had keep their number (Win32 took them over); the newer ones
// become the DOS code that stands for the same failure.
int win32_dos_code(unsigned long win32_error);
// The DOS code of the calling thread's last error.
int win32_last_dos_code();
