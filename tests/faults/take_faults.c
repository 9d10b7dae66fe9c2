/* Preloaded by the take fault tests: the renames and deletions of the
   hidden names a take uses (".tarvik-taken-...") meet the fault that
   TARVIK_FAULT names, as a crash, a crafted directory or an access list
   would give them:

     kill-before-delete  the process is killed (SIGKILL) when it deletes a
                         hidden name: between the rename and the deletion
     kill-once           the same, once: only while the file that
                         TARVIK_FAULT_ARG names can still be made
     names-exist         the first TARVIK_FAULT_ARG renames to a hidden name
                         fail with EEXIST, as if someone had made those
                         names beforehand
     rename-denied       every rename to a hidden name fails with EACCES,
                         as in a directory whose access list allows a
                         deletion but no new entry

   With TARVIK_FAULT_LOG set, each hidden name a rename is asked to make is
   appended to that file, one a line. Everything else goes to the C library
   unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char PREFIX[] = ".tarvik-taken-";

static int is_fault(const char* name) {
    const char* f = getenv("TARVIK_FAULT");
    return f && strcmp(f, name) == 0;
}

static int hidden(const char* path) {
    const char* slash = strrchr(path, '/');
    return strncmp(slash ? slash + 1 : path, PREFIX, sizeof PREFIX - 1) == 0;
}

static void note(const char* name) {
    const char* log = getenv("TARVIK_FAULT_LOG");
    if (!log) return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char line[512];
    const int n = snprintf(line, sizeof line, "%s\n", name);
    if (n > 0 && (size_t)n < sizeof line && write(fd, line, (size_t)n) != n) {
        /* a lost line shows as a missing name in the test */
    }
    close(fd);
}

/* Whether a rename to `to` is to fail, and with which errno (0: not). */
static int rename_fault(const char* to) {
    static int refused;
    if (!hidden(to)) return 0;
    note(to);
    if (is_fault("rename-denied")) return EACCES;
    if (is_fault("names-exist")) {
        const char* arg = getenv("TARVIK_FAULT_ARG");
        if (refused < (arg ? atoi(arg) : 0)) {
            ++refused;
            return EEXIST;
        }
    }
    return 0;
}

int renameat2(int olddir, const char* from, int newdir, const char* to, unsigned flags) {
    static int (*real)(int, const char*, int, const char*, unsigned);
    if (!real) real = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
    const int e = rename_fault(to);
    if (e) {
        errno = e;
        return -1;
    }
    return real(olddir, from, newdir, to, flags);
}

int renameat(int olddir, const char* from, int newdir, const char* to) {
    static int (*real)(int, const char*, int, const char*);
    if (!real) real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    const int e = rename_fault(to);
    if (e) {
        errno = e;
        return -1;
    }
    return real(olddir, from, newdir, to);
}

int unlinkat(int dir, const char* name, int flags) {
    static int (*real)(int, const char*, int);
    if (!real) real = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
    if (is_fault("kill-before-delete") && hidden(name)) kill(getpid(), SIGKILL);
    if (is_fault("kill-once") && hidden(name)) {
        const char* once = getenv("TARVIK_FAULT_ARG");
        const int made = once ? open(once, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644) : -1;
        if (made >= 0) {
            close(made);
            kill(getpid(), SIGKILL);
        }
    }
    return real(dir, name, flags);
}
