// The transformer of one job: a registry of coordinate-system descriptions
// built from TRANSFORM_LIST texts, the current system and its grid, geodetic
// and Earth-centred companions, and the two built-in WGS 84 systems. It
// converts positions between them with epochs and computes grid scale
// factors, convergence, radii of curvature and the geodetic problems.
#pragma once

#include <GeographicLib/Geodesic.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "BasicCoordinateImpl.h"
#include "CoordinateSystemInfoImpl.h"
#include "DLLImplementation.h"
#include "Uuid.h"
#include "cogo/cogo.h"
#include "crsmath.h"

namespace cogo_impl {

using Position = cogo_types::BasicCoordinateImpl;
using InfoPtr = std::shared_ptr<const CoordinateSystemInfoImpl>;

class GridTransformer final : public DLLImplementation<cogo::IGridTransformer> {
public:
    // WGS 84 geodetic (latitude, longitude, height) and Earth-centred systems.
    static const Uuid kWgs84GeodeticId;
    static const Uuid kWgs84CartesianId;

    GridTransformer(const std::string& definition, const Uuid& id, double epoch);
    // Copies the source under its lock; the registry shares its descriptions.
    GridTransformer(const GridTransformer& source);
    GridTransformer& operator=(const GridTransformer&) = delete;

    cogo::ICoordinateSystemInfo* coordinate_system_info(const char* id, const char* definition) override;
    cogo::IPosition* create_point(double c1, double c2, double c3, const char* id) override;
    double scale_factors_and_convergence(const cogo::IPosition* position, double* combined, double* elevation, double* grid,
                                         double* convergence) override;
    double mean_radius_of_curvature(const cogo::IPosition* position) override;
    double radius_of_curvature(const cogo::IPosition* position, double azimuth) override;
    bool convert(cogo::IPosition* position, const char* id) override;
    const char* id(int slot) override;
    cogo::IPositionFormatter* position_formatter(const char* id, bool include_height, bool append_name, bool high_precision,
                                                 int max_length, bool space_before_unit, double scale, const char* unit) override;
    cogo::IPosition* direct_geodetic_problem(const cogo::IPosition* position, double distance, int distance_kind, double azimuth,
                                             int azimuth_kind, double* heights, int height_mode) override;
    void inverse_geodetic_problem(const cogo::IPosition* first, const cogo::IPosition* second, double* distances,
                                  double* azimuths, double* heights, double* deltas, int parts = cogo::kInverseAll) override;

    // Converts the position in place into the system of the slot (or id);
    // false, the position unchanged, when it cannot.
    bool ConvertTo(Position& p, const Uuid& target);
    // With goalInfo, the description of the slot's system converted to.
    bool ConvertToSlot(Position& p, int slot, InfoPtr* goalInfo = nullptr);
    // The description of an id (a new, empty one when unknown); under the lock.
    InfoPtr Lookup(const Uuid& id);
    // The conversion itself, with the descriptions of the position's system and the target.
    bool ConvertWith(Position& p, const Uuid& target, const InfoPtr& source, const InfoPtr& goal);
    // ConvertWith of two positions of one system at one epoch (the two ends
    // of a north step), the epochs and checks worked out once: each comes out
    // as ConvertWith makes it. False when either fails, and then neither is to
    // be used.
    bool ConvertPairWith(Position& a, Position& b, const Uuid& target, const InfoPtr& source, const InfoPtr& goal);
    // What a conversion of positions at first's epoch comes to before any
    // arithmetic: it fails, they stay as they are, or they move (t0 is then
    // first's epoch as a decimal year). The positions are to be finite.
    enum class Outcome { kFails, kStays, kMoves };
    static Outcome Unconverted(const Position& first, const Uuid& target, const InfoPtr& source, const InfoPtr& goal, double* t0);
    Uuid Slot(int slot);

    // The geodetic slot's system as the geodetic problems read it: its id, its
    // ellipsoid and the geodesics on it (none when no geodesic can be solved
    // on it: a or b not positive, and then every geodesic result is NaN), and
    // the epoch at which its positions rest (a conversion into it leaves them
    // as they are). Made whole under the lock whenever the slot or its
    // description changes and read without the lock; one once published stays
    // as it is while the transformer lives.
    struct GeodeticSystem {
        Uuid id{};
        InfoPtr info;
        double axis = 0, flattening = 0;
        std::optional<GeographicLib::Geodesic> geodesic;
        bool rests = false;
        cogo_types::CalendarTime restingEpoch{};
        // A position of this system at its resting epoch: in the geodetic system as it is.
        bool Holds(const Position& p) const { return rests && p.refTime.time() == restingEpoch && p.system() == id; }
    };
    const GeodeticSystem& Geodetic() const { return *geodetic_.load(std::memory_order_acquire); }

