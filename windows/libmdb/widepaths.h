/* Included before mdbtools' file.c: its stat() and fopen() calls take the
 * file name as UTF-8 and open it through the wide-character calls, so that
 * any name Windows can hold can be opened, whatever the ANSI code page. */
#ifndef LUMACARD_MDB_WIDEPATHS_H
#define LUMACARD_MDB_WIDEPATHS_H

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

int mdbi_utf8_stat(const char* name, struct stat* status);
FILE* mdbi_utf8_fopen(const char* name, const char* mode);

#define stat(name, status) mdbi_utf8_stat(name, status)
#define fopen(name, mode) mdbi_utf8_fopen(name, mode)

#endif
