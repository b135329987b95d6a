// A stand-in of the coordinate library's flat interface for the binding's
// tests: every export the binding resolves (one left out in the "missing"
// build), a version text after the build, and a text echo that tells
// whether the texts crossed as UTF-16 or UTF-8.
#include <cstring>
#include <string>

namespace {
bool g_lastWide = false;
std::string g_echo8;
std::u16string g_echo16;

#if defined(STUB_noversion) || defined(STUB_v2629999)
constexpr bool kWide = true;
#else
constexpr bool kWide = false;
#endif
}  // namespace

extern "C" {

#if defined(STUB_v2629999)
const char* GetVersionString() { return "2.6.2.9999"; }
#elif defined(STUB_v263) || defined(STUB_missing)
const char* GetVersionString() { return "2.6.3.61111"; }
#elif defined(STUB_v27)
const char* GetVersionString() { return "2.7"; }
#endif

int StubLastTextWasWide() { return g_lastWide ? 1 : 0; }

// Echoes the source id in the form this library speaks.
void* CSharp_CSTransFactory_fetchTransList(void*, const void* sourceId, const void*, const void*, const void*, const void*,
                                           const void*, const void*, const void*, const void*, const void*, const void*) {
    const auto* bytes = static_cast<const unsigned char*>(sourceId);
    g_lastWide = bytes[0] != 0 && bytes[1] == 0;
    if (kWide) {
        g_echo16 = static_cast<const char16_t*>(sourceId);
        return g_echo16.data();
    }
    g_echo8 = static_cast<const char*>(sourceId);
    return g_echo8.data();
}
void* CSharp_CSTransFactory_fetchGeoids(void*, const void*, const void*, const void*) { return nullptr; }
void CSharp_CSTransFactory_freeString(void*) {}
void CSharp_CSTransBase_SetDataPath(const void*) {}
void* CSharp_CSTransBase_GetDataPath() { return nullptr; }
void* CSharp_CSTransFactory_create(const void*) { return nullptr; }
void* CSharp_new_CSTransFactory(const void*) { return reinterpret_cast<void*>(1); }
void CSharp_CSTransFactory_destroy(void*) {}
int CSharp_CSTransBase_forward(void*, double, double, double, double*, double*, double*) { return 0; }
int CSharp_CSTransBase_forward_t(void*, double, double, double, double*, double*, double*, double*, double*) { return 0; }
int CSharp_CSTransBase_inverse(void*, double, double, double, double*, double*, double*) { return 0; }
int CSharp_CSTransBase_inverse_t(void*, double, double, double, double*, double*, double*, double*, double*) { return 0; }
void CSharp_CSTransFactory_ClearMapFileList() {}
void CSharp_delete_CSTransFactory(void*) {}
void geod_init(void*, double, double) {}
void geod_inverse(const void*, double, double, double, double, double*, double*, double*) {}
void geod_direct(const void*, double, double, double, double, double*, double*, double*) {}
int GetGeoFileInformation(const char*, void*) { return 0; }
#if !defined(STUB_missing)
void CSharp_CSTransFactory_SetTransformationEpoch(double) {}
#endif
}
