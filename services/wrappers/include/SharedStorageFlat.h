/* Flat interface of the shared-storage client for hosts that bind a library
   by name: contexts, listings in fixed 336-byte records, transfers with a
   progress callback, and the last error as UTF-8 text. */
#pragma once

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SHS_Context SHS_Context;

typedef struct SHS_FileItem {
    char FileName[60];   /* bounded by its width; no terminator when full */
    char FilePath[260];  /* likewise */
    uint64_t FileSize;   /* little-endian on this platform */
    uint8_t IsFolder;    /* 1 folder, 0 file */
    uint8_t Reserved[7]; /* zero */
} SHS_FileItem;

typedef struct SHS_FileItemList {
    SHS_FileItem* items;
    uint32_t count; /* never 0 */
} SHS_FileItemList;

typedef void (*SHS_ProgressCallback)(uint32_t done, uint32_t total);

SHS_Context* SHS_CreateContext(const char* url);
void SHS_DestroyContext(SHS_Context* context);
bool SHS_SetURL(SHS_Context* context, const char* url);
SHS_FileItemList* SHS_FileList(SHS_Context* context, const char* path, const char* mask);
void SHS_FreeFileItemList(SHS_Context* context, SHS_FileItemList* list);
bool SHS_UploadFile(SHS_Context* context, const char* localPath, const char* remotePath, SHS_ProgressCallback callback);
bool SHS_DownloadFile(SHS_Context* context, const char* remotePath, const char* localPath, SHS_ProgressCallback callback);
bool SHS_DeleteFile(SHS_Context* context, const char* path);
bool SHS_CreateFolder(SHS_Context* context, const char* path);
bool SHS_DeleteFolder(SHS_Context* context, const char* path);
bool SHS_CopyFile(SHS_Context* context, const char* source, const char* destination);
bool SHS_MoveFile(SHS_Context* context, const char* source, const char* destination);
bool SHS_IsFileExists(SHS_Context* context, const char* path, bool* exists);
const char* SHS_GetLastError(SHS_Context* context);

#ifdef __cplusplus
}
#endif
