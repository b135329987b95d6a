/*
 * Solves distance, azimuth and vertical-angle problems on an ellipsoid, and asks a library opened
 * at run time for grid scale factors and convergence. The inverse problem takes two steps on one
 * object: Solve stores Distance, and ComputeVerticalAngles then reads it along with the same two
 * points and their heights. The direct problem passes straight through to LibGeodDirect. The scale
 * factor query opens and closes its library within a single call, so nothing created by the
 * library may outlive that call.
 */
#include "coordsys/legacy/GeodesicProblems.h"

#include "coordsys/CSTrans.h"
#include "core/Exceptions.h"
#include "core/Folders.h"
#include "gnss/models/Geodesy.h"
#include "platform/ShellFolders.h"

#include <cmath>
#include <dlfcn.h>
#include <filesystem>

namespace qvx {
namespace {

constexpr double kRad = M_PI / 180.0;

// The library stays loaded only while this object lives.
class CogoLibrary {
public:
    // RTLD_NOW makes a library with unresolved functions fail here, where Loaded reports it, and
    // not in the middle of a later call.
    explicit CogoLibrary(const std::string& file) : handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~CogoLibrary() {
        if (handle_) dlclose(handle_);
    }
    // A copy would close the same handle a second time.
    CogoLibrary(const CogoLibrary&) = delete;
    CogoLibrary& operator=(const CogoLibrary&) = delete;
    template <class F>
    bool Resolve(const char* name, F& f) const {
        // A failed load sets f to null too, and dlsym is never handed a null handle, which on
        // Linux would search the global scope.
        f = handle_ ? reinterpret_cast<F>(dlsym(handle_, name)) : nullptr;
        return f != nullptr;
    }
    bool Loaded() const { return handle_ != nullptr; }

private:
    void* handle_;
};

// Elevation angle in degrees of Q seen from P, with latitudes and longitudes in radians. c is the
// rise from P to Q along the ellipsoid normal at P, divided by s, so it is the cosine of the
// zenith angle: a rise of 50 m over an s of 100 m gives 0.5, acos 60 and a result of 30.
double Vertical(double a, double e2, double s, double phiP, double lamP, double hP, double phiQ, double lamQ, double hQ) {
    // On so short a line the height difference alone decides: above 0.01 it means straight up or
    // down, otherwise level. This also keeps a zero s out of the division below.
    if (s < 0.01) {
        if (std::fabs(hQ - hP) <= 0.01) return 0;
        return hQ > hP ? 90 : -90;
    }
    auto N = [&](double phi) { return a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi)); };
    const double c =
        ((N(phiQ) + hQ) * (std::sin(phiP) * std::sin(phiQ) + std::cos(phiP) * std::cos(phiQ) * std::cos(lamP - lamQ)) -
         (N(phiP) + hP) - e2 * (N(phiQ) * std::sin(phiQ) - N(phiP) * std::sin(phiP)) * std::sin(phiP)) /
        s;
    // acos has no value outside -1 to 1, which a height difference larger than s can produce; such
    // input yields 0, the same as a level line.
    if (!std::isfinite(c) || c < -1 || c > 1) return 0;
    return 90 - std::acos(c) / kRad;
}

}  // namespace

