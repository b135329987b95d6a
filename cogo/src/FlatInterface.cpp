// The flat exported functions: each calls one interface operation on an
// opaque object pointer. A null object gives 0, NaN or null; nothing throws.
#include "cogo/cogo_flat.h"

#include <cmath>
#include <limits>
#include <new>

#include "cogo/cogo.h"

#define COGO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using cogo::ICoordinateSystemInfo;
using cogo::IGridTransformer;
using cogo::IPosition;
using cogo::IPositionFormatter;

// Fallback for double results, where 0 would pass for a real coordinate. NaN compares unequal even
// to itself, so the host needs an is-NaN test, not ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Registered once by the host before other threads call (unguarded, as hosts expect).
CogoStringCallback g_stringCallback = nullptr;
// Slot i holds parameter ci of the registration call below, so the order of that parameter list
// fixes the index.
CogoExceptionCallback g_exceptionCallbacks[11] = {};
CogoExceptionArgumentCallback g_argumentCallbacks[3] = {};

// Passes text to the host's callback and returns the callback's pointer unchanged. The text may
// point into a string the object owns, such as the c_str() from CoordinateSystemInfoImpl::name,
// which a later set_name can invalidate, so the callback has to copy the characters before it
// returns.
void* Text(const char* text) {
    // Null text and an unregistered callback give the same null, so the host cannot tell them
    // apart.
    if (!g_stringCallback || !text) return nullptr;
    return g_stringCallback(text);
}

// static_cast from void* checks nothing and adjusts no address: the handle must have been a
// pointer to exactly this interface when it became void*. A position handle passed to T still
// compiles but is undefined behaviour once used. Null stays null, which the test in Guard relies
// on.
IGridTransformer* T(void* p) { return static_cast<IGridTransformer*>(p); }
IPosition* P(void* p) { return static_cast<IPosition*>(p); }
ICoordinateSystemInfo* I(void* p) { return static_cast<ICoordinateSystemInfo*>(p); }
IPositionFormatter* F(void* p) { return static_cast<IPositionFormatter*>(p); }

// Runs the call on a non-null object; the fallback for a null object or an escaping exception.
template <class R, class Obj, class Call>
R Guard(Obj* object, R fallback, Call call) {
    // Only the object that receives the call is tested. Other handles and pointers captured by the
    // lambda reach the method as the host gave them, null included.
    if (!object) return fallback;
    try {
        // The result converts to R, which is deduced from the fallback: 0 makes it int, kNaN makes
        // it double. Callers returning pointers spell out Guard<void*>, because a bare nullptr
        // would make R std::nullptr_t, to which no object pointer converts.
        return call(object);
    } catch (...) {
        // The host sees the same value as for a null object, so the fallback alone does not say
        // which of the two happened.
        return fallback;
    }
}

// Counterpart of Guard for methods without a result. With no fallback to return, a null handle and
// an exception both end silently, and the host gets no sign that the call had no effect.
template <class Obj, class Call>
void GuardVoid(Obj* object, Call call) {
    if (!object) return;
    try {
        call(object);
    } catch (...) {
    }
}

// Gives the host a distinct non-null handle to hold as its factory. It carries no state: the
// COGOFactory operations are called as static functions and take no handle.
struct FactoryObject {
    char unused;
};

}  // namespace

