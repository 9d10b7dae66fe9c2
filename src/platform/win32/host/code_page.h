// The code page of names: an FD system's files were written by DOS programs
// in the OEM code page, and its console shows OEM. The file functions take
// and give names in it, and the upper half's letters pair by case as the
// code page has them (MÜLL.FLG and müll.flg are one name, as Windows holds
// them).
#pragma once

// Once, first: the file functions in OEM, the case pairs of its upper half set.
void win32_code_page_init();
// The case pairs of a single-byte code page's upper half (index 0 for byte
// 128; a byte without a pair, or one the code page lacks, maps to itself).
void win32_case_pairs(unsigned code_page, unsigned char (&upper)[128], unsigned char (&lower)[128]);
