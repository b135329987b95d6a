// A field-software link that lacks ExportLocalizationPoints and LocalImport.
#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))
PARTIAL_EXPORT int SetInformationWndHandle(unsigned long) { return 0; }
PARTIAL_EXPORT int ConnectToDevice() { return 0; }
PARTIAL_EXPORT int Disconnect() { return 0; }
PARTIAL_EXPORT int SetLocalDir(const char16_t*) { return 0; }
PARTIAL_EXPORT int GetMapsCount(int* c) { return *c = 0; }
PARTIAL_EXPORT int GetMapName(int, char16_t*, int) { return 2; }
PARTIAL_EXPORT int ImportMap(const char16_t*) { return 0; }
PARTIAL_EXPORT int CreateMap(const char16_t*) { return 0; }
PARTIAL_EXPORT int ExportData(const char16_t*, int, const char16_t*, int) { return 0; }
PARTIAL_EXPORT int GetGeoid(const char16_t*, const char16_t*) { return 0; }
PARTIAL_EXPORT int ExportDataXML(const char16_t*, int, const char16_t*) { return 0; }
PARTIAL_EXPORT int ExportMap(const char16_t*) { return 0; }
PARTIAL_EXPORT int ImportCoordSystemsDB(const char16_t*) { return 0; }
PARTIAL_EXPORT int ExportCoordSystemsDB(const char16_t*) { return 0; }
PARTIAL_EXPORT int ExportClassifierXML(const char16_t*) { return 0; }
