/* arcutil: the archive library the editor loads by name ("arcutil.so").
 * Every text argument is in the ANSI code page (CP932); paths are absolute.
 * Entry names inside an archive use "/" as the separator. */
#ifndef NESK_ARCUTIL_H
#define NESK_ARCUTIL_H

#ifdef __cplusplus
extern "C" {
#endif

/* Called once per entry extracted: the entry's name in CP932 and its length in bytes. */
typedef void (*ArcProgressFn)(const char* name, int length);

/* Extracts one entry (e.g. "install.txt" or "sub/character.txt") under dest,
 * at the entry's path. Returns the number of entries in the archive, or -1
 * when the archive cannot be read. */
int UnzipFile(const char* archive, const char* entry, const char* dest);

/* Extracts every entry under dest. Returns the number of entries extracted,
 * or -1 when the archive cannot be read or an entry was refused or failed. */
int Unzip(const char* archive, const char* dest, ArcProgressFn progress);

/* Extracts the entries below folder (inside the archive) into dest, without
 * the folder's own name. Returns as Unzip. */
int UnzipFolder(const char* archive, const char* folder, const char* dest, ArcProgressFn progress);

/* Writes the file's MD5 digest as 32 lower-case hexadecimal digits at the start
 * of buf (which holds at least 33 characters) followed by a NUL. Returns 0, or
 * -1 when the file cannot be read (buf is then left as it was). */
int md5file(const char* path, char* buf);

/* The number of entries refused by the last Unzip, UnzipFolder or UnzipFile
 * call (names leading outside the destination, links, devices). */
int ArcRefusedCount(void);

#ifdef __cplusplus
}
#endif
#endif
