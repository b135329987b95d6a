// The flat interface as a host sees it: libcogo.so loaded by absolute path,
// the functions resolved by name, texts through the host's string callback.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cogo/cogo_flat.h"
#include "cogo_test_util.h"

namespace {

// Loads the built shared library at run time and calls its C functions through pointers looked up
// by name, so the tests depend on the exported symbols and not on linking. Library keeps the
// handle open for the length of a test, get turns names into typed pointers, and Keep stores the
// texts the library hands out. Objects cross the interface as void pointers, which a test must
// delete through the library while it is still loaded. The stored texts and the registered
// callback outlast single calls, so the text test clears the first before use and unregisters the
// second at its end.
class Library {
public:
    Library() {
        const std::string path = std::string(MZ_BINARY_DIR) + "/bin/libcogo.so";
        // RTLD_NOW resolves undefined functions at load, so a missing dependency fails here and
        // not at some later call. On failure the handle is null, which the tests check first.
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Library() {
        if (handle_) dlclose(handle_);
    }
    // F is a function type, usually the decltype of a declaration in cogo_flat.h, so calls are
    // checked against the header's signature. With void it only tests presence. An unknown name
    // gives null. Under glibc a null handle would search the global scope instead of failing,
    // hence the check of handle_ before any lookup.
    template <class F>
    F* get(const char* name) const {
        return reinterpret_cast<F*>(dlsym(handle_, name));
    }
    void* handle_ = nullptr;
};

std::vector<std::string>& Received() {
    static std::vector<std::string> texts;
    return texts;
}
// Copies the text, so nothing depends on how long the library's buffer lives. The result is the
// new count dressed as a pointer, 1 for the first text: non-null, and never to be dereferenced.
void* Keep(const char* text) {
    Received().emplace_back(text);
    return reinterpret_cast<void*>(Received().size());
}

TEST(FlatInterface, DesktopBindingResolvesAndRuns) {
    Library lib;
    ASSERT_TRUE(lib.handle_) << dlerror();
    // The eleven names the desktop program resolves.
    for (const char* name :
         {"CSharp_cogo_COGOFactory_set_path", "CSharp_cogo_COGOFactory_create_transformer__SWIG_0",
          "CSharp_cogo_IGridTransformer_create_point__SWIG_0", "CSharp_cogo_IGridTransformer_scale_factors_and_convergence",
          "CSharp_cogo_delete_IPosition", "CSharp_cogo_delete_IGridTransformer", "CSharp_cogo_IGridTransformer_id__SWIG_0",
          "CSharp_cogo_IGridTransformer_coordinate_system_info__SWIG_0", "CSharp_cogo_IGridTransformer_convert__SWIG_0",
          "CSharp_cogo_delete_ICoordinateSystemInfo", "CSharp_cogo_IPosition_position"})
        EXPECT_TRUE(lib.get<void>(name)) << name;

    auto setPath = lib.get<decltype(CSharp_cogo_COGOFactory_set_path)>("CSharp_cogo_COGOFactory_set_path");
    auto create = lib.get<decltype(CSharp_cogo_COGOFactory_create_transformer__SWIG_0)>(
        "CSharp_cogo_COGOFactory_create_transformer__SWIG_0");
    auto point =
        lib.get<decltype(CSharp_cogo_IGridTransformer_create_point__SWIG_0)>("CSharp_cogo_IGridTransformer_create_point__SWIG_0");
    auto factors = lib.get<decltype(CSharp_cogo_IGridTransformer_scale_factors_and_convergence)>(
        "CSharp_cogo_IGridTransformer_scale_factors_and_convergence");
    auto deletePosition = lib.get<decltype(CSharp_cogo_delete_IPosition)>("CSharp_cogo_delete_IPosition");
    auto deleteTransformer = lib.get<decltype(CSharp_cogo_delete_IGridTransformer)>("CSharp_cogo_delete_IGridTransformer");
    ASSERT_TRUE(setPath && create && point && factors && deletePosition && deleteTransformer);

    setPath((std::string(MZ_BINARY_DIR) + "/bin").c_str());
    void* t = create(cogo_test::kUtm32.c_str(), "", "2024-06-30T00:00:00");
    ASSERT_TRUE(t);
    // Northing comes first, then easting and height.
    void* p = point(t, 5263759.0962311532, 688278.4335615457, 0, "");
    ASSERT_TRUE(p);
    double c = 0, e = 0, g = 0, gamma = 0;
    const double r = factors(t, p, &c, &e, &g, &gamma);
    // TransverseMercatorProj -k 0.9996 -l 9 at 47.5N 11.5E.
    EXPECT_NEAR(g, 1.0000356492784137, 1e-9);
    // A rough check: 2.5 degrees east of the meridian times sin 47.5 is about 1.843 degrees,
    // positive on the east side.
    EXPECT_NEAR(gamma, 1.8437322422643438, 1e-5);
    // At height 0 the elevation factor is exactly 1. The function also returns the combined factor
    // it writes through its first output pointer.
    EXPECT_EQ(e, 1);
    EXPECT_EQ(r, c);
    deletePosition(p);
    deleteTransformer(t);
    // Deleting null must do nothing for each of these types; a crash would end the test program.
    for (const char* name :
         {"CSharp_cogo_delete_IPosition", "CSharp_cogo_delete_IGridTransformer", "CSharp_cogo_delete_ICoordinateSystemInfo",
          "CSharp_cogo_delete_IPositionFormatter", "CSharp_cogo_delete_COGOFactory"})
        lib.get<void(void*)>(name)(nullptr);
}

TEST(FlatInterface, TextsDefaultsAndBooleans) {
    Library lib;
    ASSERT_TRUE(lib.handle_);
    auto reg = lib.get<decltype(SWIGRegisterStringCallback_VidiZid)>("SWIGRegisterStringCallback_VidiZid");
    auto create = lib.get<decltype(CSharp_cogo_COGOFactory_create_transformer__SWIG_3)>(
        "CSharp_cogo_COGOFactory_create_transformer__SWIG_3");
    auto id = lib.get<decltype(CSharp_cogo_IGridTransformer_id__SWIG_0)>("CSharp_cogo_IGridTransformer_id__SWIG_0");
    auto point =
        lib.get<decltype(CSharp_cogo_IGridTransformer_create_point__SWIG_1)>("CSharp_cogo_IGridTransformer_create_point__SWIG_1");
    auto fmt0 = lib.get<decltype(CSharp_cogo_IGridTransformer_position_formatter__SWIG_0)>(
        "CSharp_cogo_IGridTransformer_position_formatter__SWIG_0");
    auto fmt8 = lib.get<decltype(CSharp_cogo_IGridTransformer_position_formatter__SWIG_8)>(
        "CSharp_cogo_IGridTransformer_position_formatter__SWIG_8");
    auto set = lib.get<decltype(CSharp_cogo_IPositionFormatter_set)>("CSharp_cogo_IPositionFormatter_set");
    auto text = lib.get<decltype(CSharp_cogo_IPositionFormatter_position)>("CSharp_cogo_IPositionFormatter_position");
    auto convert =
        lib.get<decltype(CSharp_cogo_IGridTransformer_convert__SWIG_1)>("CSharp_cogo_IGridTransformer_convert__SWIG_1");
    auto delT = lib.get<decltype(CSharp_cogo_delete_IGridTransformer)>("CSharp_cogo_delete_IGridTransformer");
    auto delP = lib.get<decltype(CSharp_cogo_delete_IPosition)>("CSharp_cogo_delete_IPosition");
    auto delF = lib.get<decltype(CSharp_cogo_delete_IPositionFormatter)>("CSharp_cogo_delete_IPositionFormatter");
    ASSERT_TRUE(reg && create && id && point && fmt0 && fmt8 && set && text && convert && delT && delP && delF);

    lib.get<void(const char*)>("CSharp_cogo_COGOFactory_set_path")((std::string(MZ_BINARY_DIR) + "/bin").c_str());
    void* t = create();
    // Before a callback is registered texts come back as null.
    EXPECT_EQ(id(t, 0), nullptr);
    reg(&Keep);
    // The vector is static and would still hold texts from an earlier run in the same process.
    Received().clear();
    ASSERT_TRUE(id(t, 5));
    EXPECT_EQ(Received().back(), cogo_test::kWgs84Cartesian);

    void* p = point(t, 45.5, 7.25, 100);
    // Spells out the settings that fmt8 below takes by default; the two texts must then be equal.
    // The 7 must act as a plain true.
    void* f0 = fmt0(t, "", 2, 0, 7, 60, 0, 1, "m");  // non-zero is true
    void* f8 = fmt8(t);
    ASSERT_TRUE(set(f0, p) == 1 && set(f8, p) == 1);
    // The return value is only Keep's count; the text itself lands in Received, f0's second to
    // last and f8's last.
    text(f0);
    text(f8);
    EXPECT_EQ(Received()[Received().size() - 2], Received().back());
    // 45.5 gives 45 degrees and 0.5 * 60 = 30 minutes, 7.25 gives 15 minutes with the degrees
    // padded to three digits.
    EXPECT_EQ(Received().back(), "45\u00B030\u203200.00000\u2033N 007\u00B015\u203200.00000\u2033E 100.0000m");
    EXPECT_EQ(convert(t, p), 1);
    // Null objects give the failure values and nothing crashes.
    EXPECT_EQ(convert(nullptr, p), 0);
    EXPECT_EQ(set(nullptr, p), 0);
    // NaN marks the failure because 0 would be a valid coordinate; it equals nothing, itself
    // included, so isnan is needed.
    EXPECT_TRUE(std::isnan(lib.get<double(void*)>("CSharp_cogo_IPosition_x")(nullptr)));
    delF(f0);
    delF(f8);
    delP(p);
    delT(t);
    // If the library stays loaded after dlclose, a callback left registered would break the null
    // expected at the start of a repeated run.
    reg(nullptr);
}

}  // namespace
