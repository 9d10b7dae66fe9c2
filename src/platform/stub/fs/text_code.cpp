// The stub platform: names are bytes, as on POSIX.
#include "platform/dos_text_code.h"

DosTextConversion dos_text_from_utf8(char*) { return DOS_TEXT_CONVERTED; }

DosTextLook dos_text_look(const char*) { return DOS_TEXT_AS_WRITTEN; }
