// The coordinate-geometry library: a transformer between the coordinate
// systems of one job (conversions with epochs, grid scale factors and
// convergence, radii of curvature, direct and inverse geodetic problems),
// descriptions of systems, positions and a formatter of positions as text.
// Angles in degrees, lengths in metres, epochs in decimal years, times as ISO
// texts, identifiers as UUID texts (an unparsable text is the nil UUID, which
// means the transformer's current system). Texts are UTF-8. Objects are made
// and freed only by the library: destroy them with destroy() or delete.
#pragma once

#include <new>

#define COGO_API __attribute__((visibility("default")))

namespace cogo {

// Kinds of a distance given to direct_geodetic_problem.
enum DistanceKind : int { kEllipsoidDistance = 0, kGridDistance = 1, kGroundDistance = 2, kSlopeDistance = 3 };
// Kinds of an azimuth given to direct_geodetic_problem.
enum AzimuthKind : int { kGeodeticAzimuth = 0, kGridAzimuth = 1, kMagneticGeodeticAzimuth = 2, kMagneticGridAzimuth = 3 };
// Which element of the heights array is given to direct_geodetic_problem.
enum HeightMode : int { kAbsoluteHeight = 0, kHeightDifference = 1, kSlopePercent = 2 };
// Identifier slots of a transformer (IGridTransformer::id).
// The parts of the inverse problem a caller asks for; the outputs of a part
// not asked stay NaN, and its cost (the magnetic model above all) is not paid.
enum InversePart : int {
    kInverseEllipsoid = 1,  // distances[0] and [2], azimuths[0]
    kInverseGrid = 2,       // distances[1], azimuths[1], deltas[3..5]
    kInverseSlope = 4,      // distances[3], deltas[0..2]
    kInverseMagnetic = 8,   // azimuths[2] and [3], with the two they are taken from
    kInverseAll = 15,
};
enum SystemSlot : int { kCurrent = 0, kGrid = 1, kGeodetic = 2, kCartesian = 3, kWgs84Geodetic = 4, kWgs84Cartesian = 5 };

#define COGO_INTERFACE_BASICS(I)                                              \
public:                                                                       \
    I() = default;                                                            \
    I(const I&) {}                                                            \
    I& operator=(const I&) { return *this; }                                  \
    /* delete of an interface pointer hands the object back to the library */ \
    void operator delete(I* p, std::destroying_delete_t) {                    \
        if (p) p->destroy();                                                  \
    }                                                                         \
    virtual void destroy() = 0;                                               \
    ~I() = default;

// One point with its coordinate system and two time stamps. Components are
// north, east, up (grid, local), latitude, longitude, ellipsoidal height
// (geodetic) or X, Y, Z (Earth-centred).
class COGO_API IPosition {
    COGO_INTERFACE_BASICS(IPosition)
    virtual IPosition* clone() const = 0;
    virtual void set_ref_time(const char* iso) = 0;
    virtual const char* ref_time() const = 0;
    virtual void set_acq_time(const char* iso) = 0;
    virtual const char* acq_time() const = 0;
    // Writes the components to the non-null pointers; true when all three are finite.
    virtual bool position(double* c1, double* c2, double* c3) const = 0;
    virtual void set_position(double c1, double c2, double c3) = 0;
    virtual double x() const = 0;
    virtual double y() const = 0;
    virtual double z() const = 0;
    virtual double north() const = 0;
    virtual double east() const = 0;
    virtual double up() const = 0;
    virtual double latitude() const = 0;
    virtual double longitude() const = 0;
    virtual double altitude() const = 0;
};

// A description of one coordinate system known to a transformer.
class COGO_API ICoordinateSystemInfo {
    COGO_INTERFACE_BASICS(ICoordinateSystemInfo)
    virtual const char* id() const = 0;
    virtual void set_id(const char* id) = 0;
    virtual const char* csid() const = 0;
    virtual const char* cszn() const = 0;
    virtual const char* vsid() const = 0;
    virtual const char* vszn() const = 0;
    virtual const char* name() const = 0;
    virtual void set_name(const char* name) = 0;
    // 1 ECEF, 2 geodetic, 3 grid, 4 local, 5 vertical, 0 unknown.
    virtual int sys_type() const = 0;
    virtual double semi_major_axis() const = 0;
    virtual double flattening() const = 0;
    // Greenwich longitude of the prime meridian, degrees.
    virtual double prime_meridian() const = 0;
    virtual bool defined() const = 0;
    virtual bool localizable() const = 0;
    virtual const char* epoch() const = 0;
    virtual int time_affinity() const = 0;
};

// Formats positions in one coordinate system as one line of text.
class COGO_API IPositionFormatter {
    COGO_INTERFACE_BASICS(IPositionFormatter)
    virtual bool set(const IPosition* position) = 0;
    virtual const char* position() const = 0;
    virtual const char* epoch() const = 0;
};

// The transformer between the coordinate systems of one job.
class COGO_API IGridTransformer {
    COGO_INTERFACE_BASICS(IGridTransformer)
    virtual ICoordinateSystemInfo* coordinate_system_info(const char* id, const char* definition) = 0;
    virtual IPosition* create_point(double c1, double c2, double c3, const char* id) = 0;
    // Returns the combined factor; each output pointer may be null.
    virtual double scale_factors_and_convergence(const IPosition* position, double* combined, double* elevation, double* grid,
                                                 double* convergence) = 0;
    virtual double mean_radius_of_curvature(const IPosition* position) = 0;
    // Azimuth in radians.
    virtual double radius_of_curvature(const IPosition* position, double azimuth) = 0;
    virtual bool convert(IPosition* position, const char* id) = 0;
    virtual const char* id(int slot) = 0;
    virtual IPositionFormatter* position_formatter(const char* id, bool include_height, bool append_name, bool high_precision,
                                                   int max_length, bool space_before_unit, double scale, const char* unit) = 0;
    // heights[3] of the given mode: 0 end height, 1 difference, 2 slope in percent.
    virtual IPosition* direct_geodetic_problem(const IPosition* position, double distance, int distance_kind, double azimuth,
                                               int azimuth_kind, double* heights, int height_mode) = 0;
    // distances[4], azimuths[4], heights[3], deltas[6]; each may be null.
    // parts: InversePart flags; heights, when given, come with the ellipsoid
    // and grid parts their slope is taken from.
    virtual void inverse_geodetic_problem(const IPosition* first, const IPosition* second, double* distances, double* azimuths,
                                          double* heights, double* deltas, int parts = kInverseAll) = 0;
};

#undef COGO_INTERFACE_BASICS

// The library's entry point.
class COGO_API COGOFactory {
public:
    // The data folder shared with the coordinate library.
    static const char* path();
    static void set_path(const char* folder);
    // definition: a TRANSFORM_LIST text (may be empty); id: the UUID it is
    // registered under (empty: a new one); epoch: ISO time of the built-in WGS 84
    // systems (empty: the middle of the current year).
    static IGridTransformer* create_transformer(const char* definition = "", const char* id = "", const char* epoch = "");
};

}  // namespace cogo