    // The target and both descriptions of a conversion of a position of
    // system from: into the slot's system (slot >= 0) or into to.
    struct Route {
        Uuid target;
        const InfoPtr* source = nullptr;
        const InfoPtr* goal = nullptr;
    };
    // Each thread keeps the last few routes it looked up, good while the
    // registry and the slots stay as they were; a miss looks them up under the
    // lock. A conversion per point thus takes neither the lock nor a reference
    // of its own. The pointers hold until the thread's next FindRoute.
    Route FindRoute(const Uuid& from, int slot, const Uuid& to);

private:
    // Called under the lock after every change of the registry or the slots.
    void Changed() {
        hasGrid_.store(gridBuilt_ || !slots_[cogo::kGrid].id.is_nil(), std::memory_order_release);
        PublishGeodetic();
        generation_.fetch_add(1, std::memory_order_release);
    }
    // A new GeodeticSystem when the geodetic slot or its description is not
    // the published one's; under the lock.
    void PublishGeodetic();
    void SetWgs84Defaults(double epoch);
    // The end of the geodesic from (lat, lon) at azimuth azi, s metres long,
    // degrees; NaN when there is no ellipsoid to solve it on.
    void Direct(double lat, double lon, double azi, double s, double* lat2, double* lon2) const;
    // The steps of direct_geodetic_problem; false where one cannot be computed.
    std::optional<Position> GeodeticCopy(const Position& p);
    bool PlaneDistance(const Position& p, double& s, int& distanceKind, int& azimuthKind, int mode, const double* heights);
    bool GroundToEllipsoid(const Position& p, double& s, int& distanceKind);
    bool MatchAzimuthKind(const Position& p, double& alpha, int distanceKind, int& azimuthKind);
    bool SlopeToEllipsoid(const Position& p, double& s, double alpha, int mode, double v);
    bool MovedEnd(const Position& p, double s, double alpha, int distanceKind, int azimuthKind, int mode, double v,
                  Position& end);
    // The conversion of n positions of one system at one epoch, each as if alone.
    template <int n>
    bool ConvertEach(Position* const* positions, const Uuid& target, const InfoPtr& source, const InfoPtr& goal);
    void Select(const Uuid& id);
    InfoPtr Derive(const InfoPtr& base, int kind);
    // Builds the local oblique stereographic grid at the position when the
    // current system has no grid of its own.
    void EnsureLocalGrid(const Position& p);
    bool ConvertToGrid(Position& p);
    // The geodetic positions half a step south and north of (lat, lon) on the
    // companion's ellipsoid; kNorthStep metres apart. sinPhi is sin(lat), which
    // the caller has for the Gaussian radius too.
    void NorthStep(double lat, double lon, double h, double sinPhi, Position& south, Position& north) const;
    // A 1 m step loses about nine digits to the rounding of grid coordinates of
    // millions of metres (factors off by up to 3e-9); a central 100 m step keeps
    // about eleven.
    static constexpr double kNorthStep = 100;
    // Meridian convergence at the geodetic position, degrees; false when the
    // grid cannot be reached.
    bool Convergence(const Position& geodetic, double* gamma);
    double Declination(const Position& p, bool* ok);
    // The components of both ends of an inverse problem converted into the
    // geodetic slot's system; false when either fails.
    bool ConvertToGeodetic(const Position& first, const Position& second, double* a, double* b);
    // The inverse problem of the parts asked for, each part as below, for
    // every pair (inverse_geodetic_problem answers the usual one itself).
    void InverseParts(const Position* first, const Position* second, double* distances, double* azimuths, double* heights,
                      double* deltas, int parts);
    // The parts of the inverse problem, each writing its places of the results
    // (distances, azimuths, heights, deltas as inverse_geodetic_problem gives
    // them) and leaving them NaN when it cannot be computed. The ellipsoid's
    // heights, where the current system gives none, only when hgt is given.
    void InverseOnEllipsoid(const Position& first, const Position& second, double* dist, double* az, double* hgt);
    void InverseSlope(const Position& first, const Position& second, double* dist, double* del);
    void InverseOnGrid(const Position& first, const Position& second, double* dist, double* az, double* del);
    // Heights in the current system and the slope over the ground (geodetic
    // system) or grid distance, which dist holds already.
    void InverseHeights(const Position& first, const Position& second, const double* dist, double* hgt);
    // The difference b - a of two grid positions in metres (north, east):
    // grid coordinates may be in feet or another unit, lengths are metres.
    void GridMetres(const Position& a, const Position& b, double* north, double* east);
    // Grid units per metre of a grid axis (0 north, 1 east).
    double GridUnitsPerMetre(int axis);

    mutable std::mutex lock_;
    bool gridBuilt_ = false;
    bool hasWgs84_ = false;
    std::map<Uuid, InfoPtr> registry_;
    UuidSlot slots_[6];
    // The published geodetic system, and every one published (under the lock).
    std::atomic<const GeodeticSystem*> geodetic_{nullptr};
    std::vector<std::unique_ptr<const GeodeticSystem>> geodetics_;
    // Tells this transformer's routes from those of any other, past or present
    // (an address may be reused); a copy has its own.
    static inline std::atomic<std::uint64_t> nextSerial_{0};
    const std::uint64_t serial_ = nextSerial_.fetch_add(1, std::memory_order_relaxed) + 1;
    std::atomic<std::uint64_t> generation_{0};
    // The grid slot is taken: EnsureLocalGrid has nothing to do (asked per point).
    std::atomic<bool> hasGrid_{false};
};

}  // namespace cogo_impl
