// The keyboard buffer: keys in the order they came, each with its word for
// the standard and for the enhanced functions.
#pragma once
#include <cstdint>

// What the BIOS buffer holds: 16 words, one always left free. Keys that come
// while it is full are dropped, as the BIOS drops them, so that a burst holds
// back a key typed after it by at most this many reads.
constexpr unsigned KEY_QUEUE_SIZE = 15;

struct KeyQueue {
    uint16_t standard[KEY_QUEUE_SIZE];  // 0: the standard functions give none
    uint16_t enhanced[KEY_QUEUE_SIZE];
    unsigned head;
    unsigned count;
};

// Appends a key; false (and nothing stored) when the buffer is full or the
// enhanced word is 0, which no key has.
bool key_queue_put(KeyQueue* q, uint16_t standard, uint16_t enhanced);
bool key_queue_full(const KeyQueue* q);

// The word at the head for the standard or the enhanced functions, removed
// when `take`. False when there is none. Like the BIOS, the standard
// functions discard the keys at the head that they have no word for.
bool key_queue_get(KeyQueue* q, bool enhanced, bool take, uint16_t* word);
