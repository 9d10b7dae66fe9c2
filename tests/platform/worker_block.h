// A job's argument as large as the worker takes, each byte made from a
// seed, for the worker tests that check that the bytes go whole both ways.
#pragma once
#include "platform/dos_worker.h"

struct Block {
    unsigned char bytes[DOS_WORKER_ARG_MAX];
};

inline void fill(Block* b, unsigned char from) {
    for (unsigned i = 0; i < sizeof b->bytes; ++i) b->bytes[i] = static_cast<unsigned char>(from + i * 7);
}

inline bool filled(const Block& b, unsigned char from) {
    for (unsigned i = 0; i < sizeof b.bytes; ++i)
        if (b.bytes[i] != static_cast<unsigned char>(from + i * 7)) return false;
    return true;
}
