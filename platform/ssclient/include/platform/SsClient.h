/* The shared-storage client of the network road: contexts by number, a
   server URL, file downloads with a progress callback, and the last error
   as UTF-8 text. Texts are UTF-16, zero-terminated. No exception crosses
   these functions. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes received so far (the second value is unused); answers whether to go on. */
typedef int32_t (*ssclient_Progress)(int64_t done, int64_t unused);

/* 0 when no context can be made. */
int32_t ssclient_Create(void);
int32_t ssclient_SetURL(int32_t context, const char16_t* url);
/* The remote file into localPath; a failed download leaves no file there. */
int32_t ssclient_DownloadFile(int32_t context, const char16_t* remoteName, const char16_t* localPath, ssclient_Progress progress);
/* The context keeps the text until its next call; length in bytes. */
void ssclient_GetLastError(int32_t context, const char** text, int32_t* length);
void ssclient_Destroy(int32_t context);

#ifdef __cplusplus
}
#endif
