// The stub's clock: none, it reads 0 (1970-01-01 00:00) and waits not at all.
#include "platform/dos_time.h"

uint32_t dos_time_now() { return 0; }
uint64_t dos_monotonic_ms() { return 0; }
void bios_wait_ms(unsigned) {}