// The nothrow form gives null when memory runs out, where plain new would throw across the C
// boundary.
COGO_EXPORT void* CSharp_cogo_new_COGOFactory(void) { return new (std::nothrow) FactoryObject(); }
COGO_EXPORT void CSharp_cogo_delete_COGOFactory(void* factory) { delete static_cast<FactoryObject*>(factory); }
COGO_EXPORT void* CSharp_cogo_COGOFactory_path(void) { return Text(cogo::COGOFactory::path()); }
COGO_EXPORT void CSharp_cogo_COGOFactory_set_path(const char* folder) { cogo::COGOFactory::set_path(folder); }
COGO_EXPORT void* CSharp_cogo_COGOFactory_create_transformer__SWIG_0(const char* definition, const char* id, const char* epoch) {
    // A null argument is replaced before the call, so the factory receives a valid pointer for
    // each of the three texts.
    return cogo::COGOFactory::create_transformer(definition ? definition : "", id ? id : "", epoch ? epoch : "");
}
COGO_EXPORT void* CSharp_cogo_COGOFactory_create_transformer__SWIG_1(const char* definition, const char* id) {
    return CSharp_cogo_COGOFactory_create_transformer__SWIG_0(definition, id, "");
}
COGO_EXPORT void* CSharp_cogo_COGOFactory_create_transformer__SWIG_2(const char* definition) {
    return CSharp_cogo_COGOFactory_create_transformer__SWIG_0(definition, "", "");
}
COGO_EXPORT void* CSharp_cogo_COGOFactory_create_transformer__SWIG_3(void) {
    return CSharp_cogo_COGOFactory_create_transformer__SWIG_0("", "", "");
}
// The last registration wins. Registering null makes Text return null from then on.
COGO_EXPORT void SWIGRegisterStringCallback_VidiZid(CogoStringCallback callback) { g_stringCallback = callback; }
COGO_EXPORT void SWIGRegisterExceptionCallbacks_VidiZid(CogoExceptionCallback c0, CogoExceptionCallback c1,
                                                        CogoExceptionCallback c2, CogoExceptionCallback c3,
                                                        CogoExceptionCallback c4, CogoExceptionCallback c5,
                                                        CogoExceptionCallback c6, CogoExceptionCallback c7,
                                                        CogoExceptionCallback c8, CogoExceptionCallback c9,
                                                        CogoExceptionCallback c10) {
    // Gathers the separate C parameters so that a loop can store them. Each registration
    // overwrites all eleven slots, so a null argument clears what an earlier call had put there.
    CogoExceptionCallback all[11] = {c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10};
    for (int i = 0; i < 11; ++i) g_exceptionCallbacks[i] = all[i];
}
COGO_EXPORT void SWIGRegisterExceptionArgumentCallbacks_VidiZid(CogoExceptionArgumentCallback a0,
                                                                CogoExceptionArgumentCallback a1,
                                                                CogoExceptionArgumentCallback a2) {
    g_argumentCallbacks[0] = a0;
    g_argumentCallbacks[1] = a1;
    g_argumentCallbacks[2] = a2;
}

COGO_EXPORT void CSharp_cogo_delete_IGridTransformer(void* t) {
    // For objects built on DLLImplementation, destroy is delete this, so the memory returns
    // through the library's own operator delete and not the host's allocator. The handle is
    // dangling afterwards and must not be passed in again; a null handle is a no-op.
    GuardVoid(T(t), [](auto* o) { o->destroy(); });
}
COGO_EXPORT void CSharp_cogo_delete_IPositionFormatter(void* f) {
    GuardVoid(F(f), [](auto* o) { o->destroy(); });
}
COGO_EXPORT void CSharp_cogo_delete_IPosition(void* p) {
    GuardVoid(P(p), [](auto* o) { o->destroy(); });
}
COGO_EXPORT void CSharp_cogo_delete_ICoordinateSystemInfo(void* i) {
    GuardVoid(I(i), [](auto* o) { o->destroy(); });
}

