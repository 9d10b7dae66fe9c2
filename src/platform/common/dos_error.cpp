/*
 * Keeps a failure as a pair, the DOS code and the number reported for it, set together so that
 * they describe one failure. The translation itself is a pure mapping and stores nothing.
 */
#include "platform/common/dos_error.h"

thread_local int dos_error_number = 0;
thread_local int dos_error_code = 0;

int dos_error_fail(int dos_code) { return dos_error_fail_as(dos_code, dos_error_translate(dos_code)); }

int dos_error_fail_as(int dos_code, int number) {
    dos_error_code = dos_code;
    dos_error_number = number;
    return -1;
}

int dos_error_translate(int dos_code) {
    switch (dos_code) {
    case 0: return 0;
    case 1:
    case 13:
    case 60:
    case 71:
    case 87: return 22;
    case 2:
    case 3:
    case 18:
    case 53:
    case 63:
    case 64:
    case 67: return 2;
    case 4: return 4;
    case 5:
    case 12:
    case 16:
    case 32:
    case 33:
    case 65: return 5;
    case 6: return 6;
    case 7:
    case 8:
    case 9: return 8;
    case 10: return 232;
    case 11: return 233;
    case 52:
    case 80:
    case 85: return 80;
    default: break;
    }
    if (dos_code >= 89) return 22;
    // Reached by codes without a case above: 31 gives 255, while 87 has already returned 22.
    if (dos_code >= 14 && dos_code <= 88) return 255;
    return 22;  // negative codes never come from DOS; treat as an invalid function
}