// A missing library file throws, while a failed load, lookup or calculation returns false. factors
// is written only on success.
bool ScaleFactorsAndConvergence(const std::string& definition, const std::string& epoch, std::array<double, 4>& factors,
                                const std::array<double, 3>& point, const std::string& libraryFile) {
    // An absolute path in the program folder: never the search path or the
    // current folder.
    const std::string file = libraryFile.empty() ? (platform::ProgramDir() / "libcogo.so").string() : libraryFile;
    // With ec, a path that cannot be examined ends in the same exception as a missing file, not in
    // a filesystem error.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw ExceptionQVX("File libcogo.so not exist");
    CogoLibrary lib(file);
    if (!lib.Loaded()) return false;
    using FnSetPath = void (*)(const char*);
    using FnCreate = void* (*)(const char*, const char*, const char*);
    using FnPoint = void* (*)(void*, double, double, double, const char*);
    using FnFactors = double (*)(void*, void*, double*, double*, double*, double*);
    using FnDelete = void (*)(void*);
    using FnAny = void (*)();
    FnSetPath setPath;
    FnCreate create;
    FnPoint createPoint;
    FnFactors scaleFactors;
    FnDelete deleteTransformer, deletePosition;
    FnAny id, info, convert, deleteInfo, position;
    // The chain stops at the first missing name and leaves the later pointers unset, so none may
    // be called unless all is true.
    const bool all =
        lib.Resolve("CSharp_cogo_COGOFactory_create_transformer__SWIG_0", create) &&
        lib.Resolve("CSharp_cogo_COGOFactory_set_path", setPath) && lib.Resolve("CSharp_cogo_IGridTransformer_id__SWIG_0", id) &&
        lib.Resolve("CSharp_cogo_IGridTransformer_coordinate_system_info__SWIG_0", info) &&
        lib.Resolve("CSharp_cogo_IGridTransformer_create_point__SWIG_0", createPoint) &&
        lib.Resolve("CSharp_cogo_IGridTransformer_scale_factors_and_convergence", scaleFactors) &&
        lib.Resolve("CSharp_cogo_IGridTransformer_convert__SWIG_0", convert) &&
        lib.Resolve("CSharp_cogo_delete_IGridTransformer", deleteTransformer) &&
        lib.Resolve("CSharp_cogo_delete_ICoordinateSystemInfo", deleteInfo) &&
        lib.Resolve("CSharp_cogo_IPosition_position", position) && lib.Resolve("CSharp_cogo_delete_IPosition", deletePosition);
    if (!all) return false;
    try {
        setPath(GetGeoDataDir().c_str());
        void* t = create(definition.c_str(), "", epoch.c_str());
        if (!t) return false;
        void* p = createPoint(t, point[0], point[1], point[2], "");
        if (!p) {
            deleteTransformer(t);
            return false;
        }
        double out[4] = {0, 0, 0, 0};
        // The combined factor comes back as the result, NaN on failure.
        const double combined = scaleFactors(t, p, &out[0], &out[1], &out[2], &out[3]);
        // The position was made from the transformer and goes first; both must go before lib
        // closes the library that holds their code.
        deletePosition(p);
        deleteTransformer(t);
        if (!std::isfinite(combined)) return false;
        for (double v : out)
            if (!std::isfinite(v)) return false;
        factors = {out[0], out[1], out[2], out[3]};
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The heights are ignored, as the geodesic runs on the ellipsoid's surface.
void TQVX_Inverse::Solve(const TQVX_CoordSys& system, double lat1, double lon1, double, double lat2, double lon2, double) {
    const TQVX_Ellipsoid& e = system.Datum().Ellipsoid;
    double azi2 = 0;
    LibGeodInverse(e.A, 1 / e.InvF, lat1, lon1, lat2, lon2, Distance, Azimuth, azi2);
    // Half a turn from the line's onward direction at the second point looks back to the first: 45
    // becomes 225.
    BackAzimuth = azi2 + 180;
}

void TQVX_Inverse::ComputeVerticalAngles(const TQVX_CoordSys& system, double lat1, double lon1, double h1, double lat2,
                                         double lon2, double h2) {
    // The raised value stays in Distance for the caller as well.
    if (Distance < 0.0001) Distance = 0.0001;
    const TQVX_Ellipsoid& e = system.Datum().Ellipsoid;
    SemiMajorAxis = e.A;
    InverseFlattening = e.InvF;
    Flattening = 1 / e.InvF;
    EccentricitySquared = 2 * Flattening - Flattening * Flattening;
    const double p1 = lat1 * kRad, l1 = lon1 * kRad, p2 = lat2 * kRad, l2 = lon2 * kRad;
    VerticalAngle12 = Vertical(SemiMajorAxis, EccentricitySquared, Distance, p1, l1, h1, p2, l2, h2);
    // Computed separately with the ends swapped, because the normals at the two points differ and
    // the angles are not exact opposites.
    VerticalAngle21 = Vertical(SemiMajorAxis, EccentricitySquared, Distance, p2, l2, h2, p1, l1, h1);
}

void GeodDirect(double a, double inverseFlattening, double lat1, double lon1, double distance, double azimuth, double& lat2,
                double& lon2) {
    // Distance and azimuth change places in this call; both are doubles, so the compiler would not
    // notice a mix-up.
    LibGeodDirect(a, 1 / inverseFlattening, lat1, lon1, azimuth, distance, lat2, lon2);
}

void GeodDirectWGS84(double lat1, double lon1, double distance, double azimuth, double& lat2, double& lon2) {
    GeodDirect(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84InverseFlattening, lat1, lon1, distance, azimuth, lat2,
               lon2);
}

}  // namespace qvx
