// Set-up of the transformer (registry, selection, companions, local grid) and
// its conversions and grid quantities.
#include "GridTransformer.h"

#include <cmath>
#include <numbers>

#include "CSTransFactory.h"
#include "geophysics/HtdpModel.h"
#include "ScriptTree.h"

namespace cogo_impl {
namespace {

constexpr double kDeg = std::numbers::pi / 180;
constexpr double kNaN = Position::kNaN;

const InfoPtr& EmptyInfo() {
    static const InfoPtr empty = std::make_shared<const CoordinateSystemInfoImpl>();
    return empty;
}

// A description built from a definition under an id; an empty one when the
// coordinate library rejects it.
InfoPtr BuildInfo(const std::string& definition, const Uuid& id) {
    auto info = std::make_shared<CoordinateSystemInfoImpl>();
    info->Build(definition, id);
    return info;
}

// A description of an edited tree whose last step was appended to the
// chain of base: that step, alone as a chain, goes with it.
InfoPtr BuildDerived(const ScriptElement& tree, const Uuid& id, const Uuid& base) {
    auto info = std::make_shared<CoordinateSystemInfoImpl>();
    info->Build(tree.ToString(), id);
    if (info->uuid().is_nil() || base.is_nil()) return info;
    for (const auto& t : tree.children) {
        if (t.name != "TRANSFORM" || Attribute(t, "selected") != "true" || t.children.empty()) continue;
        const std::string text =
            "<TRANSFORM_LIST><TRANSFORM selected=\"true\">" + t.children.back().ToString() + "</TRANSFORM></TRANSFORM_LIST>";
        TransRef step(SpacialReferencing::CSTransFactory::createUtf8(text.c_str()));
        if (step) info->SetDerived(base, std::move(step));
        break;
    }
    return info;
}

}  // namespace

const Uuid GridTransformer::kWgs84GeodeticId = ParseUuid("9C61CD09-7B40-0E4E-B02E-195FC33C803D");
const Uuid GridTransformer::kWgs84CartesianId = ParseUuid("EC3184F1-BC7F-054B-8E7D-D54C54A07AED");

GridTransformer::GridTransformer(const std::string& definition, const Uuid& id, double epoch) {
    SetWgs84Defaults(epoch);
    if (definition.empty() && id.is_nil()) {
        Select(kWgs84GeodeticId);
        return;
    }
    const Uuid key = id.is_nil() ? RandomUuid() : id;
    InfoPtr info = BuildInfo(definition, key);
    {
        std::lock_guard guard(lock_);
        registry_[key] = info;
        Changed();
    }
    Select(key);
}

GridTransformer::GridTransformer(const GridTransformer& source) : DLLImplementation(source) {
    std::lock_guard guard(source.lock_);
    gridBuilt_ = source.gridBuilt_;
    hasWgs84_ = source.hasWgs84_;
    registry_ = source.registry_;
    for (int i = 0; i < 6; ++i) slots_[i] = source.slots_[i];
    hasGrid_ = gridBuilt_ || !slots_[cogo::kGrid].id.is_nil();
    PublishGeodetic();
}

void GridTransformer::SetWgs84Defaults(double epoch) {
    if (epoch <= 0) epoch = std::floor(cogo_types::NowDecimalYear()) + 0.5;
    auto cartesian = std::make_shared<CoordinateSystemInfoImpl>();
    cartesian->BuildWgs84(1, epoch, kWgs84CartesianId);
    auto geodetic = std::make_shared<CoordinateSystemInfoImpl>();
    geodetic->BuildWgs84(2, epoch, kWgs84GeodeticId);
    std::lock_guard guard(lock_);
    registry_.clear();
    registry_[kWgs84CartesianId] = cartesian;
    registry_[kWgs84GeodeticId] = geodetic;
    slots_[cogo::kWgs84Geodetic].set(kWgs84GeodeticId);
    slots_[cogo::kWgs84Cartesian].set(kWgs84CartesianId);
    slots_[cogo::kGrid].set(Uuid{});
    slots_[cogo::kGeodetic].set(kWgs84GeodeticId);
    slots_[cogo::kCartesian].set(kWgs84CartesianId);
    gridBuilt_ = false;
    hasWgs84_ = true;
    Changed();
}

void GridTransformer::PublishGeodetic() {
    const Uuid& id = slots_[cogo::kGeodetic].id;
    auto found = registry_.find(id);
    const InfoPtr& info = found == registry_.end() ? EmptyInfo() : found->second;
    const GeodeticSystem* published = geodetic_.load(std::memory_order_relaxed);
    if (published && published->id == id && published->info == info) return;
    auto g = std::make_unique<GeodeticSystem>();
    g->id = id;
    g->info = info;
    g->axis = info->semi_major_axis();
    g->flattening = info->flattening();
    try {
        g->geodesic.emplace(g->axis, g->flattening);
    } catch (const GeographicLib::GeographicErr&) {
        g->geodesic.reset();
    }
    // Positions at the system's epoch rest in it (Unconverted of a position
    // of the system into itself), which a position made there carries. An
    // undefined system, or one without an epoch, is left to the conversion.
    const double epoch = info->defined() ? info->transform().Epoch() : 0;
    if (!id.is_nil() && epoch > 0) {
        g->restingEpoch = cogo_types::FromDecimalYear(epoch);
        g->rests = std::fabs(cogo_types::DecimalYear(g->restingEpoch) - epoch) < 1e-8;
    }
    geodetic_.store(g.get(), std::memory_order_release);
    geodetics_.push_back(std::move(g));
}

void GridTransformer::Direct(double lat, double lon, double azi, double s, double* lat2, double* lon2) const {
    *lat2 = *lon2 = kNaN;
    const GeodeticSystem& g = Geodetic();
    if (g.geodesic) g.geodesic->Direct(lat, lon, azi, s, *lat2, *lon2);
}

InfoPtr GridTransformer::Derive(const InfoPtr& base, int kind) {
    if (!base) return EmptyInfo();
    const Uuid id = RandomUuid();
    const std::string idText = (kind == 1 ? "CSE_" : "CSG_") + UuidText(id);
    ScriptElement tree;
    if (!ParseTree(base->definition().text, tree)) return EmptyInfo();
    // The Earth-centred companion is on the ellipsoid the base resolved (its
    // chain's or the catalogue's), not on what the chain alone would name.
    auto baseDatum = [&base](const std::string&, const std::string&, SpacialReferencing::DatumInfo& info) {
        info.SemiMajorAxis = base->semi_major_axis();
        info.Flattening = base->flattening();
        info.GreenwichLongitude = base->PrimeMeridianRadians();
        return true;
    };
    const bool edited = kind == 1 ? tree.GeoToEcef(true, idText, baseDatum) : tree.GridToGeo(true, idText);
    if (!edited) return EmptyInfo();
    // The Earth-centred companion is its base and one more step.
    return kind == 1 ? BuildDerived(tree, id, base->uuid()) : BuildInfo(tree.ToString(), id);
}

void GridTransformer::Select(const Uuid& key) {
    std::lock_guard guard(lock_);
    auto found = registry_.find(key);
    const InfoPtr selected = found == registry_.end() ? EmptyInfo() : found->second;
    slots_[cogo::kCurrent].set(key);
    for (int s : {cogo::kGrid, cogo::kGeodetic, cogo::kCartesian}) slots_[s].set(Uuid{});
    gridBuilt_ = false;
    std::erase_if(registry_, [&](const auto& entry) {
        return entry.first != slots_[cogo::kWgs84Geodetic].id && entry.first != slots_[cogo::kWgs84Cartesian].id;
    });
    InfoPtr grid, geodetic, cartesian;
    switch (selected->transform().kind) {
        case 1:
            cartesian = selected;
            if (hasWgs84_) geodetic = registry_[kWgs84GeodeticId];
            break;
        case 2:
            geodetic = selected;
            cartesian = Derive(geodetic, 1);
            break;
        case 3:
        case 4:
            grid = selected;
            geodetic = Derive(grid, 2);
            cartesian = geodetic->transform().kind == 2 ? Derive(geodetic, 1) : EmptyInfo();
            break;
        default:
            break;
    }
    auto install = [&](const InfoPtr& info, int slot) {
        if (!info || info->uuid().is_nil()) return;
        registry_[info->uuid()] = info;
        slots_[slot].set(info->uuid());
    };
    install(grid, cogo::kGrid);
    install(geodetic, cogo::kGeodetic);
    install(cartesian, cogo::kCartesian);
    Changed();
}

InfoPtr GridTransformer::Lookup(const Uuid& id) {
    std::lock_guard guard(lock_);
    auto found = registry_.find(id);
    return found == registry_.end() ? EmptyInfo() : found->second;
}

Uuid GridTransformer::Slot(int slot) {
    std::lock_guard guard(lock_);
    return slots_[slot >= 0 && slot < 6 ? slot : 0].id;
}

const char* GridTransformer::id(int slot) {
    std::lock_guard guard(lock_);
    return slots_[slot >= 0 && slot < 6 ? slot : 0].text.c_str();
}

cogo::ICoordinateSystemInfo* GridTransformer::coordinate_system_info(const char* idText, const char* definition) {
    try {
        const Uuid id = ParseUuid(idText);
        if (definition && *definition) {
            if (id.is_nil()) return new CoordinateSystemInfoImpl();
            InfoPtr info = BuildInfo(definition, id);
            // A definition the coordinate library rejects leaves the registry as it was.
            if (info->uuid().is_nil()) return new CoordinateSystemInfoImpl(*info);
            std::lock_guard guard(lock_);
            registry_[id] = info;
            Changed();
            return new CoordinateSystemInfoImpl(*info);
        }
        return new CoordinateSystemInfoImpl(*Lookup(id.is_nil() ? Slot(cogo::kCurrent) : id));
    } catch (...) {
        return nullptr;
    }
}

void GridTransformer::EnsureLocalGrid(const Position& p) {
    if (hasGrid_.load(std::memory_order_acquire)) return;
    {
        std::lock_guard guard(lock_);
        if (gridBuilt_ || !slots_[cogo::kGrid].id.is_nil()) return;
    }
    Position geodetic(p);
    if (!ConvertToSlot(geodetic, cogo::kGeodetic)) return;
    const InfoPtr base = Lookup(Slot(cogo::kGeodetic));
    if (!base->defined()) return;
    ScriptElement tree;
    if (!ParseTree(base->definition().text, tree)) return;
    const Uuid id = RandomUuid();
    if (!tree.GeoToGrid(geodetic[0], geodetic[1], geodetic[2], true, "CSP_" + UuidText(id))) return;
    InfoPtr grid = BuildDerived(tree, id, base->uuid());
    if (grid->uuid().is_nil()) return;
    std::lock_guard guard(lock_);
    // Another thread may have installed its grid meanwhile; the first one stays.
    if (gridBuilt_ || !slots_[cogo::kGrid].id.is_nil()) return;
    gridBuilt_ = true;
    registry_.erase(slots_[cogo::kGrid].id);
    registry_[id] = grid;
    slots_[cogo::kGrid].set(id);
    Changed();
}

bool GridTransformer::ConvertToGrid(Position& p) {
    EnsureLocalGrid(p);
    return ConvertToSlot(p, cogo::kGrid);
}

bool GridTransformer::ConvertToSlot(Position& p, int slot, InfoPtr* goalInfo) {
    // One look at the slot and both descriptions.
    const Route route = FindRoute(p.system(), slot >= 0 && slot < 6 ? slot : 0, Uuid{});
    const bool ok = ConvertWith(p, route.target, *route.source, *route.goal);
    if (goalInfo) *goalInfo = *route.goal;
    return ok;
}

bool GridTransformer::ConvertTo(Position& p, const Uuid& target) {
    const Route route = FindRoute(p.system(), -1, target);
    return ConvertWith(p, target, *route.source, *route.goal);
}

GridTransformer::Route GridTransformer::FindRoute(const Uuid& from, int slot, const Uuid& to) {
    struct Entry {
        std::uint64_t serial = 0, generation = 0;
        Uuid from, to, target;
        int slot = -1;
        InfoPtr source, goal;
    };
    // Two routes serve the grid quantities (grid to geodetic, geodetic to grid).
    thread_local Entry entries[4];
    thread_local unsigned next = 0;
    const std::uint64_t generation = generation_.load(std::memory_order_acquire);
    for (Entry& e : entries)
        if (e.serial == serial_ && e.generation == generation && e.slot == slot && e.from == from && (slot >= 0 || e.to == to))
            return {e.target, &e.source, &e.goal};
    Entry& e = entries[next++ % 4];
    {
        std::lock_guard guard(lock_);
        e.target = slot >= 0 ? slots_[slot < 6 ? slot : 0].id : to;
        auto source = registry_.find(from), goal = registry_.find(e.target);
        e.source = source == registry_.end() ? EmptyInfo() : source->second;
        e.goal = goal == registry_.end() ? EmptyInfo() : goal->second;
        // What was read belongs to this state: changes are made under the lock.
        e.generation = generation_.load(std::memory_order_relaxed);
    }
    e.serial = serial_;
    e.from = from;
    e.to = to;
    e.slot = slot;
    return {e.target, &e.source, &e.goal};
}

bool GridTransformer::ConvertWith(Position& p, const Uuid& target, const InfoPtr& source, const InfoPtr& goal) {
    Position* one[] = {&p};
    return ConvertEach<1>(one, target, source, goal);
}

bool GridTransformer::ConvertPairWith(Position& a, Position& b, const Uuid& target, const InfoPtr& source, const InfoPtr& goal) {
    Position* two[] = {&a, &b};
    return ConvertEach<2>(two, target, source, goal);
}

GridTransformer::Outcome GridTransformer::Unconverted(const Position& first, const Uuid& target, const InfoPtr& source,
                                                      const InfoPtr& goal, double* t0) {
    if (target.is_nil()) return Outcome::kFails;
    if (!source->defined() || !goal->defined()) return first.system() == target ? Outcome::kStays : Outcome::kFails;
    *t0 = cogo_types::DecimalYear(first.refTime.time());
    const SystemTransform& to = goal->transform();
    return source->transform().id == to.id && std::fabs(*t0 - to.Epoch()) < 1e-8 ? Outcome::kStays : Outcome::kMoves;
}

template <int n>
bool GridTransformer::ConvertEach(Position* const* positions, const Uuid& target, const InfoPtr& source, const InfoPtr& goal) {
    try {
        for (int i = 0; i < n; ++i)
            if (!positions[i]->finite()) return false;
        const Position& first = *positions[0];
        double t0 = 0;
        const Outcome outcome = Unconverted(first, target, source, goal, &t0);
        if (outcome != Outcome::kMoves) return outcome == Outcome::kStays;
        const SystemTransform& from = source->transform();
        const SystemTransform& to = goal->transform();
        const double tOut = to.Epoch();
        if (!from.transform || !to.transform) return false;
        // A companion one step from the other (ECEF or local grid from the
        // geodetic system) at the same epoch: the chain they share would go
        // there and back for nothing.
        const bool sameEpoch = std::fabs(t0 - tOut) < 1e-8;
        const bool down = sameEpoch && !goal->derivedFrom().is_nil() && goal->derivedFrom() == source->uuid() && goal->step();
        const bool up = sameEpoch && !source->derivedFrom().is_nil() && source->derivedFrom() == goal->uuid() && source->step();
        // The converted point in the target system at its epoch (degrees for a geodetic target).
        const auto store = [&to](Position& p, double* r, double epoch) {
            if (to.kind == 2) {
                r[0] /= kDeg;
                r[1] /= kDeg;
            }
            const cogo_types::CalendarTime at = cogo_types::FromDecimalYear(epoch);
            p.set_position(r[0], r[1], r[2]);
            p.set_system(to.id);
            p.refTime.set(at);
        };
        for (int i = 0; i < n; ++i) {
            Position& p = *positions[i];
            double c[3] = {p[0], p[1], p[2]};
            if (from.kind == 2) {
                c[0] *= kDeg;
                c[1] *= kDeg;
            }
            if (down || up) {
                double r[3];
                SpacialReferencing::CSTransBase* step = down ? goal->step().get() : source->step().get();
                const bool ok = down ? step->forward(c[0], c[1], c[2], &r[0], &r[1], &r[2])
                                     : step->inverse(c[0], c[1], c[2], &r[0], &r[1], &r[2]);
                if (!ok || !std::isfinite(r[0]) || !std::isfinite(r[1]) || !std::isfinite(r[2])) return false;
                store(p, r, tOut);
                continue;
            }
            double m[3], r[3];
            // The chains may resolve the epochs in place: each position starts from its own copies.
            double tIn = t0;
            double epoch = tOut;
            if (!from.transform.get()->inverse_t(c[0], c[1], c[2], &tIn, &m[0], &m[1], &m[2], &epoch)) return false;
            if (!std::isfinite(m[0]) || !std::isfinite(m[1]) || !std::isfinite(m[2])) return false;
            double epochOut = tOut;
            if (to.sameFrameStep && epoch > 0 && epoch == epochOut && epoch <= SpacialReferencing::kHtdpLatestEpoch) {
                // What the target's chain would do at one epoch, without running it.
                if (!SpacialReferencing::htdpSameFrameAndEpoch(to.sameFrameStep->geodetic(), m[0], m[1], m[2], &r[0], &r[1],
                                                               &r[2]))
                    return false;
            } else if (!to.transform.get()->forward_t(m[0], m[1], m[2], &epoch, &r[0], &r[1], &r[2], &epochOut)) {
                return false;
            }
            if (!std::isfinite(r[0]) || !std::isfinite(r[1]) || !std::isfinite(r[2])) return false;
            store(p, r, epochOut);
        }
        return true;
    } catch (...) {
        return false;
    }
}

cogo::IPosition* GridTransformer::create_point(double c1, double c2, double c3, const char* idText) {
    try {
        Uuid id = ParseUuid(idText);
        if (id.is_nil()) id = Slot(cogo::kCurrent);
        auto p = std::make_unique<Position>(c1, c2, c3, id);
        p->refTime.set(cogo_types::FromDecimalYear(Lookup(id)->PointEpoch()));
        p->acqTime.set(cogo_types::NowUtc());
        return p.release();
    } catch (...) {
        return nullptr;
    }
}

bool GridTransformer::convert(cogo::IPosition* position, const char* idText) {
    auto* p = const_cast<Position*>(cogo_types::AsPosition(position));
    if (!p) return false;
    Uuid id = ParseUuid(idText);
    if (id.is_nil()) id = Slot(cogo::kCurrent);
    // ConvertWith changes the position only once the whole result is there.
    return ConvertTo(*p, id);
}

void GridTransformer::NorthStep(double lat, double lon, double h, double sinPhi, Position& south, Position& north) const {
    // The meridian is a geodesic: half a step either way is δ = (s/2) / M(φ)
    // in latitude. The arc between φ ± δ exceeds M·2δ by M''·δ³/3, under
    // 1e-12 m for a 100 m step; no geodesic solution is needed.
    const GeodeticSystem& g = Geodetic();
    const double a = g.geodesic ? g.geodesic->EquatorialRadius() : kNaN, f = g.geodesic ? g.geodesic->Flattening() : kNaN;
    const double e2 = f * (2 - f);
    const double w2 = 1 - e2 * sinPhi * sinPhi;
    const double M = a * (1 - e2) / (w2 * std::sqrt(w2));
    const double half = kNorthStep / 2 / M / kDeg;
    if (!(std::fabs(lat) + half < 90)) {
        // At a pole the north step has no direction of its own: the geodesic's.
        double lat1, lon1, lat2, lon2;
        Direct(lat, lon, 180, kNorthStep / 2, &lat1, &lon1);
        Direct(lat, lon, 0, kNorthStep / 2, &lat2, &lon2);
        south.set_position(lat1, lon1, h);
        north.set_position(lat2, lon2, h);
        return;
    }
    south.set_position(lat - half, lon, h);
    north.set_position(lat + half, lon, h);
}

double GridTransformer::GridUnitsPerMetre(int axis) { return Lookup(Slot(cogo::kGrid))->UnitsPerMetre(axis); }

void GridTransformer::GridMetres(const Position& a, const Position& b, double* north, double* east) {
    const InfoPtr grid = Lookup(Slot(cogo::kGrid));
    *north = (b[0] - a[0]) / grid->UnitsPerMetre(0);
    *east = (b[1] - a[1]) / grid->UnitsPerMetre(1);
}

bool GridTransformer::Convergence(const Position& geodetic, double* gamma) {
    Position a(geodetic), b(geodetic);
    NorthStep(geodetic[0], geodetic[1], geodetic[2], std::sin(geodetic[0] * kDeg), a, b);
    // The local grid takes its origin from the point itself, not from a step beside it.
    EnsureLocalGrid(geodetic);
    if (!ConvertToGrid(a) || !ConvertToGrid(b)) return false;
    double dn, de;
    GridMetres(a, b, &dn, &de);
    *gamma = -std::atan2(de, dn) / kDeg;
    return std::isfinite(*gamma);
}

double GridTransformer::scale_factors_and_convergence(const cogo::IPosition* position, double* combined, double* elevation,
                                                      double* grid, double* convergence) {
    double C = kNaN, E = kNaN, G = kNaN;
    const Position* in = cogo_types::AsPosition(position);
    try {
        Position geodetic = in ? *in : Position();
        // The route's description serves until the next FindRoute, without a
        // reference of its own.
        const Route toGeodetic = in ? FindRoute(geodetic.system(), cogo::kGeodetic, Uuid{}) : Route{};
        if (in && ConvertWith(geodetic, toGeodetic.target, *toGeodetic.source, *toGeodetic.goal)) {
            const CoordinateSystemInfoImpl& g = **toGeodetic.goal;
            const double sinPhi = std::sin(geodetic[0] * kDeg);
            E = 1 + geodetic[2] / GaussianRadiusFromSine(g.semi_major_axis(), g.flattening(), sinPhi);
            Position a(geodetic), b(geodetic);
            NorthStep(geodetic[0], geodetic[1], 0, sinPhi, a, b);
            // The local grid is built once, at the first point asked for.
            if (!hasGrid_.load(std::memory_order_acquire)) {
                Position ground(geodetic);
                ground[2] = 0;
                EnsureLocalGrid(ground);
            }
            // Both steps share their systems: one look at the grid slot and the
            // two descriptions serves them (this runs for every point listed).
            const Route route = FindRoute(a.system(), cogo::kGrid, Uuid{});
            const Uuid target = route.target;
            const InfoPtr& source = *route.source;
            const InfoPtr& gridInfo = *route.goal;
            // Without a grid the steps go the long way, each free to build one.
            const bool converted =
                !target.is_nil() ? ConvertPairWith(a, b, target, source, gridInfo) : ConvertToGrid(a) && ConvertToGrid(b);
            if (converted) {
                double dn, de;
                if (!target.is_nil()) {
                    dn = (b[0] - a[0]) / gridInfo->UnitsPerMetre(0);
                    de = (b[1] - a[1]) / gridInfo->UnitsPerMetre(1);
                } else {
                    GridMetres(a, b, &dn, &de);
                }
                const double d = std::hypot(dn, de);
                if (d > 0) G = kNorthStep / d;
                // The same step gives the convergence: a grid's plane coordinates do
                // not depend on the height the step is taken at.
                const double gamma = -std::atan2(de, dn) / kDeg;
                if (convergence && std::isfinite(gamma)) *convergence = gamma;
            }
            if (!std::isnan(G) && !std::isnan(E)) C = G * E;
        }
    } catch (...) {
    }
    const double c = C > 0 ? 1 / C : 1, e = E > 0 ? 1 / E : 1, k = G > 0 ? 1 / G : 1;
    if (combined) *combined = c;
    if (elevation) *elevation = e;
    if (grid) *grid = k;
    return c;
}

double GridTransformer::mean_radius_of_curvature(const cogo::IPosition* position) {
    const InfoPtr g = Lookup(Slot(cogo::kGeodetic));
    const double a = g->semi_major_axis(), f = g->flattening();
    const Position* in = cogo_types::AsPosition(position);
    Position copy = in ? *in : Position();
    if (in && ConvertToSlot(copy, cogo::kGeodetic)) return GaussianRadius(a, f, copy[0] * kDeg);
    return (2 * a + a * (1 - f)) / 3;
}

double GridTransformer::radius_of_curvature(const cogo::IPosition* position, double azimuth) {
    const InfoPtr g = Lookup(Slot(cogo::kGeodetic));
    const double a = g->semi_major_axis(), f = g->flattening();
    const Position* in = cogo_types::AsPosition(position);
    Position copy = in ? *in : Position();
    if (in && ConvertToSlot(copy, cogo::kGeodetic)) {
        const double e2 = f * (2 - f);
        const double s = std::sin(copy[0] * kDeg);
        const double w = 1 - e2 * s * s;
        const double N = a / std::sqrt(w), M = (1 - e2) * a / (w * std::sqrt(w));
        const double sa = std::sin(azimuth), ca = std::cos(azimuth);
        return 1 / (sa * sa / N + ca * ca / M);
    }
    return (2 * a + a * (1 - f)) / 3;
}

}  // namespace cogo_impl
