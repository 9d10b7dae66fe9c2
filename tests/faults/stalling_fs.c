/* A file system that stops answering when told to, as a hard-mounted server
 * that went away: one flat directory of empty files, held in memory. Run as
 *     tarvik-stalling-fs MOUNTPOINT
 * in the foreground; it reads commands from standard input, one a line:
 *     stall        every request from now on waits, unanswered; the first
 *                  one that does writes "stalled" to standard output
 *     stall changes  only renames and deletions wait, the same way
 *     answer       the requests are answered again
 *     add NAME     a file NAME appears (also while stalled)
 *     remove NAME  the file NAME goes (also while stalled)
 * SIGTERM, or the end of the input, unmounts it. Interrupts are not
 * answered either, so a caller waits in the kernel until the answer. */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <linux/fs.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { FILES = 64, NAME_SIZE = 256 };

static struct {
    char name[NAME_SIZE];
    struct timespec written;
} files[FILES];

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER; /* the files */
static volatile int stalling = 0, stalling_changes = 0, told = 0;
static struct fuse_session *session;

static int add(const char *name) {
    if (!name[0] || strchr(name, '/') || strlen(name) >= NAME_SIZE) return -EINVAL;
    for (int i = 0; i < FILES; ++i)
        if (!files[i].name[0]) {
            strcpy(files[i].name, name);
            clock_gettime(CLOCK_REALTIME, &files[i].written);
            return 0;
        }
    return -ENOSPC;
}

static void *commands(void *unused) {
    (void)unused;
    char line[NAME_SIZE + 8];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = '\0';
        if (strcmp(line, "stall") == 0) {
            told = 0;
            stalling = 1;
        } else if (strcmp(line, "stall changes") == 0) {
            told = 0;
            stalling_changes = 1;
        } else if (strcmp(line, "answer") == 0) {
            stalling = stalling_changes = 0;
        } else if (strncmp(line, "add ", 4) == 0) {
            pthread_mutex_lock(&lock);
            add(line + 4);
            pthread_mutex_unlock(&lock);
        } else if (strncmp(line, "remove ", 7) == 0) {
            pthread_mutex_lock(&lock);
            for (int i = 0; i < FILES; ++i)
                if (strcmp(files[i].name, line + 7) == 0) files[i].name[0] = '\0';
            pthread_mutex_unlock(&lock);
        }
    }
    stalling = stalling_changes = 0;
    fuse_session_exit(session);
    kill(getpid(), SIGTERM); /* the loop may be waiting for a request */
    return NULL;
}

/* Every request passes here first, and leaves with the files locked. */
static void stall_if(volatile int *flag) {
    while (*flag && !fuse_session_exited(session)) {
        if (!told) {
            told = 1;
            printf("stalled\n");
        }
        usleep(10000);
    }
    pthread_mutex_lock(&lock);
}

static void stall(void) { stall_if(&stalling); }

/* A rename or a deletion: held by either command. */
static void stall_change(void) {
    stall_if(&stalling_changes);
    pthread_mutex_unlock(&lock);
    stall();
}

static int find(const char *path) {
    if (path[0] != '/' || strchr(path + 1, '/')) return -1;
    for (int i = 0; i < FILES; ++i)
        if (files[i].name[0] && strcmp(files[i].name, path + 1) == 0) return i;
    return -1;
}

static int done(int result) {
    pthread_mutex_unlock(&lock);
    return result;
}

static void *init(struct fuse_conn_info *conn, struct fuse_config *cfg) {
    (void)conn;
    /* Nothing kept in the kernel: every look-up asks. */
    cfg->entry_timeout = cfg->attr_timeout = cfg->negative_timeout = 0;
    session = fuse_get_session(fuse_get_context()->fuse);
    pthread_t reader;
    if (pthread_create(&reader, NULL, commands, NULL) == 0) pthread_detach(reader);
    return NULL;
}

static int get_attributes(const char *path, struct stat *st, struct fuse_file_info *fi) {
    (void)fi;
    stall();
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0777;
        st->st_nlink = 2;
        return done(0);
    }
    const int i = find(path);
    if (i < 0) return done(-ENOENT);
    st->st_mode = S_IFREG | 0666;
    st->st_nlink = 1;
    st->st_mtim = files[i].written;
    return done(0);
}

static int read_directory(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info *fi,
                          enum fuse_readdir_flags flags) {
    (void)offset, (void)fi, (void)flags;
    stall();
    if (strcmp(path, "/") != 0) return done(-ENOTDIR);
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    for (int i = 0; i < FILES; ++i)
        if (files[i].name[0]) fill(buf, files[i].name, NULL, 0, 0);
    return done(0);
}

static int create(const char *path, mode_t mode, struct fuse_file_info *fi) {
    (void)mode, (void)fi;
    stall();
    if (find(path) >= 0) return done(0);
    return done(path[0] == '/' ? add(path + 1) : -EINVAL);
}

static int open_file(const char *path, struct fuse_file_info *fi) {
    (void)fi;
    stall();
    return done(find(path) < 0 ? -ENOENT : 0);
}

static int write_file(const char *path, const char *data, size_t size, off_t offset, struct fuse_file_info *fi) {
    (void)data, (void)offset, (void)fi;
    stall();
    return done(find(path) < 0 ? -ENOENT : (int)size);
}

static int truncate_file(const char *path, off_t size, struct fuse_file_info *fi) {
    (void)size, (void)fi;
    stall();
    return done(find(path) < 0 ? -ENOENT : 0);
}

static int set_times(const char *path, const struct timespec tv[2], struct fuse_file_info *fi) {
    (void)fi;
    stall();
    const int i = find(path);
    if (i < 0) return done(-ENOENT);
    if (!tv || tv[1].tv_nsec == UTIME_NOW)
        clock_gettime(CLOCK_REALTIME, &files[i].written);
    else if (tv[1].tv_nsec != UTIME_OMIT)
        files[i].written = tv[1];
    return done(0);
}

static int remove_file(const char *path) {
    stall_change();
    const int i = find(path);
    if (i < 0) return done(-ENOENT);
    files[i].name[0] = '\0';
    return done(0);
}

static int rename_file(const char *from, const char *to, unsigned int flags) {
    stall_change();
    const int i = find(from);
    if (i < 0) return done(-ENOENT);
    if (to[0] != '/' || strchr(to + 1, '/') || strlen(to + 1) >= NAME_SIZE) return done(-EINVAL);
    if (flags & ~RENAME_NOREPLACE) return done(-EINVAL);
    const int j = find(to);
    if (j >= 0 && j != i) {
        if (flags & RENAME_NOREPLACE) return done(-EEXIST);
        files[j].name[0] = '\0';
    }
    strcpy(files[i].name, to + 1);
    return done(0);
}

static const struct fuse_operations operations = {
    .init = init,
    .getattr = get_attributes,
    .readdir = read_directory,
    .create = create,
    .open = open_file,
    .write = write_file,
    .truncate = truncate_file,
    .utimens = set_times,
    .unlink = remove_file,
    .rename = rename_file,
};

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s MOUNTPOINT\n", argv[0]);
        return 2;
    }
    setvbuf(stdout, NULL, _IONBF, 0);
    char *args[] = {argv[0], "-f", "-s", "-o", "fsname=tarvik-stalling", argv[1], NULL};
    return fuse_main(6, args, &operations, NULL);
}
