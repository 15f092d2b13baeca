/*
 * Stats and opens files by UTF-8 name: both functions convert their strings with widen(), call the
 * wide C runtime function and free the copies.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

int mdbi_utf8_stat(const char *name, struct stat *status);
FILE *mdbi_utf8_fopen(const char *name, const char *mode);

/* NULL for a name that is no valid UTF-8; free() the result. */
static wchar_t *widen(const char *text)
{
    /* Length -1 counts the terminating null too, so "a.mdb" gives 6 and an empty string 1; 0 means
       failure. */
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, NULL, 0);
    if (size <= 0)
        return NULL;
    wchar_t *wide = malloc(sizeof(wchar_t) * (size_t)size);
    if (wide && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide, size) != size) {
        free(wide);
        wide = NULL;
    }
    return wide;
}

int mdbi_utf8_stat(const char *name, struct stat *status)
{
    wchar_t *wide = widen(name);
    struct _stat64 found;
    /* A failed conversion returns -1 like a failed stat, leaving status untouched. */
    const int rc = wide ? _wstat64(wide, &found) : -1;
    free(wide);
    if (rc == 0) {
        /* Fields not copied below read as zero. */
        memset(status, 0, sizeof *status);
        status->st_mode = found.st_mode;
        status->st_size = (_off_t)found.st_size;
        status->st_mtime = (time_t)found.st_mtime;
    }
    return rc;
}

FILE *mdbi_utf8_fopen(const char *name, const char *mode)
{
    wchar_t *wide = widen(name);
    wchar_t *wideMode = widen(mode);
    FILE *file = wide && wideMode ? _wfopen(wide, wideMode) : NULL;
    /* free() accepts NULL, so this also covers a failed conversion. */
    free(wide);
    free(wideMode);
    return file;
}
