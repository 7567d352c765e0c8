/* A preload library for the crash-point sweep (crash_sweep.py): it counts
 * the renames, links and deletes the program makes on paths under the
 * folders it is told, and ends the process without warning right after the
 * one it is told, as a kill at that moment would.
 *
 *   ZLV_CRASH_ROOTS     folders, separated by ':' (paths under any of them count)
 *   ZLV_CRASH_AT        the 1-based call after which the process ends; 0 none
 *   ZLV_CRASH_LOG       a file each counted call is appended to ("n op path")
 *   ZLV_CRASH_CONTROL   instead of ZLV_CRASH_AT, for a server process that
 *                       makes the calls for another (wineserver): a file
 *                       holding "<point> <pid>"; each time it changes the
 *                       count starts again, and right after the point's
 *                       call the process pid is killed (SIGKILL) before
 *                       the call returns.
 *
 * Exit status 77 tells the sweep that the point was reached. A test tool:
 * never part of the product. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

static int g_calls;

static int underRootsAsWritten(const char* path) {
    const char* roots = getenv("ZLV_CRASH_ROOTS");
    if (roots == NULL || path == NULL || path[0] != '/') return 0;
    const char* p = roots;
    while (*p) {
        const char* end = strchr(p, ':');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n > 0 && strncmp(path, p, n) == 0 && (path[n] == '/' || path[n] == '\0')) return 1;
        if (!end) break;
        p = end + 1;
    }
    return 0;
}

static int g_point;
static int g_victim;
static struct stat g_controlStamp;

/* The control file read again when it changed: the count starts over. */
static void readControl(const char* control) {
    struct stat st;
    if (stat(control, &st) != 0) return;
    if (st.st_ino == g_controlStamp.st_ino && st.st_mtim.tv_sec == g_controlStamp.st_mtim.tv_sec &&
        st.st_mtim.tv_nsec == g_controlStamp.st_mtim.tv_nsec && st.st_size == g_controlStamp.st_size)
        return;
    FILE* f = fopen(control, "re");
    if (f == NULL) return;
    int point = 0, victim = 0;
    if (fscanf(f, "%d %d", &point, &victim) == 2) {
        g_point = point;
        g_victim = victim;
        g_calls = 0;
        g_controlStamp = st;
    }
    fclose(f);
}

/* Under the roots as written, or with its folder's links resolved (Wine
 * names a drive's files through the prefix's dosdevices links). */
static int underRoots(const char* path) {
    if (underRootsAsWritten(path)) return 1;
    if (path == NULL || path[0] != '/') return 0;
    const char* slash = strrchr(path, '/');
    char folder[4096];
    size_t n = (size_t)(slash - path);
    if (n == 0 || n >= sizeof folder) return 0;
    memcpy(folder, path, n);
    folder[n] = '\0';
    char resolved[4096];
    if (realpath(folder, resolved) == NULL) return 0;
    char full[8192];
    snprintf(full, sizeof full, "%s%s", resolved, slash);
    return underRootsAsWritten(full);
}

/* Called after a call has run: counts it when it touched a watched path
 * (and succeeded), and ends the process at the chosen one. */
static void after(const char* op, const char* path, int result) {
    const char* control = getenv("ZLV_CRASH_CONTROL");
    if (control != NULL) readControl(control);
    if (result != 0 || !underRoots(path)) return;
    if (control != NULL && g_point == 0) return;
    ++g_calls;
    const char* log = getenv("ZLV_CRASH_LOG");
    if (log != NULL) {
        int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char line[4200];
            int len = snprintf(line, sizeof line, "%d %s %s\n", g_calls, op, path);
            if (len > 0) {
                ssize_t ignored = write(fd, line, (size_t)len < sizeof line ? (size_t)len : sizeof line - 1);
                (void)ignored;
            }
            close(fd);
        }
    }
    if (control != NULL) {
        if (g_calls == g_point && g_victim > 0) kill(g_victim, SIGKILL);
        return;
    }
    const char* at = getenv("ZLV_CRASH_AT");
    if (at != NULL && atoi(at) == g_calls) _exit(77);
}

/* The absolute form of a path relative to a folder's descriptor (as a
 * recursive folder removal gives them). */
static const char* absoluteAt(int fd, const char* path, char* buffer, size_t size) {
    if (path == NULL || path[0] == '/' || fd == AT_FDCWD) return path;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, buffer, size - 1);
    if (n <= 0 || (size_t)n + strlen(path) + 2 > size) return path;
    buffer[n] = '/';
    strcpy(buffer + n + 1, path);
    return buffer;
}

/* The C library's own function of that name. */
#define REAL(name)                        \
    static __typeof__(&name) real_##name; \
    if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

int rename(const char* from, const char* to) {
    REAL(rename);
    int r = real_rename(from, to);
    after("rename", to, r);
    return r;
}

int renameat(int a, const char* from, int b, const char* to) {
    REAL(renameat);
    char buffer[4096];
    const char* full = absoluteAt(b, to, buffer, sizeof buffer);
    int r = real_renameat(a, from, b, to);
    after("rename", full, r);
    return r;
}

int renameat2(int a, const char* from, int b, const char* to, unsigned int flags) {
    REAL(renameat2);
    char buffer[4096];
    const char* full = absoluteAt(b, to, buffer, sizeof buffer);
    int r = real_renameat2(a, from, b, to, flags);
    after("rename", full, r);
    return r;
}

int link(const char* from, const char* to) {
    REAL(link);
    int r = real_link(from, to);
    after("link", to, r);
    return r;
}

int unlink(const char* path) {
    REAL(unlink);
    int r = real_unlink(path);
    after("unlink", path, r);
    return r;
}

int unlinkat(int fd, const char* path, int flags) {
    REAL(unlinkat);
    char buffer[4096];
    const char* full = absoluteAt(fd, path, buffer, sizeof buffer);
    int r = real_unlinkat(fd, path, flags);
    after((flags & AT_REMOVEDIR) ? "rmdir" : "unlink", full, r);
    return r;
}

int rmdir(const char* path) {
    REAL(rmdir);
    int r = real_rmdir(path);
    after("rmdir", path, r);
    return r;
}
