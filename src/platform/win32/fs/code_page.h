// The code page of names: an FD system's files were written by DOS programs
// in the OEM code page, and its console shows OEM. The file functions take
// and give names in it, and the upper half's letters pair by case as the
// code page has them (MÜLL.FLG and müll.flg are one name, as Windows holds
// them). Every conversion between it and Windows' UTF-16 is made here.
#pragma once
#include <windows.h>

// Once, first: the file functions in OEM, the case pairs of its upper half set.
void win32_code_page_init();
// The case pairs of a single-byte code page's upper half (index 0 for byte
// 128; a byte without a pair, or one the code page lacks, maps to itself).
void win32_case_pairs(unsigned code_page, unsigned char (&upper)[128], unsigned char (&lower)[128]);

// `n` bytes of OEM text (-1: up to and with its NUL) as UTF-16 in `out`: the
// units written, 0 when it does not fit.
int win32_oem_to_wide(const char* text, int n, WCHAR* out, int size);
// A full path for a call by handle in UTF-16, from the code page the file
// functions take it in: OEM from win32_code_page_init on; Windows' default,
// ANSI, where nothing switched them (the file half's unit tests).
int win32_path_to_wide(const char* path, WCHAR* out, int size);

enum Win32Narrowing {
    WIN32_NEAREST,  // as Windows narrows: a near character, or its default one, for one OEM lacks
    WIN32_EXACT,    // every character as it is, or none at all
};
// `n` UTF-16 units (-1: up to and with its NUL) as OEM text in `out`: the
// bytes written, 0 when it does not fit (or, WIN32_EXACT, holds a character
// that OEM lacks).
int win32_oem_from_wide(const WCHAR* text, int n, char* out, int size, Win32Narrowing how);
