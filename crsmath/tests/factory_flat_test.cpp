// The flat interface as the desktop program binds it: libcrsmath.so opened by
// its absolute path and every export it needs resolved by name; then points,
// the datum record, the data-path callback and the geodesic tools.
#include <dlfcn.h>
#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "crsmath.h"
#include "factory_test_util.h"

namespace {

// A quiet NaN with the sign clear and no payload. Tests compare it as raw bits, because a NaN is
// unequal even to itself and EXPECT_EQ on the doubles would fail.
constexpr std::uint64_t kUndefinedBits = 0x7FF8000000000000ULL;

// Where the library this test links against lives.
std::string libraryPath() {
    // dladdr names the loaded object that holds the given address, so the path follows whichever
    // library the loader really bound and needs no build setting. Unlike most C calls it returns 0
    // on failure, which gives an empty path here.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetVersionString), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

class Library {
public:
    // RTLD_NOW resolves the library's undefined functions at open time, so a missing dependency
    // fails here and not at some later call. RTLD_LOCAL keeps its symbols out of other libraries'
    // lookups. The constructor does not throw; callers must check loaded().
    Library() : handle_(dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        // Drops the one reference taken by dlopen. Pointers obtained from get() should not be used
        // after this object is gone.
        if (handle_) dlclose(handle_);
    }
    bool loaded() const { return handle_ != nullptr; }
    template <class F>
    F get(const char* name) const {
        // Nothing checks F against the real signature, so the caller must spell it exactly. An
        // absent name gives null. Check loaded() first: with glibc a null handle means the default
        // search scope, and a name could then be found in another library.
        return reinterpret_cast<F>(dlsym(handle_, name));
    }

private:
    void* handle_;
};

// A list with a single identity step, so both directions must return the input unchanged and
// results can be compared exactly.
const char* kIdentical = "<TRANSFORM_LIST><TRANSFORM><MDL_IDENTICAL/></TRANSFORM></TRANSFORM_LIST>";

TEST(FlatInterface, TheDesktopProgramsExportsResolveByName) {
    // A name containing a slash makes dlopen open that very file; a bare name would go through the
    // library search path.
    ASSERT_EQ(libraryPath().front(), '/');
    Library lib;
    ASSERT_TRUE(lib.loaded()) << dlerror();
    const char* names[] = {
        "CSharp_CSTransFactory_fetchTransList",
        "CSharp_CSTransFactory_fetchGeoids",
        "CSharp_CSTransFactory_freeString",
        "CSharp_CSTransBase_SetDataPath",
        "CSharp_CSTransBase_GetDataPath",
        "CSharp_CSTransFactory_create",
        "CSharp_new_CSTransFactory",
        "CSharp_CSTransFactory_destroy",
        "CSharp_CSTransBase_forward",
        "CSharp_CSTransBase_forward_t",
        "CSharp_CSTransBase_inverse",
        "CSharp_CSTransBase_inverse_t",
        "CSharp_CSTransFactory_ClearMapFileList",
        "CSharp_delete_CSTransFactory",
        "geod_init",
        "geod_inverse",
        "geod_direct",
        "GetGeoFileInformation",
        "CSharp_CSTransFactory_SetTransformationEpoch",
        "GetVersionString",
    };
    // EXPECT rather than ASSERT, so one run reports every name that fails to resolve.
    for (const char* name : names) EXPECT_NE(lib.get<void*>(name), nullptr) << name;
    EXPECT_STREQ(lib.get<const char* (*)()>("GetVersionString")(), "2.6.3.61111");

    // create, forward, inverse and Release through the resolved functions.
    auto create = lib.get<void* (*)(const char*)>("CSharp_CSTransFactory_create");
    auto forward = lib.get<int (*)(void*, double, double, double, double*, double*, double*)>("CSharp_CSTransBase_forward");
    auto inverse = lib.get<int (*)(void*, double, double, double, double*, double*, double*)>("CSharp_CSTransBase_inverse");
    auto release = lib.get<int (*)(void*)>("CSharp_CSTransBase_Release");
    // Release is not among the names checked above, so it gets its own null check before it is
    // called.
    ASSERT_NE(release, nullptr);
    void* chain = create(kIdentical);
    ASSERT_NE(chain, nullptr);
    double x = 0, y = 0, z = 0;
    EXPECT_EQ(forward(chain, 0.5, 0.25, 100, &x, &y, &z), 1);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(z, 100.0);
    EXPECT_EQ(inverse(chain, 0.5, 0.25, 100, &x, &y, &z), 1);
    EXPECT_EQ(y, 0.25);
    EXPECT_LE(release(chain), 0);  // a fresh chain (count 0) goes with one Release
    // A list without any step yields no chain at all, so callers must test create's result for
    // null.
    EXPECT_EQ(create("<TRANSFORM_LIST/>"), nullptr);
}

TEST(FlatInterface, FailedPointsAndNullHandles) {
    // create accepts this step although no point can pass through it: the failure shows up per
    // point, as a return of 0, not as a null chain.
    void* none = CSharp_CSTransFactory_create("<TRANSFORM_LIST><TRANSFORM><MDL_NONE/></TRANSFORM></TRANSFORM_LIST>");
    ASSERT_NE(none, nullptr);
    // Starting from 1 shows that a failed call overwrites all three outputs instead of leaving old
    // values behind.
    double x = 1, y = 1, z = 1;
    EXPECT_EQ(CSharp_CSTransBase_forward(none, 0.1, 0.2, 0, &x, &y, &z), 0);
    for (double v : {x, y, z}) EXPECT_EQ(std::bit_cast<std::uint64_t>(v), kUndefinedBits);
    CSharp_CSTransFactory_destroy(none);
    // Null handles are refused, not followed.
    EXPECT_EQ(CSharp_CSTransBase_forward(nullptr, 0.1, 0.2, 0, &x, &y, &z), 0);
    EXPECT_EQ(CSharp_CSTransFactory_fetchTransList(nullptr, "", "", "", "", "", "", "", "", "", "", ""), nullptr);
    // These calls have no result to check; the test passes if each of them returns normally when
    // given null.
    CSharp_CSTransFactory_destroy(nullptr);
    CSharp_delete_CSTransFactory(nullptr);
    CSharp_delete_DatumInfo(nullptr);
    CSharp_CSTransFactory_freeString(nullptr);

    void* original = CSharp_CSTransFactory_create(kIdentical);
    void* copy = CSharp_CSTransBase_clone(original);
    // The original goes before the copy is used, so the checks below also show that the clone does
    // not depend on it.
    CSharp_delete_CSTransBase(original);
    ASSERT_NE(copy, nullptr);
    // AddRef and Release both return the new count: the clone starts at 0, goes to 1 here and back
    // to 0 at the Release below, which ends its life.
    EXPECT_EQ(CSharp_CSTransBase_AddRef(copy), 1);
    EXPECT_EQ(CSharp_CSTransBase_GetTimeAffinity(copy), 0);
    EXPECT_EQ(CSharp_CSTransBase_Release(copy), 0);
}

// Stands in for the callback with which a managed caller turns C text into its own string.
// Returning the argument makes the getter's result the library's own text; the cast only fits the
// signature.
char* identityCallback(const char* text) { return const_cast<char*>(text); }

TEST(FlatInterface, DataPathThroughTheStringCallback) {
    // With no callback registered the getter returns null. This relies on no earlier test in the
    // process having left one registered.
    EXPECT_EQ(CSharp_CSTransBase_GetDataPath(), nullptr);
    CSharp_CSTransBase_SetDataPath("/tmp/crsmath-data/");
    SWIGRegisterStringCallback_crsmathNET(identityCallback);
    EXPECT_STREQ(CSharp_CSTransBase_GetDataPath(), "/tmp/crsmath-data/");
    // The callback and the path belong to the process, not to a handle, so both are reset here or
    // they would carry over into later tests.
    SWIGRegisterStringCallback_crsmathNET(nullptr);
    CSharp_CSTransBase_SetDataPath("");
}

TEST(FlatInterface, FactoryListingAndDatumRecord) {
    factory_test::TempDir dir;
    const std::string path = factory_test::writeFixture(dir);
    void* factory = CSharp_new_CSTransFactory(path.c_str());
    ASSERT_NE(factory, nullptr);
    // The epoch takes no factory argument: it is shared state, and it must be set before the fetch
    // because the listing is worked out for it.
    CSharp_CSTransFactory_SetTransformationEpoch(2010.0);
    EXPECT_EQ(CSharp_CSTransFactory_GetTransformationEpoch(), 2010.0);
    const std::string doc = factory_test::take(
        CSharp_CSTransFactory_fetchTransList(factory, "CSP_A", "Z1", "", "", "", "CSP_B", "Z1", "", "", "", "en-US"));
    // Reset at once so later tests do not inherit 2010. The chain built below is unaffected, since
    // the epoch and the shift of 2.5 are already written into the document.
    CSharp_CSTransFactory_SetTransformationEpoch(0);
    EXPECT_NE(doc.find("PAR_X_AXIS_TRANSLATION=\"2.5\" PAR_X_AXIS_TRANSLATION_EPOCH=\"2010\""), std::string::npos);
    void* chain = CSharp_CSTransFactory_create(doc.c_str());
    ASSERT_NE(chain, nullptr);
    double n, e, h, lat, lon, hb;
    // ASSERT, because n, e and h are uninitialised and feed the inverse. Only the round trip is
    // checked: 5400000 and 500000 must come back within 1e-6, so lat and lon hold projected
    // coordinates here despite their names.
    ASSERT_EQ(CSharp_CSTransBase_forward(chain, 5400000, 500000, 0, &n, &e, &h), 1);
    ASSERT_EQ(CSharp_CSTransBase_inverse(chain, n, e, h, &lat, &lon, &hb), 1);
    EXPECT_NEAR(lat, 5400000, 1e-6);
    EXPECT_NEAR(lon, 500000, 1e-6);
    CSharp_CSTransFactory_destroy(chain);

    // Each call hands out a separate record that the caller must delete. Changing a to 1.0 and
    // deleting it must leave b at 6377397.155.
    void* a = CSharp_CSTransFactory_getDatumInfo(factory, "CSP_B", "Z1");
    void* b = CSharp_CSTransFactory_getDatumInfo(factory, "CSP_B", "Z1");
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(CSharp_DatumInfo_SystemType_get(a), 3);
    EXPECT_EQ(CSharp_DatumInfo_SemiMajorAxis_get(a), 6377397.155);
    CSharp_DatumInfo_SemiMajorAxis_set(a, 1.0);
    CSharp_delete_DatumInfo(a);
    EXPECT_EQ(CSharp_DatumInfo_SemiMajorAxis_get(b), 6377397.155);
    CSharp_delete_DatumInfo(b);
    void* fresh = CSharp_new_DatumInfo();
    EXPECT_EQ(CSharp_DatumInfo_Flattening_get(fresh), 0.0);
    CSharp_delete_DatumInfo(fresh);
    CSharp_delete_CSTransFactory(factory);
}

TEST(GeodesicTools, IntersectionAndInterceptionOnWgs84) {
    // The WGS84 semi-major axis in metres and its flattening.
    const double a = 6378137.0, f = 1 / 298.257223563;
    // The results lie on both lines, as GeodSolve shows: `echo "0 0 0 5" |
    // GeodSolve -i` gives azimuths 90 90 like the equator line (0,0)-(0,10), and
    // `echo "10 5 0 5" | GeodSolve -i` arrives with azimuth 180, at right angles.
    double lat = 1, lon = 1;
    Intersection(0, 0, 0, 10, -10, 5, 10, 5, &lat, &lon, a, f);
    EXPECT_NEAR(lat, 0, 1e-9);
    EXPECT_NEAR(lon, 5, 1e-9);
    Interception(0, 0, 0, 10, 10, 5, &lat, &lon, a, f);
    EXPECT_NEAR(lat, 0, 1e-9);
    EXPECT_NEAR(lon, 5, 1e-9);
    // An oblique pair: the foot makes a right angle with the line.
    Interception(10, 20, 30, 40, 30, 10, &lat, &lon, a, f);
    geod_geodesic g;
    geod_init(&g, a, f);
    double s12, aziLine, aziFoot, ignored;
    geod_inverse(&g, lat, lon, 30, 40, &s12, &aziLine, &ignored);
    geod_inverse(&g, lat, lon, 30, 10, &s12, &aziFoot, &ignored);
    // The foot may lie on either side, so only the size of the angle counts. remainder folds the
    // difference into -180 to 180 first: azimuths 170 and -100 differ by 270, which becomes -90
    // and then 90.
    EXPECT_NEAR(std::fabs(std::remainder(aziLine - aziFoot, 360.0)), 90.0, 1e-7);
    // A flattening the geodesic library refuses: undefined outputs.
    Intersection(0, 0, 0, 10, -10, 5, 10, 5, &lat, &lon, a, 5.0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(lat), kUndefinedBits);
}

TEST(GeodesicTools, CGeodesicFunctions) {
    geod_geodesic g;
    geod_init(&g, 6378137.0, 1 / 298.257223563);
    // Callers allocate this struct themselves, so its size is part of the binary interface: 51
    // doubles of 8 bytes. Adding a field would make the library write past the storage of callers
    // built for the old size.
    EXPECT_EQ(sizeof g, 408u);
    // `echo "0 0 0 5" | GeodSolve -i -p 9`: 90 90 556597.453966368
    double s12 = 0, azi1 = 0, azi2 = 0;
    // Along the equator the distance is simply an arc of the semi-major axis: 6378137 times 5
    // degrees in radians gives 556597.454.
    geod_inverse(&g, 0, 0, 0, 5, &s12, &azi1, &azi2);
    EXPECT_NEAR(s12, 556597.453966368, 1e-6);
    EXPECT_NEAR(azi1, 90, 1e-12);
    double lat2 = 0, lon2 = 0;
    // Due north along the meridian from 10 degrees south, the distance ends on the equator. The
    // null pointer means the final azimuth is not wanted.
    geod_direct(&g, -10, 5, 0, 1105854.833234372, &lat2, &lon2, nullptr);
    EXPECT_NEAR(lat2, 0, 1e-9);
    EXPECT_NEAR(lon2, 5, 1e-9);
    geod_geodesicline line;
    // Capabilities of 0 select the default set, which includes finding a position by distance as
    // the next call needs.
    geod_lineinit(&line, &g, -10, 5, 0, 0);
    geod_position(&line, 1105854.833234372, &lat2, &lon2, nullptr);
    EXPECT_NEAR(lat2, 0, 1e-9);
    // Antarctica, the example of GeographicLib's documentation: `Planimeter -p 8`
    // of these 18 vertices gives "18 16831067.89279071 13662703680020.094".
    double lats[] = {-63.1, -72.9, -71.9, -74.9, -74.3, -77.5, -77.4, -71.7, -65.9,
                     -65.7, -66.6, -66.9, -69.8, -70.0, -71.0, -77.3, -77.9, -74.7};
    double lons[] = {-58, -74, -102, -102, -131, -163, 163, 172, 140, 113, 88, 59, 25, -4, -14, -33, -46, -61};
    double area = 0, perimeter = 0;
    // The ring runs westward around the pole, crosses the 180 degree meridian between -163 and
    // 163, and is closed implicitly from the last vertex to the first. Counter-clockwise order
    // gives the positive area.
    geod_polygonarea(&g, lats, lons, 18, &area, &perimeter);
    EXPECT_NEAR(perimeter, 16831067.89279071, 1e-6);
    EXPECT_NEAR(area, 13662703680020.094, 0.1);
    // The same polygon vertex by vertex; the last vertex tried first.
    geod_polygon polygon;
    geod_polygon_init(&polygon, 0);
    for (int i = 0; i < 17; ++i) geod_polygon_addpoint(&g, &polygon, lats[i], lons[i]);
    double tried = 0;
    // Returns the count and area as if the point had been added, but leaves the polygon at 17
    // vertices. The count of 18 after the real addpoint below confirms that.
    EXPECT_EQ(geod_polygon_testpoint(&g, &polygon, lats[17], lons[17], 0, 1, &tried, nullptr), 18u);
    EXPECT_NEAR(tried, 13662703680020.094, 0.1);
    geod_polygon_addpoint(&g, &polygon, lats[17], lons[17]);
    EXPECT_EQ(polygon.num, 18u);
    EXPECT_EQ(geod_polygon_compute(&g, &polygon, 0, 1, &area, &perimeter), 18u);
    EXPECT_NEAR(perimeter, 16831067.89279071, 1e-6);
    EXPECT_NEAR(area, 13662703680020.094, 0.1);
}

// The library's own inverse, resolved in it (a program may also load another
// library of these names), against GeographicLib's full solution bit for bit:
// each subset of outputs asked for, the ellipsoid changing between calls, and
// one the geodesic library refuses in between.
TEST(GeodesicTools, InverseAsksOnlyForWhatIsWantedAndKeepsEveryBit) {
    Library lib;
    ASSERT_TRUE(lib.loaded());
    using Init = void (*)(geod_geodesic*, double, double);
    using GenInverse = double (*)(const geod_geodesic*, double, double, double, double, double*, double*, double*, double*,
                                  double*, double*, double*);
    using Inverse = void (*)(const geod_geodesic*, double, double, double, double, double*, double*, double*);
    const auto init = lib.get<Init>("geod_init");
    const auto genInverse = lib.get<GenInverse>("geod_geninverse");
    const auto inverse = lib.get<Inverse>("geod_inverse");
    ASSERT_TRUE(init && genInverse && inverse);
    struct Ellipsoid {
        double a, f;
    };
    // WGS84, a second oblate ellipsoid, a sphere and a prolate one with negative flattening, so
    // different branches of the solution are reached.
    const Ellipsoid ellipsoids[] = {{6378137, 1 / 298.257223563}, {6378388, 1 / 297.0}, {6378137, 0}, {6378137, -1 / 150.0}};
    struct Case {
        const char* name;
        double lat1, lon1, lat2, lon2;
    };
    // Inputs near the solver's special cases. On WGS84 the equator stops being the shortest path
    // beyond 180(1 - f), about 179.397 degrees, so the 179.5 row leaves it. In the last row the
    // longitudes differ by 940, which reduces to -140.
    const Case cases[] = {
        {"oblique", 45.01, 9.002, 45.213, 9.307},
        {"long", -33.9, 18.4, 51.5, -0.1},
        {"equatorial", 0, 0, 0, 179.5},
        {"meridional", 10, 20, -70, 20},
        {"nearly antipodal", 30, 0, -30, 179.9995},
        {"antipodal", 0, 0, 0, 180},
        {"from the pole", 90, 0, 12, 34},
        {"very short", 47.1, 8.5, 47.1 + 1e-9, 8.5 + 1e-9},
        {"coincident", 47.1, 8.5, 47.1, 8.5},
        {"longitudes unrolled", 5, -540, -5, 400},
    };
    // Stricter than ==: 0.0 and -0.0 count as different, while two NaNs with the same bits count
    // as equal.
    auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
    // The ellipsoid changes in the inner loop, and g may occupy the same address each time round.
    // Anything the library kept by address alone would therefore give results for the wrong
    // ellipsoid.
    for (const Case& c : cases)
        for (const Ellipsoid& e : ellipsoids) {
            SCOPED_TRACE(::testing::Message() << c.name << " on a=" << e.a << " f=" << e.f);
            const GeographicLib::Geodesic reference(e.a, e.f);
            double s12, azi1, azi2, m12, M12, M21, S12;
            const double a12 = reference.GenInverse(c.lat1, c.lon1, c.lat2, c.lon2, GeographicLib::Geodesic::ALL, s12, azi1, azi2,
                                                    m12, M12, M21, S12);
            geod_geodesic g, refused;
            init(&g, e.a, e.f);
            init(&refused, e.a, 5.0);
            double r[7];
            EXPECT_TRUE(
                same(genInverse(&g, c.lat1, c.lon1, c.lat2, c.lon2, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6]), a12));
            const double want[7] = {s12, azi1, azi2, m12, M12, M21, S12};
            for (int i = 0; i < 7; ++i) EXPECT_TRUE(same(r[i], want[i])) << "output " << i;
            double s = 0, z1 = 0, z2 = 0;
            // The refused ellipsoid comes directly before the valid one, so a failure that left
            // state behind would show in the next call's bits.
            inverse(&refused, c.lat1, c.lon1, c.lat2, c.lon2, &s, &z1, &z2);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(s), kUndefinedBits);
            inverse(&g, c.lat1, c.lon1, c.lat2, c.lon2, &s, &z1, &z2);
            EXPECT_TRUE(same(s, s12) && same(z1, azi1) && same(z2, azi2));
            // One output at a time.
            for (int i = 0; i < 7; ++i) {
                double one = 0;
                // A null place means that output is not wanted. Whatever work is skipped for it,
                // the one requested value must match the full solution to the last bit.
                double* places[7] = {};
                places[i] = &one;
                genInverse(&g, c.lat1, c.lon1, c.lat2, c.lon2, places[0], places[1], places[2], places[3], places[4], places[5],
                           places[6]);
                EXPECT_TRUE(same(one, want[i])) << "output " << i << " alone";
            }
        }
}

}  // namespace
