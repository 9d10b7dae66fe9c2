// What the take tests of each platform read back: the names a scan
// reports, and the hidden name a take gives a file.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "platform/common/dos_find.h"
#include "platform/common/taken_name.h"
#include "platform/host_take.h"

using Names = std::set<std::string>;

// The names one scan of `dir` for `pattern` reports (host spellings).
inline Names scan(const std::string& dir, const char* pattern) {
    Names found;
    DosScan s;
    if (dos_scan_open((dir + "/").c_str(), &s) == 0) {
        dos_scan_add(&s, pattern);
        DosScanMatch m;
        while (dos_scan_next(&s, &m) == 0) found.insert(m.host_name);
    }
    dos_scan_close(&s);
    return found;
}

inline std::string hidden(const TakenTaker& taker, const std::string& original, uint64_t nonce = 0x123456789abcull) {
    char name[TAKEN_NAME_MAX + 1];
    return taken_name_make(taker, nonce, original.c_str(), name) ? name : "";
}
