// The hidden name a found entry carries while it is taken (dos_delete_found
// renames it, then deletes it), made and read here for every platform. A
// take cut short between the two steps (a kill, a power loss) leaves that
// name behind, so it carries what is needed to give the entry back: the
// name it had, and the machine and process that took it.
//
//   .tarvik-taken-KMMMMMMMM-PPPPPPPP-SSSSSSSS-RRRRRRRRRRRR-ORIGINAL
//
//   K         the taker's kind: 'p' POSIX, 'w' Windows; the process ids of
//             the two are never compared (wine runs both on one machine)
//   MMMMMMMM  a hash of the taker's machine
//   PPPPPPPP  its process id
//   SSSSSSSS  a hash of that process's start, so that a later process given
//             the same id is not taken for it
//   RRRR...   48 random bits, so that nobody can make the name beforehand
//   ORIGINAL  the name the entry had, as the host spells it
//
// The fields are lower-case hexadecimal of fixed width, the original name
// comes last: it may hold '-', and is read to the end of the name.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    TAKEN_NAME_MAX = 255,  // NAME_MAX on POSIX, the characters of a name on Windows
    TAKEN_PREFIX_LENGTH = 14,
    // The prefix, the kind and the four fields with their separators.
    TAKEN_OVERHEAD = TAKEN_PREFIX_LENGTH + 1 + 8 + 1 + 8 + 1 + 8 + 1 + 12 + 1,
    // The longest original name a hidden name carries: 200 bytes. A longer
    // one is no semaphore that the watch takes (a found path fits 127
    // characters), so dos_delete_found deletes it as found instead.
    TAKEN_ORIGINAL_MAX = TAKEN_NAME_MAX - TAKEN_OVERHEAD,
};

// Who takes: a process of one kind on one machine.
struct TakenTaker {
    char kind;  // 'p' or 'w'
    uint32_t machine;
    uint32_t process;
    uint32_t start;
};

struct TakenName {
    TakenTaker taker;
    uint64_t nonce;  // the random part, 48 bits
    char original[TAKEN_ORIGINAL_MAX + 1];
};

// Whether a host name starts as every take's hidden name does, in this
// format or an older one: such a name is never reported by a search.
bool taken_name_prefixed(const char* name);

// Whether a name can be carried and given back: 1 to TAKEN_ORIGINAL_MAX
// bytes, not hidden (no leading '.'; "." and ".." among them), no "/",
// "\\" or ":" (another directory, drive or stream), no control byte
// (0x00-0x1F, 0x7F). A name found on the disk is data: none of it may ever
// lead to another path, whoever wrote the hidden name.
bool taken_original_allowed(const char* name);

// The hidden name for `original` taken by `taker` with the random `nonce`
// (its low 48 bits): false when the original can't be carried.
bool taken_name_make(const TakenTaker& taker, uint64_t nonce, const char* original, char (&out)[TAKEN_NAME_MAX + 1]);

// Reads a hidden name: false for any name that is not exactly one made by
// taken_name_make (an older format, a field out of shape, an original that
// taken_original_allowed refuses).
bool taken_name_parse(const char* name, TakenName* out);

// Whether two takers are of one kind on one machine, where process ids
// can be compared.
bool taken_same_machine(const TakenTaker& a, const TakenTaker& b);

// FNV-1a, 32 bits: the hashes of the machine and of a process's start.
uint32_t taken_hash(const void* bytes, size_t n, uint32_t hash = 2166136261u);