COGO_EXPORT void* CSharp_cogo_IGridTransformer_coordinate_system_info__SWIG_0(void* t, const char* id, const char* definition) {
    // Capturing by reference is enough here, because Guard runs the lambda before this function's
    // parameters go out of scope.
    return Guard<void*>(T(t), nullptr, [&](auto* o) { return o->coordinate_system_info(id, definition); });
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_coordinate_system_info__SWIG_1(void* t, const char* id) {
    return CSharp_cogo_IGridTransformer_coordinate_system_info__SWIG_0(t, id, "");
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_coordinate_system_info__SWIG_2(void* t) {
    return CSharp_cogo_IGridTransformer_coordinate_system_info__SWIG_0(t, "", "");
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_create_point__SWIG_0(void* t, double x, double y, double z, const char* id) {
    return Guard<void*>(T(t), nullptr, [&](auto* o) { return o->create_point(x, y, z, id); });
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_create_point__SWIG_1(void* t, double x, double y, double z) {
    return CSharp_cogo_IGridTransformer_create_point__SWIG_0(t, x, y, z, "");
}
COGO_EXPORT double CSharp_cogo_IGridTransformer_scale_factors_and_convergence(void* t, void* position, double* combined,
                                                                              double* elevation, double* grid,
                                                                              double* convergence) {
    // With a null transformer the four outputs keep whatever the caller had in them, so the
    // returned value has to be checked for NaN before they are read.
    return Guard(T(t), kNaN,
                 [&](auto* o) { return o->scale_factors_and_convergence(P(position), combined, elevation, grid, convergence); });
}
COGO_EXPORT double CSharp_cogo_IGridTransformer_mean_radius_of_curvature(void* t, void* position) {
    return Guard(T(t), kNaN, [&](auto* o) { return o->mean_radius_of_curvature(P(position)); });
}
COGO_EXPORT double CSharp_cogo_IGridTransformer_radius_of_curvature(void* t, void* position, double azimuth) {
    return Guard(T(t), kNaN, [&](auto* o) { return o->radius_of_curvature(P(position), azimuth); });
}
COGO_EXPORT int CSharp_cogo_IGridTransformer_convert__SWIG_0(void* t, void* position, const char* id) {
    // 0 covers three cases: convert returned false, the transformer was null, or the call threw.
    return Guard(T(t), 0, [&](auto* o) { return o->convert(P(position), id) ? 1 : 0; });
}
COGO_EXPORT int CSharp_cogo_IGridTransformer_convert__SWIG_1(void* t, void* position) {
    return CSharp_cogo_IGridTransformer_convert__SWIG_0(t, position, "");
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_id__SWIG_0(void* t, int which) {
    // Text runs inside the guarded lambda, while the transformer is still there to hold the
    // string.
    return Guard<void*>(T(t), nullptr, [&](auto* o) { return Text(o->id(which)); });
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_id__SWIG_1(void* t) { return CSharp_cogo_IGridTransformer_id__SWIG_0(t, 0); }
COGO_EXPORT void* CSharp_cogo_IGridTransformer_direct_geodetic_problem(void* t, void* position, double distance,
                                                                       int distance_kind, double azimuth, int azimuth_kind,
                                                                       double* heights, int height_mode) {
    return Guard<void*>(T(t), nullptr, [&](auto* o) {
        return o->direct_geodetic_problem(P(position), distance, distance_kind, azimuth, azimuth_kind, heights, height_mode);
    });
}
COGO_EXPORT void CSharp_cogo_IGridTransformer_inverse_geodetic_problem(void* t, void* first, void* second, double* distances,
                                                                       double* azimuths, double* heights, double* deltas) {
    // Results travel only through the pointers. After a null transformer they are untouched, so a
    // host that needs to notice this can preset them, for example to NaN.
    GuardVoid(T(t), [&](auto* o) { o->inverse_geodetic_problem(P(first), P(second), distances, azimuths, heights, deltas); });
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_0(void* t, const char* id, int include_height,
                                                                          int append_name, int high_precision, int max_length,
                                                                          int space_before_unit, double scale, const char* unit) {
    return Guard<void*>(T(t), nullptr, [&](auto* o) {
        // The C side carries flags as int, and any nonzero value counts as true, so 2 or -1 works
        // like 1.
        return o->position_formatter(id, include_height != 0, append_name != 0, high_precision != 0, max_length,
                                     space_before_unit != 0, scale, unit);
    });
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_1(void* t, const char* id, int include_height,
                                                                          int append_name, int high_precision, int max_length,
                                                                          int space_before_unit, double scale) {
    return CSharp_cogo_IGridTransformer_position_formatter__SWIG_0(t, id, include_height, append_name, high_precision, max_length,
                                                                   space_before_unit, scale, "m");
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_2(void* t, const char* id, int include_height,
                                                                          int append_name, int high_precision, int max_length,
                                                                          int space_before_unit) {
    return CSharp_cogo_IGridTransformer_position_formatter__SWIG_1(t, id, include_height, append_name, high_precision, max_length,
                                                                   space_before_unit, 1);
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_3(void* t, const char* id, int include_height,
                                                                          int append_name, int high_precision, int max_length) {
    return CSharp_cogo_IGridTransformer_position_formatter__SWIG_2(t, id, include_height, append_name, high_precision, max_length,
                                                                   0);
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_4(void* t, const char* id, int include_height,
                                                                          int append_name, int high_precision) {
    return CSharp_cogo_IGridTransformer_position_formatter__SWIG_3(t, id, include_height, append_name, high_precision, 60);
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_5(void* t, const char* id, int include_height,
                                                                          int append_name) {
    return CSharp_cogo_IGridTransformer_position_formatter__SWIG_4(t, id, include_height, append_name, 1);
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_6(void* t, const char* id, int include_height) {
    return CSharp_cogo_IGridTransformer_position_formatter__SWIG_5(t, id, include_height, 0);
}
COGO_EXPORT void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_7(void* t, const char* id) {
    return CSharp_cogo_IGridTransformer_position_formatter__SWIG_6(t, id, 1);
}
// Start of the longest default chain. A call with t alone picks up, step by step, include_height
// 1, append_name 0, high_precision 1, max_length 60, space_before_unit 0, scale 1 and unit "m"
// before SWIG_0 runs. A default changed in one link therefore also changes the result of each
// shorter form above it.
COGO_EXPORT void* CSharp_cogo_IGridTransformer_position_formatter__SWIG_8(void* t) {
    return CSharp_cogo_IGridTransformer_position_formatter__SWIG_7(t, "");
}

// The argument is pasted into the exported symbol and also used as the method name, so it must
// match an IPosition method exactly: x yields CSharp_cogo_IPosition_x, which calls o->x().
// Renaming an entry changes the symbol the host looks up.
#define COGO_POSITION_GETTER(name)                                   \
    COGO_EXPORT double CSharp_cogo_IPosition_##name(void* p) {       \
        return Guard(P(p), kNaN, [](auto* o) { return o->name(); }); \
    }
COGO_POSITION_GETTER(x)
COGO_POSITION_GETTER(y)
COGO_POSITION_GETTER(z)
COGO_POSITION_GETTER(north)
COGO_POSITION_GETTER(east)
COGO_POSITION_GETTER(up)
COGO_POSITION_GETTER(latitude)
COGO_POSITION_GETTER(longitude)
COGO_POSITION_GETTER(altitude)
#undef COGO_POSITION_GETTER

COGO_EXPORT void CSharp_cogo_IPosition_set_position(void* p, double x, double y, double z) {
    GuardVoid(P(p), [&](auto* o) { o->set_position(x, y, z); });
}
COGO_EXPORT int CSharp_cogo_IPosition_position(void* p, double* x, double* y, double* z) {
    // The coordinates are meaningful only when this returns 1; a null position leaves x, y and z
    // unwritten.
    return Guard(P(p), 0, [&](auto* o) { return o->position(x, y, z) ? 1 : 0; });
}
COGO_EXPORT void* CSharp_cogo_IPosition_ref_time(void* p) {
    return Guard<void*>(P(p), nullptr, [](auto* o) { return Text(o->ref_time()); });
}
COGO_EXPORT void* CSharp_cogo_IPosition_acq_time(void* p) {
    return Guard<void*>(P(p), nullptr, [](auto* o) { return Text(o->acq_time()); });
}
COGO_EXPORT void CSharp_cogo_IPosition_set_ref_time(void* p, const char* iso) {
    GuardVoid(P(p), [&](auto* o) { o->set_ref_time(iso); });
}
COGO_EXPORT void CSharp_cogo_IPosition_set_acq_time(void* p, const char* iso) {
    GuardVoid(P(p), [&](auto* o) { o->set_acq_time(iso); });
}
COGO_EXPORT void* CSharp_cogo_IPosition_clone(void* p) {
    return Guard<void*>(P(p), nullptr, [](auto* o) { return o->clone(); });
}

// Same pasting scheme as the position getters, but for methods returning text, whose result goes
// through Text and so needs the string callback.
#define COGO_INFO_TEXT(name)                                                         \
    COGO_EXPORT void* CSharp_cogo_ICoordinateSystemInfo_##name(void* i) {            \
        return Guard<void*>(I(i), nullptr, [](auto* o) { return Text(o->name()); }); \
    }
COGO_INFO_TEXT(id)
COGO_INFO_TEXT(csid)
COGO_INFO_TEXT(cszn)
COGO_INFO_TEXT(vsid)
COGO_INFO_TEXT(vszn)
COGO_INFO_TEXT(name)
COGO_INFO_TEXT(epoch)
#undef COGO_INFO_TEXT

COGO_EXPORT void CSharp_cogo_ICoordinateSystemInfo_set_id(void* i, const char* id) {
    // CoordinateSystemInfoImpl parses the text into a Uuid, so a later id call reads back the
    // stored slot's text, not this pointer.
    GuardVoid(I(i), [&](auto* o) { o->set_id(id); });
}
COGO_EXPORT void CSharp_cogo_ICoordinateSystemInfo_set_name(void* i, const char* name) {
    // CoordinateSystemInfoImpl copies the characters into its own string and takes null as an
    // empty name, so the host may free its buffer after the call.
    GuardVoid(I(i), [&](auto* o) { o->set_name(name); });
}
COGO_EXPORT int CSharp_cogo_ICoordinateSystemInfo_sys_type(void* i) {
    // 0 is also the initial value of sysType_ in CoordinateSystemInfoImpl, so it does not by
    // itself mean that the handle was null.
    return Guard(I(i), 0, [](auto* o) { return o->sys_type(); });
}
COGO_EXPORT int CSharp_cogo_ICoordinateSystemInfo_time_affinity(void* i) {
    return Guard(I(i), 0, [](auto* o) { return o->time_affinity(); });
}
COGO_EXPORT double CSharp_cogo_ICoordinateSystemInfo_semi_major_axis(void* i) {
    return Guard(I(i), kNaN, [](auto* o) { return o->semi_major_axis(); });
}
COGO_EXPORT double CSharp_cogo_ICoordinateSystemInfo_flattening(void* i) {
    return Guard(I(i), kNaN, [](auto* o) { return o->flattening(); });
}
COGO_EXPORT double CSharp_cogo_ICoordinateSystemInfo_prime_meridian(void* i) {
    // The value is in degrees, though CoordinateSystemInfoImpl stores radians: a stored pi/2 comes
    // out as 90.
    return Guard(I(i), kNaN, [](auto* o) { return o->prime_meridian(); });
}
COGO_EXPORT int CSharp_cogo_ICoordinateSystemInfo_defined(void* i) {
    return Guard(I(i), 0, [](auto* o) { return o->defined() ? 1 : 0; });
}
COGO_EXPORT int CSharp_cogo_ICoordinateSystemInfo_localizable(void* i) {
    return Guard(I(i), 0, [](auto* o) { return o->localizable() ? 1 : 0; });
}

COGO_EXPORT int CSharp_cogo_IPositionFormatter_set(void* f, void* position) {
    // Guard tests the formatter only; a null position is passed on to set.
    return Guard(F(f), 0, [&](auto* o) { return o->set(P(position)) ? 1 : 0; });
}
COGO_EXPORT void* CSharp_cogo_IPositionFormatter_position(void* f) {
    return Guard<void*>(F(f), nullptr, [](auto* o) { return Text(o->position()); });
}
COGO_EXPORT void* CSharp_cogo_IPositionFormatter_epoch(void* f) {
    return Guard<void*>(F(f), nullptr, [](auto* o) { return Text(o->epoch()); });
}
