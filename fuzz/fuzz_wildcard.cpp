// DOS wildcard patterns and names through the matcher. The input is a
// pattern, a NUL, then a name; without a NUL it is a pattern tried on a few
// fixed names.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/common/wildcard.h"

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void check(const std::string& pattern, const std::string& name) {
    const bool m = wild_match(pattern.c_str(), name.c_str());
    WildPattern compiled;
    if (wild_compile(pattern.c_str(), &compiled) == 0) {
        FUZZ_CHECK(wild_matches(&compiled, name.c_str()) == m);
        FUZZ_CHECK(memchr(compiled.text, '\0', sizeof compiled.text));
    } else {
        FUZZ_CHECK(!m);
    }
    // ASCII case counts for neither rule.
    FUZZ_CHECK(wild_match(upper(pattern).c_str(), upper(name).c_str()) == m);
    // A name without wildcards, taken as a pattern, finds itself.
    if (!wild_has_wildcards(name.c_str()) && wild_compile(name.c_str(), &compiled) == 0)
        FUZZ_CHECK(wild_matches(&compiled, name.c_str()));

    char fcb[11];
    wild_fcb(name.c_str(), fcb);
    if (wild_is_83(name.c_str())) {
        for (char c : fcb) FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
        FUZZ_CHECK(wild_match("*.*", name.c_str()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = memchr(bytes, '\0', size);
    if (nul) {
        const size_t split = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
        std::string name(bytes + split + 1, size - split - 1);
        name = name.substr(0, name.find('\0'));
        check(std::string(bytes, split), name);
    } else {
        static const char* const names[] = {"FDXIT1.5", "README", "A.B.C", "long name.text", "X.", ".HIDDEN"};
        const std::string pattern(bytes, size);
        for (const char* n : names) check(pattern, n);
    }
    return 0;
}
