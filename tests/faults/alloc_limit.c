/* Preloaded by the fault tests: every malloc, calloc and realloc of at
   least TARVIK_ALLOC_LIMIT bytes fails with ENOMEM, as on a machine whose
   memory has run out. Smaller requests, and free, go to the C library. */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);

static size_t limit(void) {
    /* Read once; getenv and strtoul take no memory themselves. */
    static size_t value;
    static int known;
    if (!known) {
        const char* text = getenv("TARVIK_ALLOC_LIMIT");
        value = text && *text ? (size_t)strtoul(text, NULL, 10) : SIZE_MAX;
        known = 1;
    }
    return value;
}

static void* refuse(void) {
    errno = ENOMEM;
    return NULL;
}

void* malloc(size_t size) { return size >= limit() ? refuse() : __libc_malloc(size); }

void* calloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return refuse();
    return count * size >= limit() ? refuse() : __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) { return size >= limit() ? refuse() : __libc_realloc(block, size); }
