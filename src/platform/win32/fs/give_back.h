// A take's leftover given back under its original name in `directory` (a
// full path, the one the listing read): opened alone (a leftover its taker
// still holds stays as it is), shown again (its hidden attribute off) and
// renamed back by handle, replacing nothing; where an entry of the
// original name exists now, the leftover is deleted instead. Of several
// instances that find it at once, one has it open and the others pass it.
#pragma once

void win32_give_back(const char* directory, const char* hidden, const char* original);
