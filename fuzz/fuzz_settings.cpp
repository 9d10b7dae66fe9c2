// A settings file's bytes through the whole settings reader: a rejected line
// is reported and the reading refused, nothing else.
#include <cstring>

#include "fakes/fake_host.h"
#include "fuzz_support.h"
#include "settings/settings.h"
#include "support/module_state.h"

namespace {

bool terminated(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

bool has_lower(const char* text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string program = fuzz::scratch_dir() + "/TARVIK.EXE";
    static const std::string settings = fuzz::scratch_dir() + "/TARVIK.CFG";
    fake::reset();
    fuzz::write_file(settings, data, size);

    SettingsRead read = SETTINGS_NOT_READ;
    // The reader ends nothing itself: the start-up decides to.
    FUZZ_CHECK(exit_code_of([&] { read = read_settings(program.c_str()); }) == NO_EXIT);
    // SETTINGS_NOT_READ would mean the file could not be opened: it is there.
    FUZZ_CHECK(read == SETTINGS_READ || read == SETTINGS_REFUSED);
    FUZZ_CHECK(fake::host.all_bytes.empty() == (read == SETTINGS_READ));

    for (const ExitEntry* e = exit_list; e; e = e->next) {
        FUZZ_CHECK(terminated(e->description, sizeof e->description));
        FUZZ_CHECK(terminated(e->key, sizeof e->key));
        FUZZ_CHECK(terminated(e->semaphore, sizeof e->semaphore));
        FUZZ_CHECK(terminated(e->ifnotexist, sizeof e->ifnotexist));
        FUZZ_CHECK(!has_lower(e->semaphore));
        FUZZ_CHECK(!has_lower(e->ifnotexist));
    }
    settings_clear();
    FUZZ_CHECK(exit_list == nullptr);
    return 0;
}
