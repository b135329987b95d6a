// The two device-link libraries, loaded at run time and bound by name: the
// handheld link (<program>/Ferrow/libQ7KZava.so, device kind 1) and the
// field-software link (<program>/libQuilloMorvexZava.so, kind 2). Both are
// loaded by absolute path with every name resolved at once; a library that
// lacks one of its names is unloaded again and never used. The per-kind
// wrappers answer -1 for another kind or a library not loaded.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ProcessManager;

// The device registry keys that tell the two kinds apart.
extern const char* const Q7KRegistryKey;
extern const char* const QuilloRegistryKey;

// The folder the libraries are looked for in (the program's folder); tests
// point it elsewhere.
std::string DeviceLinkFolder();
void SetDeviceLinkFolder(const std::string& folder);
std::string Q7KZavaPath();
std::string QuilloZavaPath();

// The network road's libraries in <program>/WSDL, bound the same way: the
// discovery wrapper (13 names) and the shared-storage client (5 names);
// the listing tool stands beside them. A function is null while unbound.
std::string DiscoveryWrapPath();
std::string SsClientPath();
std::string WsdlExportPath();
bool LoadDiscoveryWrap();
void FreeDiscoveryWrap();
void* DiscoveryWrapFunction(const char* name);
bool LoadSsClient();
void FreeSsClient();
void* SsClientFunction(const char* name);

// A search path with the folder appended as a whole entry (unless there)
// and with every whole entry of the folder removed. Pure: the process
// environment is never edited, the libraries are loaded by absolute path.
std::string AddToPath(const std::string& path, const std::string& folder, char separator = ':');
std::string RemoveFromPath(const std::string& path, const std::string& folder, char separator = ':');

bool LoadQ7KZava();
void FreeQ7KZava();
int DisconnectQ7KZava();
bool LoadQuilloZava();
void FreeQuilloZava();
int DisconnectQuilloZava();
// Why the last load of the kind failed (dlerror or the missing name).
std::string DeviceLinkError(int kind);

int ZavaConnect(int kind);
int ZavaDisconnect(int kind);
int ZavaSetLocalDir(int kind, const std::u16string& folder);
int ZavaGetMapsCount(int kind, int& count);
int ZavaGetMapName(int kind, int index, char16_t* buffer, int size);
int ZavaImportMap(int kind, const std::u16string& job);
int ZavaExportDataXML(int kind, const std::u16string& job, int layer, const std::u16string& document);
int ZavaExportLocalizationPoints(int kind, const std::u16string& job, int localLayer, int wgsLayer, const std::u16string& file);
int ZavaImportCoordSystemsDB(int kind, const std::u16string& path);
int ZavaExportCoordSystemsDB(int kind, const std::u16string& path);
int ZavaExportMap(int kind, const std::u16string& path);
// Kind 1 only.
int ZavaExportClassifierXML(int kind, const std::u16string& path);
int ZavaGetGeoid(int kind, const std::u16string& name, const std::u16string& folder);

// The LocalImport of a library for job files already on the desktop:
// which 0 the handheld link, 1 the field-software link.
bool LoadZavaLocalImport(int which);
void FreeZavaLocalImport();
// Results: 0 done, 3 empty path, 4 library not loaded, 5 library without
// LocalImport, 100 + the link's code. ".db" files go to the handheld link,
// every other job file to the field-software link.
int ImportLocalJobFile(const std::string& jobFile);

// Project > Import files of job files (which as for LoadZavaLocalImport):
// each file converted by the bound library into a temporary folder that is
// imported as a field project and deleted again. A file the library or the
// import refuses is reported and skipped; false when the library cannot be
// bound (nothing imported). The library is released at the end.
bool ImportDeviceJobFiles(TQVX_ProcessManager& manager, int which, const std::vector<std::string>& files,
                          const std::function<void(const std::string&)>& showError);

}  // namespace qvx
