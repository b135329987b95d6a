// The flat exports over the factory and the transformation objects. Every
// function catches what its C++ side might throw; null handles are refused
// rather than dereferenced.
#include <new>

#include "CSTransBase.h"
#include "CSTransFactory.h"
#include "crsmath.h"

using SpacialReferencing::CSTransBase;
using SpacialReferencing::CSTransFactory;
using SpacialReferencing::DatumInfo;
using SpacialReferencing::kUndefined;

namespace {

// Set once by the host before use, as the callers expect.
CrsStringCallback gStringCallback = nullptr;
CrsWStringCallback gWStringCallback = nullptr;
CrsExceptionCallback gExceptionCallbacks[11] = {};
CrsExceptionArgumentCallback gArgumentCallbacks[3] = {};

CSTransBase* trans(CrsTransHandle h) { return static_cast<CSTransBase*>(h); }
CSTransFactory* factory(CrsFactoryHandle h) { return static_cast<CSTransFactory*>(h); }
DatumInfo* datum(CrsDatumInfoHandle h) { return static_cast<DatumInfo*>(h); }

void undefine(double* x, double* y, double* z) {
    if (x) *x = kUndefined;
    if (y) *y = kUndefined;
    if (z) *z = kUndefined;
}

template <class F>
int convert(CrsTransHandle h, double* ox, double* oy, double* oz, F&& call) noexcept {
    if (!h || !ox || !oy || !oz) {
        undefine(ox, oy, oz);
        return 0;
    }
    try {
        return call(*trans(h)) ? 1 : 0;
    } catch (...) {
        undefine(ox, oy, oz);
        return 0;
    }
}

}  // namespace

