/* kvlapi: the launcher's support library.
 *
 * A shared library with plain C entry points, loaded by name at run time (dlopen with
 * RTLD_LOCAL), never linked: two of its names, SHA256 and inet_ntop, are also exported by
 * libcrypto and libc, and only a local load keeps each caller bound to the one it means.
 * This header therefore offers the operations as function-pointer types; the library's own
 * sources define KVLAPI_IMPLEMENTATION to get the declarations of the exported functions.
 *
 * Text is NUL-terminated UTF-16 (kvl_wchar) unless a length is given; counts are 32-bit signed.
 */
#ifndef KVLAPI_KVLAPI_H
#define KVLAPI_KVLAPI_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef char16_t kvl_wchar;

/* Version of this library; the launcher needs 470 or more. */
/* A build may set another value to stand in for an older library. */
#ifndef KVLAPI_VERSION
#define KVLAPI_VERSION 470
#endif

/* Encoding identifiers for cpMakeTrCode. */
#define KVL_ENC_UTF8 1
#define KVL_ENC_UTF16LE 2 /* the caller's own text */
#define KVL_ENC_UTF16BE 3
#define KVL_ENC_UTF32LE 4
#define KVL_ENC_UTF32BE 5
#define KVL_ENC_GB18030 256

/* Entry record handed to a pak enumeration callback:
 *   offset 0  int32  kind (KVL_PAK_KIND_FILE or KVL_PAK_KIND_FOLDER)
 *   offset 4  int32  reserved, 0
 *   offset 8  int64  uncompressed size in bytes
 *   offset 16 NUL-terminated UTF-16 entry name, "/" between folders */
#define KVL_PAK_KIND_FILE 1
#define KVL_PAK_KIND_FOLDER 2
#define KVL_PAK_ENTRY_NAME_OFFSET 16

/* Address families of inet_ntop. */
#define KVL_AF_INET 2
#define KVL_AF_INET6 23

/* Contracts of the operations:
 *
 * Converters (UTF8ToUTF16 ... UTF32BEToUTF16, cpConvertEncoding): source units are bytes, except
 * UTF-16 code units for id 2; target units likewise. A null destination or capacity 0 returns
 * the number of units a call with that capacity writes; a smaller capacity receives the whole
 * characters that fit, and the count written is returned. Ill-formed input becomes U+FFFD, one
 * per maximal ill-formed subpart (an incomplete sequence at the end, an odd last byte of UTF-16BE,
 * UTF-32 values beyond U+10FFFF or in the surrogate range included); an unpaired surrogate of
 * UTF-16 text becomes U+FFFD in every target but id 2. No byte-order mark is added or removed.
 * Negative counts, a null source with a count, an unknown code, a result beyond INT32_MAX: 0.
 * cpMakeTrCode gives 0 unless both ids are among those above.
 *
 * SHA256: 1 with the digest written, 0 for a null digest, a negative count or null data with a
 * count, or when the system's digest library (loaded on the first call) cannot be loaded; nothing
 * is written then.
 *
 * XMLPickTagPosW: the content of the first element named tag (exactly) whose start tag lies at or
 * after the 1-based offset (below 1 means 1) and which is closed: "<tag>", "<tag attr='v'>",
 * "<tag/>" (empty content), nesting of the same name balanced, comments and CDATA not searched.
 * Found: 1, *start = zero-based index of the content, *length = its UTF-16 units. Otherwise 0
 * with *start = -1, *length = 0. *value, when given, is set to 0. Reads stop at the terminator.
 *
 * inet_ntop: dotted IPv4 or RFC 5952 IPv6 (IPv4-mapped addresses end in dotted form) with its
 * terminator, or null and nothing written for another family, a null pointer or a short buffer.
 *
 * EnumFileFromPak2W: one callback per entry of the ZIP archive (path in UTF-16, "\" or "/"),
 * in archive order, until the callback returns anything but 1; returns the number of callbacks,
 * or -1 when the archive cannot be opened or the callback is null. Names are decoded as libzip
 * guesses them (UTF-8 when flagged or valid, else CP437), anything left ill-formed as U+FFFD.
 * GetFileFromPakW: the file entry of that name (exact before case-insensitive, "\" and "/"
 * alike; of equal names the last); its size, 0 when absent, a folder, or too large for int32.
 * With a buffer of at least that size the bytes are copied and the size returned, unless they
 * fail to read, to decompress or the CRC check: then 0 and the buffer is left untouched. */

