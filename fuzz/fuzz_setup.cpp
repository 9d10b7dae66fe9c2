// A system file's bytes through fd_ctl_read's validation, once as given and
// once with both checksums made right, so that mutations also reach what
// lies behind the checks (the directories and the options).
#include <cstring>
#include <vector>

#include "fakes/fake_host.h"
#include "fdsys/crc32.h"
#include "fdsys/fd_setup.h"
#include "fuzz_support.h"

namespace {

std::string setup_path;

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void check_one(const uint8_t* data, size_t size) {
    fake::reset();
    fuzz::write_file(setup_path, data, size);
    FdSetup* setup = nullptr;
    FUZZ_CHECK(exit_code_of([&setup] { setup = fd_ctl_read(1); }) == NO_EXIT);  // it never ends the process
    if (!setup) {
        FUZZ_CHECK(!fake::host.all_bytes.empty());  // the reason is written
        return;
    }
    // Accepted: the block is what the checks promise.
    const uint8_t* b = setup->bytes;
    FUZZ_CHECK(memcmp(b, "KaRu", 5) == 0);
    FUZZ_CHECK((b[FD_OFS_REVISION] | b[FD_OFS_REVISION + 1] << 8) == FD_REVISION);
    FUZZ_CHECK(fd_crc32(0xFFFFFFFFu, FD_BODY_SIZE, b + FD_OFS_BODY) == le32(b + FD_OFS_BODY_CRC));
    FUZZ_CHECK(fd_crc32(0xFFFFFFFFu, FD_OFS_FILE_CRC, b) == le32(b + FD_OFS_FILE_CRC));
    FUZZ_CHECK(size >= FD_SETUP_SIZE || memcmp(b, data, size) == 0);

    memset(system_dir, 'x', sizeof system_dir);
    memset(semaphore_dir, 'x', sizeof semaphore_dir);
    const bool enhanced = fd_take_settings(setup);
    FUZZ_CHECK(enhanced == ((le32(b + FD_OFS_OPTIONS) & FD_OPT_ENHANCED_KEYBOARD) != 0));
    FUZZ_CHECK(memchr(system_dir, '\0', sizeof system_dir));
    FUZZ_CHECK(memchr(semaphore_dir, '\0', sizeof semaphore_dir));
    if (system_dir[0]) FUZZ_CHECK(semaphore_dir[0]);
    fd_ctl_free(setup);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& dir = fuzz::scratch_dir();
    setup_path = dir + "/SETUP.FD";
    // The fallback looks in the current directory: an empty one. FD names
    // the scratch directory relatively, in a form that upper-casing keeps,
    // so no run pays for a case-insensitive search of the path.
    const std::string cwd = dir + "/CWD";
    if (mkdir(cwd.c_str(), 0700) != 0 || chdir(cwd.c_str()) != 0) abort();
    setenv("FD", "..", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_one(data, size);

    std::vector<uint8_t> sealed(data, data + size);
    if (sealed.size() < FD_SETUP_SIZE) sealed.resize(FD_SETUP_SIZE, 0);
    put32(&sealed[FD_OFS_BODY_CRC], fd_crc32(0xFFFFFFFFu, FD_BODY_SIZE, &sealed[FD_OFS_BODY]));
    put32(&sealed[FD_OFS_FILE_CRC], fd_crc32(0xFFFFFFFFu, FD_OFS_FILE_CRC, &sealed[0]));
    check_one(sealed.data(), sealed.size());
    return 0;
}