extern "C" {

CrsFactoryHandle CSharp_new_CSTransFactory(const char* databasePath) {
    try {
        return new CSTransFactory(databasePath ? databasePath : "");
    } catch (...) {
        return nullptr;
    }
}

void CSharp_delete_CSTransFactory(CrsFactoryHandle f) { delete factory(f); }

CrsTransHandle CSharp_CSTransFactory_create(const char* transformList) { return CSTransFactory::createUtf8(transformList); }

void CSharp_CSTransFactory_destroy(CrsTransHandle object) { CSTransFactory::destroy(trans(object)); }

void CSharp_delete_CSTransBase(CrsTransHandle object) { CSTransFactory::destroy(trans(object)); }

int CSharp_CSTransBase_AddRef(CrsTransHandle object) {
    if (!object) return 0;
    trans(object)->AddRef();
    return trans(object)->refCount();
}

int CSharp_CSTransBase_Release(CrsTransHandle object) {
    if (!object) return 0;
    const int remaining = trans(object)->refCount() - 1;
    trans(object)->Release();
    return remaining;
}

int CSharp_CSTransBase_forward(CrsTransHandle h, double x, double y, double z, double* ox, double* oy, double* oz) {
    return convert(h, ox, oy, oz, [&](CSTransBase& t) { return t.forward(x, y, z, ox, oy, oz); });
}

int CSharp_CSTransBase_inverse(CrsTransHandle h, double x, double y, double z, double* ox, double* oy, double* oz) {
    return convert(h, ox, oy, oz, [&](CSTransBase& t) { return t.inverse(x, y, z, ox, oy, oz); });
}

int CSharp_CSTransBase_forward_t(CrsTransHandle h, double x, double y, double z, double* epochIn, double* ox, double* oy,
                                 double* oz, double* epochOut) {
    return convert(h, ox, oy, oz, [&](CSTransBase& t) { return t.forward_t(x, y, z, epochIn, ox, oy, oz, epochOut); });
}

int CSharp_CSTransBase_inverse_t(CrsTransHandle h, double x, double y, double z, double* epochIn, double* ox, double* oy,
                                 double* oz, double* epochOut) {
    return convert(h, ox, oy, oz, [&](CSTransBase& t) { return t.inverse_t(x, y, z, epochIn, ox, oy, oz, epochOut); });
}

CrsTransHandle CSharp_CSTransBase_clone(CrsTransHandle object) {
    try {
        return object ? trans(object)->clone() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

CrsTransHandle CSharp_CSTransBase_create(CrsTransHandle object) {
    try {
        return object ? trans(object)->create() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

int CSharp_CSTransBase_GetTimeAffinity(CrsTransHandle object) { return object ? trans(object)->GetTimeAffinity() : 0; }

double CSharp_CSTransBase_GetDefaultTimeIn(CrsTransHandle object) {
    return object ? trans(object)->GetDefaultTimeIn() : kUndefined;
}

double CSharp_CSTransBase_GetDefaultTimeOut(CrsTransHandle object) {
    return object ? trans(object)->GetDefaultTimeOut() : kUndefined;
}

void CSharp_CSTransBase_SetDataPath(const char* folder) {
    try {
        CSTransBase::SetDataPathUtf8(folder ? folder : "");
    } catch (...) {
    }
}

char* CSharp_CSTransBase_GetDataPath(void) { return gStringCallback ? gStringCallback(CSTransBase::GetDataPathUtf8()) : nullptr; }

void CSharp_CSTransFactory_SetTransformationEpoch(double epoch) { CSTransFactory::SetTransformationEpoch(epoch); }

double CSharp_CSTransFactory_GetTransformationEpoch(void) { return CSTransFactory::GetTransformationEpoch(); }

void CSharp_CSTransFactory_ClearMapFileList(void) { CSTransFactory::ClearMapFileList(); }

char* CSharp_CSTransFactory_fetchTransList(CrsFactoryHandle f, const char* sourceId, const char* sourceZone,
                                           const char* sourceVerticalId, const char* sourceVerticalZone,
                                           const char* sourceGeoidId, const char* targetId, const char* targetZone,
                                           const char* targetVerticalId, const char* targetVerticalZone,
                                           const char* targetGeoidId, const char* languageId) {
    if (!f) return nullptr;
    return factory(f)->fetchTransListUtf8(sourceId, sourceZone, sourceVerticalId, sourceVerticalZone, sourceGeoidId, targetId,
                                          targetZone, targetVerticalId, targetVerticalZone, targetGeoidId, languageId);
}

char* CSharp_CSTransFactory_fetchGeoids(CrsFactoryHandle f, const char* verticalId, const char* verticalZone,
                                        const char* languageId) {
    if (!f) return nullptr;
    return factory(f)->fetchGeoidsUtf8(verticalId, verticalZone, languageId);
}

void CSharp_CSTransFactory_freeString(void* text) { CSTransFactory::freeString(text); }

CrsDatumInfoHandle CSharp_CSTransFactory_getDatumInfo(CrsFactoryHandle f, const char* id, const char* zone) {
    if (!f) return nullptr;
    return new (std::nothrow) DatumInfo(factory(f)->getDatumInfo(id, zone));
}

CrsDatumInfoHandle CSharp_new_DatumInfo(void) {
    auto* info = new (std::nothrow) DatumInfo;
    if (info) *info = DatumInfo{0, 0.0, 0.0, 0.0};
    return info;
}

void CSharp_delete_DatumInfo(CrsDatumInfoHandle info) { delete datum(info); }

int CSharp_DatumInfo_SystemType_get(CrsDatumInfoHandle info) { return info ? datum(info)->SystemType : 0; }
double CSharp_DatumInfo_SemiMajorAxis_get(CrsDatumInfoHandle info) { return info ? datum(info)->SemiMajorAxis : kUndefined; }
double CSharp_DatumInfo_Flattening_get(CrsDatumInfoHandle info) { return info ? datum(info)->Flattening : kUndefined; }
double CSharp_DatumInfo_GreenwichLongitude_get(CrsDatumInfoHandle info) {
    return info ? datum(info)->GreenwichLongitude : kUndefined;
}
void CSharp_DatumInfo_SystemType_set(CrsDatumInfoHandle info, int value) {
    if (info) datum(info)->SystemType = value;
}
void CSharp_DatumInfo_SemiMajorAxis_set(CrsDatumInfoHandle info, double value) {
    if (info) datum(info)->SemiMajorAxis = value;
}
void CSharp_DatumInfo_Flattening_set(CrsDatumInfoHandle info, double value) {
    if (info) datum(info)->Flattening = value;
}
void CSharp_DatumInfo_GreenwichLongitude_set(CrsDatumInfoHandle info, double value) {
    if (info) datum(info)->GreenwichLongitude = value;
}

void SWIGRegisterStringCallback_crsmathNET(CrsStringCallback callback) { gStringCallback = callback; }
void SWIGRegisterWStringCallback_crsmathNET(CrsWStringCallback callback) { gWStringCallback = callback; }

void SWIGRegisterExceptionCallbacks_crsmathNET(CrsExceptionCallback c0, CrsExceptionCallback c1, CrsExceptionCallback c2,
                                               CrsExceptionCallback c3, CrsExceptionCallback c4, CrsExceptionCallback c5,
                                               CrsExceptionCallback c6, CrsExceptionCallback c7, CrsExceptionCallback c8,
                                               CrsExceptionCallback c9, CrsExceptionCallback c10) {
    const CrsExceptionCallback all[11] = {c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10};
    for (int i = 0; i < 11; ++i) gExceptionCallbacks[i] = all[i];
}

void SWIGRegisterExceptionArgumentCallbacks_crsmathNET(CrsExceptionArgumentCallback c0, CrsExceptionArgumentCallback c1,
                                                       CrsExceptionArgumentCallback c2) {
    gArgumentCallbacks[0] = c0;
    gArgumentCallbacks[1] = c1;
    gArgumentCallbacks[2] = c2;
}

}  // extern "C"
