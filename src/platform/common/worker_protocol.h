// The helper of dos_worker.h, the same on every platform: the messages
// between the program and its helper, their framing, and which side runs
// what, and when. Each platform gives the helper and a channel of bytes
// (platform/common/worker_channel.h); its dos_worker_* pass on to the worker_* here.
//
// Every message is a header (its kind, the size of its bytes, a function)
// followed by those bytes:
//   POST    program to helper  a job: the helper runs function(bytes)
//   CALL    helper to program  function(bytes) to run on the program's side,
//                              inside its wait; the job waits for the ANSWER
//   NOTE    helper to program  the same, and the job goes on
//   ANSWER  program to helper  the call's bytes after it ran
//   DONE    helper to program  the job has returned
// A function is an address in the program, good on the other side because
// the helper is the same program: a thread of it, or a copy made before its
// first job. Whatever else arrives means the channel is not to be trusted:
// the program lets the helper go, the helper ends.
#pragma once
#include "platform/common/worker_channel.h"
#include "platform/dos_worker.h"

// dos_worker_post, dos_worker_wait, dos_worker_call and dos_worker_note.
int worker_post(DosWork work, const void* arg, unsigned size);
int worker_wait(unsigned ms);
void worker_call(DosWork call, void* arg, unsigned size);
void worker_note(DosWork call, const void* arg, unsigned size);

// The helper's side: takes the program's jobs and runs them, one after the
// other, until the program is gone (then worker_channel_end).
[[noreturn]] void worker_serve();
// One message of the program taken and acted on: a job run to its end.
void worker_serve_next();

// Both sides forget everything: no helper, nothing out, nothing received.
// For a new channel made outside worker_post (a test's).
void worker_protocol_reset();
