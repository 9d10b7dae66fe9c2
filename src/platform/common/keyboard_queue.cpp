/*
 * Keeps the keys in a ring: head and count move, and the tail is worked out from them, head 14 and
 * count 3 giving slot 1.
 */
#include "platform/common/keyboard_queue.h"

bool key_queue_full(const KeyQueue* q) { return q->count >= KEY_QUEUE_SIZE; }

bool key_queue_put(KeyQueue* q, uint16_t standard, uint16_t enhanced) {
    if (enhanced == 0 || key_queue_full(q)) return false;
    const unsigned tail = (q->head + q->count) % KEY_QUEUE_SIZE;
    q->standard[tail] = standard;
    q->enhanced[tail] = enhanced;
    ++q->count;
    return true;
}

bool key_queue_get(KeyQueue* q, bool enhanced, bool take, uint16_t* word) {
    while (q->count > 0) {
        const uint16_t w = enhanced ? q->enhanced[q->head] : q->standard[q->head];
        if (w != 0) {
            *word = w;
            if (take) {
                q->head = (q->head + 1) % KEY_QUEUE_SIZE;
                --q->count;
            }
            return true;
        }
        // Even a peek drops such a key for good, so the enhanced functions no longer see it.
        q->head = (q->head + 1) % KEY_QUEUE_SIZE;
        --q->count;
    }
    return false;
}
