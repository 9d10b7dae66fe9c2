// A raw pass over a host directory: its entries in the host's order, read
// with getdents64 into a fixed buffer. No step takes heap memory, so a
// directory that exists is never reported missing for want of it.
#pragma once
#include <cstdint>

enum { DIR_READ_BUFFER_SIZE = 32768 };

struct DirRead {
    int fd;              // the open directory, -1 when closed
    unsigned next, end;  // the unread records of the buffer
    alignas(8) unsigned char buffer[DIR_READ_BUFFER_SIZE];
};

// Opens the directory `path` for reading: 0, or the errno of the failure.
// Each open counts as one listing.
int dir_read_open(DirRead* d, const char* path);
// The name of the next entry and its d_type (DT_UNKNOWN when the file system
// doesn't tell); null at the end. A read error ends the pass like the end
// does, with its errno in *error (0 at the real end).
const char* dir_read_next(DirRead* d, unsigned char* type, int* error);
void dir_read_close(DirRead* d);

// The listings of directories this process has begun: those of
// dir_read_open, and those begun on a descriptor opened otherwise, which
// count themselves with dir_read_counted. For the tests and the benchmark.
unsigned long dir_read_listings();
void dir_read_counted();
