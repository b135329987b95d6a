// A field-software link for the project-list tests: a controller with the
// jobs "North" and "South". Every call is appended to calls.txt in the local
// folder; ImportMap leaves a job folder with one file there. The variable
// FAKE_LINK_FAIL names one call that answers 7 instead of 0.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string g_local;

std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s) out += static_cast<char>(*s < 128 ? *s : '?');
    return out;
}

int Record(const std::string& call, const std::string& args = {}) {
    if (!g_local.empty()) std::ofstream(g_local + "/calls.txt", std::ios::app) << call << "(" << args << ")\n";
    const char* fail = std::getenv("FAKE_LINK_FAIL");
    return fail && call == fail ? 7 : 0;
}

const char16_t* const kJobs[] = {u"North", u"South"};

}  // namespace

FAKE_EXPORT int SetInformationWndHandle(unsigned long) { return 0; }
FAKE_EXPORT int ConnectToDevice() { return Record("ConnectToDevice"); }
FAKE_EXPORT int Disconnect() { return Record("Disconnect"); }
FAKE_EXPORT int SetLocalDir(const char16_t* dir) {
    g_local = Narrow(dir);
    return Record("SetLocalDir", g_local);
}
FAKE_EXPORT int GetMapsCount(int* count) {
    *count = 2;
    return Record("GetMapsCount");
}
FAKE_EXPORT int GetMapName(int index, char16_t* buffer, int size) {
    if (index < 0 || index > 1 || size < 6) return 2;
    const char16_t* n = kJobs[index];
    int i = 0;
    for (; n[i]; ++i) buffer[i] = n[i];
    buffer[i] = 0;
    return 0;
}
FAKE_EXPORT int ImportMap(const char16_t* job) {
    const std::string name = Narrow(job);
    const int r = Record("ImportMap", name);
    if (r == 0 && !g_local.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(g_local + "/" + name, ec);
        std::ofstream(g_local + "/" + name + "/MapInfo.txt") << name << "\n";
    }
    return r;
}
FAKE_EXPORT int CreateMap(const char16_t*) { return 0; }
FAKE_EXPORT int ExportData(const char16_t*, int, const char16_t*, int) { return 0; }
FAKE_EXPORT int GetGeoid(const char16_t* name, const char16_t*) { return Record("GetGeoid", Narrow(name)); }
FAKE_EXPORT int LocalImport(const char16_t*, const char16_t*, char16_t*, int) { return 0; }
FAKE_EXPORT int ExportDataXML(const char16_t* job, int layer, const char16_t* file) {
    return Record("ExportDataXML", Narrow(job) + "," + std::to_string(layer) + "," + Narrow(file));
}
FAKE_EXPORT int ExportMap(const char16_t* file) { return Record("ExportMap", Narrow(file)); }
FAKE_EXPORT int ImportCoordSystemsDB(const char16_t* f) { return Record("ImportCoordSystemsDB", Narrow(f)); }
FAKE_EXPORT int ExportCoordSystemsDB(const char16_t* f) { return Record("ExportCoordSystemsDB", Narrow(f)); }
FAKE_EXPORT int ExportClassifierXML(const char16_t* f) { return Record("ExportClassifierXML", Narrow(f)); }
FAKE_EXPORT int ExportLocalizationPoints(const char16_t* job, int local, int wgs, const char16_t* file) {
    return Record("ExportLocalizationPoints",
                  Narrow(job) + "," + std::to_string(local) + "," + std::to_string(wgs) + "," + Narrow(file));
}
// The handheld link's further names.
FAKE_EXPORT int ImportCoordSystems(const char16_t*) { return 0; }
FAKE_EXPORT int LocalLoadMapsList(const char16_t*) { return 0; }
FAKE_EXPORT int LocalGetMapsCount(int* count) { return *count = 0; }
FAKE_EXPORT int LocalGetMapName(int, char16_t*, int) { return 2; }
FAKE_EXPORT int LocalImportMap(const char16_t*) { return 0; }
FAKE_EXPORT int LocalExportDataXML(const char16_t*, int, const char16_t*) { return 0; }
FAKE_EXPORT int LocalExportLocalizationPoints(const char16_t*, int, int, const char16_t*) { return 0; }
