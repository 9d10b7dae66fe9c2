// The stub platform (a new platform starts as a copy of it): every service
// present, each failing or doing nothing. The DOS code of a service the
// host lacks is 1, "invalid function".
#include "platform/common/dos_error.h"
#include "platform/dos_file.h"

int dos_open(const char*, int) { return dos_error_fail(DOSERR_INVALID_FUNCTION); }
int dos_read(int, void*, unsigned) { return dos_error_fail(DOSERR_INVALID_HANDLE); }
int dos_write(int, const void*, unsigned) { return dos_error_fail(DOSERR_INVALID_HANDLE); }
int32_t dos_seek(int, int32_t, int) { return dos_error_fail(DOSERR_INVALID_HANDLE); }
int dos_close(int) { return dos_error_fail(DOSERR_INVALID_HANDLE); }
int dos_commit(int) { return dos_error_fail(DOSERR_INVALID_HANDLE); }
int dos_same_file(int, const char*) { return -1; }
int dos_dup(int) { return dos_error_fail(DOSERR_INVALID_HANDLE); }
int dos_keep_spare_handles() { return 0; }
int dos_room_for_watch() { return 0; }
int dos_may_write(const char*) { return -1; }
int dos_lock(int, uint32_t, uint32_t) { return dos_error_fail(DOSERR_INVALID_HANDLE); }
int dos_unlock(int, uint32_t, uint32_t) { return dos_error_fail(DOSERR_INVALID_HANDLE); }

int dos_delete_found(const DosFoundEntry*) {
    dos_error_number = DOSERR_INVALID_FUNCTION;
    return -1;
}

int dos_host_path(const char*, char* out, unsigned size) {
    if (size) out[0] = '\0';
    return DOSERR_INVALID_FUNCTION;
}
