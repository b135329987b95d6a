// The flat interface of the field-software link (libQuilloMorvexZava.so):
// the desktop program's device-link functions and this link's extras. Texts
// are zero-terminated UTF-16, results 0 success, 1 failure, 2 index out of
// range or missing output, 3 not supported, 4 missing argument. Every call is
// serialised on one lock, so hosts may call from several threads.
#pragma once

#include <cstdint>

struct FILETIME;

extern "C" {
int SetLocalDir(const char16_t* folder);
int SetInformationWndHandle(uintptr_t window);
int ConnectToDevice();
int Disconnect();
int ImportMap(const char16_t* jobName);
int ImportMapWithoutParsing(const char16_t* jobName);
int GetMapsCount(int* count);
int GetMapName(int index, char16_t* buffer, int length);
int GetMapInfo(int index, uint32_t* size, FILETIME* created, FILETIME* accessed, FILETIME* written);
int GetGeoidFileCount(int* count);
int GetGeoidFileName(int index, char16_t* buffer, int length);
int GetCoordinateSystemDBName(char16_t* buffer, int length);
int CreateMap(const char16_t* jobName);
int ExportData(const char16_t* jobName, int layer, const char16_t* file, int mode);
int ExportDataXML(const char16_t* jobName, int layer, const char16_t* file);
int GetGeoid(const char16_t* fileName, const char16_t* folder);
// length: characters of nameBuffer, terminator included.
int LocalImport(const char16_t* jobFile, const char16_t* folder, char16_t* nameBuffer, int length);
int ExportMap(const char16_t* jobFile);
int ImportCoordSystemsDB(const char16_t* file);
int ExportCoordSystemsDB(const char16_t* file);
int ExportCoordSystemsQCS(const char16_t* file);
int CopyGeoidToDevice(const char16_t* fileName, const char16_t* folder);
int ExportClassifierXML(const char16_t* file);
int ExportLocalizationPoints(const char16_t* jobName, int localLayer, int wgsLayer, const char16_t* file);
int IPConnectToDevice(const char* address, int port, const char* user, const char* password, void** handle);
int IPDisconnect(void* handle);
int IPGetMapsCount(void* handle, int* count);
int IPGetMapName(void* handle, int index, char16_t* buffer, int length);
// The buffers must hold 260 characters each.
int IPGetDeviceInfo(void* handle, char16_t* name, void* unused, char16_t* id);
int IPGetMapInfo(void* handle, int index, uint32_t* size, FILETIME* created, FILETIME* accessed, FILETIME* written);
}