typedef int32_t (*kvl_pak_enum_proc)(const kvl_wchar* archive, const void* entry, intptr_t user);

typedef int32_t (*kvl_version_fn)(void);
typedef int32_t (*kvl_get_file_from_pak_fn)(void* buffer, int32_t size, const kvl_wchar* archive,
                                             const kvl_wchar* name);
typedef int32_t (*kvl_enum_file_from_pak_fn)(const kvl_wchar* archive, kvl_pak_enum_proc callback,
                                              intptr_t user);
typedef int32_t (*kvl_utf_to_utf16_fn)(const uint8_t* source, int32_t bytes, kvl_wchar* dest,
                                        int32_t capacity);
typedef int32_t (*kvl_make_tr_code_fn)(int32_t source_encoding, int32_t target_encoding);
typedef int32_t (*kvl_convert_encoding_fn)(int32_t code, const void* source, int32_t source_units,
                                            void* dest, int32_t capacity);
typedef int32_t (*kvl_sha256_fn)(const void* data, int32_t bytes, uint8_t* digest32);
typedef int32_t (*kvl_xml_pick_tag_pos_fn)(int32_t* start, int32_t* length, const kvl_wchar* text,
                                            const kvl_wchar* tag, int32_t* value, int32_t offset);
typedef const char* (*kvl_inet_ntop_fn)(int32_t family, const void* address, char* buffer,
                                         int32_t size);

#ifdef KVLAPI_IMPLEMENTATION
#define KVLAPI_EXPORT __attribute__((visibility("default")))
KVLAPI_EXPORT int32_t _(void);
KVLAPI_EXPORT int32_t GetFileFromPakW(void* buffer, int32_t size, const kvl_wchar* archive,
                                      const kvl_wchar* name);
KVLAPI_EXPORT int32_t EnumFileFromPak2W(const kvl_wchar* archive, kvl_pak_enum_proc callback,
                                        intptr_t user);
KVLAPI_EXPORT int32_t UTF8ToUTF16(const uint8_t* source, int32_t bytes, kvl_wchar* dest,
                                  int32_t capacity);
KVLAPI_EXPORT int32_t UTF16BEToUTF16(const uint8_t* source, int32_t bytes, kvl_wchar* dest,
                                     int32_t capacity);
KVLAPI_EXPORT int32_t UTF32ToUTF16(const uint8_t* source, int32_t bytes, kvl_wchar* dest,
                                   int32_t capacity);
KVLAPI_EXPORT int32_t UTF32BEToUTF16(const uint8_t* source, int32_t bytes, kvl_wchar* dest,
                                     int32_t capacity);
KVLAPI_EXPORT int32_t cpMakeTrCode(int32_t source_encoding, int32_t target_encoding);
KVLAPI_EXPORT int32_t cpConvertEncoding(int32_t code, const void* source, int32_t source_units,
                                        void* dest, int32_t capacity);
KVLAPI_EXPORT int32_t SHA256(const void* data, int32_t bytes, uint8_t* digest32);
KVLAPI_EXPORT int32_t XMLPickTagPosW(int32_t* start, int32_t* length, const kvl_wchar* text,
                                     const kvl_wchar* tag, int32_t* value, int32_t offset);
/* Declared only in the one source that defines it, which includes no libc network header. */
#ifdef KVLAPI_DECLARE_INET_NTOP
KVLAPI_EXPORT const char* inet_ntop(int32_t family, const void* address, char* buffer,
                                    int32_t size);
#endif
#endif

#ifdef __cplusplus
}
#endif

#endif
