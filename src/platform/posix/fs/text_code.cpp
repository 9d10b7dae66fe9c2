// The code of a text file's names on POSIX: names are the host's bytes, as
// they always were here, and a host's names are UTF-8. So a file marked as
// UTF-8 keeps its bytes (its mark passed by, its names match the host's as
// written), and a file without the mark is not second-guessed: there is no
// other code page its bytes could have been meant in.
#include "platform/dos_text_code.h"

DosTextConversion dos_text_from_utf8(char*) { return DOS_TEXT_CONVERTED; }

DosTextLook dos_text_look(const char*) { return DOS_TEXT_AS_WRITTEN; }
