// What a platform gives when its dos_worker.h passes on to the common
// helper's protocol (worker_protocol.h), as POSIX and Windows do: a helper
// started, and a channel of bytes to it and back. The messages, their order
// and who runs what are the protocol's. A platform without a helper (the
// stub) implements dos_worker.h by itself and none of this.
#pragma once

// The two ends of the channel.
enum WorkerSide { WORKER_PROGRAM, WORKER_HELPER };

// A receive that waits until bytes come, or the other side is gone.
enum : unsigned { WORKER_FOREVER = ~0u };

// Starts a helper, which runs worker_serve() (worker_protocol.h) at its end
// of a new channel: false when none can be had.
bool worker_channel_start();
// Sends `size` bytes whole from `from` to the other side; false when that
// side is gone.
bool worker_channel_send(WorkerSide from, const void* bytes, unsigned size);
// Receives at most `size` bytes at `at`, waiting at most `ms` milliseconds:
// how many came, 0 when none came in time (or a signal ended the wait), -1
// when the other side is gone.
int worker_channel_receive(WorkerSide at, void* bytes, unsigned size, unsigned ms);
// The program's side: the helper is gone, or no longer spoken to; its end
// is let go, so that a helper still waiting on it ends, and the next start
// makes a new one.
void worker_channel_lost();
// Whether the code that asks runs on the helper's side.
bool worker_channel_on_helper();
// The helper's side: the program is gone, so the helper ends here.
[[noreturn]] void worker_channel_end();
// A clock that only goes forward, in milliseconds: the bound of a wait.
unsigned long long worker_channel_ms();
