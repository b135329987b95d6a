#include "TransListWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

#include "CSTransBase.h"
#include "CSTransFactory.h"
#include "DatumInfo.h"
#include "grids/DMFilePool.h"
#include "ElementWriters.h"
#include "utils/XmlWriter.h"

namespace SpacialReferencing {

using namespace CrsAdapters;

namespace {

constexpr const char* kLongitudeRotation = "MDL_LONGITUDE_ROTATION";
// Steps a search tree takes at most; the pairs of the two trees are connected
// one by one, so this bounds the listing at a few seconds.
constexpr int kMaxTreeNodes = 512;

// Whether every file an entry's elements name (attributes ending in _FILE)
// is in the data folder. The values are plain file names, which the element
// writers never escape into anything but themselves.
bool filesPresent(const std::string& entry) {
    const std::string folders = CSTransBase::GetDataPathUtf8();
    for (std::size_t at = entry.find("_FILE=\""); at != std::string::npos; at = entry.find("_FILE=\"", at + 1)) {
        const std::size_t start = at + 7, end = entry.find('"', start);
        if (end == std::string::npos) break;
        const std::string name = entry.substr(start, end - start);
        if (!name.empty() && !DMFilePool::Exists(folders, name)) return false;
    }
    return true;
}

bool sameSystem(const CoordinateSystemRow& a, const CoordinateSystemRow& b) {
    return a.CoordinateSystemID == b.CoordinateSystemID && a.CoordinateSystemZN == b.CoordinateSystemZN;
}

struct Node {
    CoordinateSystemRow fromSystem, fromVertical, toSystem, toVertical, geoidBase;
    std::string geoidJointAdapter, element;
    AreaBounds bounds;
    std::string name;
    double accuracy = 0;  // metres; conversions are exact
    std::vector<std::unique_ptr<Node>> children;
    Node* parent = nullptr;
    bool sourceSide = true;
};

bool samePosition(const Node& a, const Node& b) {
    return sameSystem(a.toSystem, b.toSystem) && sameSystem(a.toVertical, b.toVertical);
}

void preOrder(Node& node, std::vector<Node*>& out) {
    out.push_back(&node);
    for (auto& child : node.children) preOrder(*child, out);
}

std::vector<Node*> preOrder(Node& root) {
    std::vector<Node*> out;
    preOrder(root, out);
    return out;
}

// Cuts the tree below every node whose position is one of others'.
void prune(Node& node, const std::vector<Node*>& others) {
    const bool met = std::any_of(others.begin(), others.end(), [&](const Node* o) { return samePosition(node, *o); });
    if (met) {
        node.children.clear();
        return;
    }
    for (auto& child : node.children) prune(*child, others);
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "ITRF" ECEF systems sit on the WGS 84 geodetic systems of the same frame.
std::string geodeticCounterpartId(std::string id) {
    replaceAll(id, "CSE_ITRF", "CSG_WGS_84_ITRF");
    replaceAll(id, "CSE_", "CSG_");
    return id;
}

// The accuracy a stored transformation's remarks give ("...; accuracy 2 m"),
// unknown ones counting as worse than any known.
double accuracyOf(const TransformationRow& row) {
    constexpr double kUnknown = 1e9;
    const std::size_t at = row.Remarks.find("accuracy ");
    if (at == std::string::npos) return kUnknown;
    const char* begin = row.Remarks.c_str() + at + 9;
    char* end = nullptr;
    const double metres = std::strtod(begin, &end);
    return end != begin && metres >= 0 ? metres : kUnknown;
}

bool isEmptyBox(const AreaBounds& b) { return b.south == 0 && b.north == 0 && b.west == 0 && b.east == 0; }

// Area of a box on the unit sphere.
double boxArea(const AreaBounds& b) {
    if (isEmptyBox(b)) return 0;
    double width = b.east - b.west;
    if (width < 0) width += 2 * std::numbers::pi;
    return std::max(0.0, (std::sin(b.north) - std::sin(b.south)) * width);
}

// One written candidate and what the default choice weighs.
struct Entry {
    std::string text;          // not selected
    std::string selected;      // the same selected
    double coverage;           // share of the area both systems apply to inside the entry's bounds
    double accuracy;           // metres, summed over the chain
    bool filesPresent = true;  // every grid or model file it names is in the data folder
};

// A candidate's TRANSFORM element: its name, then each bound and the
// selection on lines of their own, then the steps (written by the element
// writers, kept as they are).
std::string entryText(const std::string& name, const AreaBounds& bounds, const std::string& steps, bool selected) {
    std::string out;
    xml::Writer w(out);
    w.Raw("\t").Start("TRANSFORM").Attribute("NAME", name);
    const std::pair<const char*, double> attributes[] = {{"SOUTH_BOUND_LAT", bounds.south},
                                                         {"NORTH_BOUND_LAT", bounds.north},
                                                         {"WEST_BOUND_LON", bounds.west},
                                                         {"EAST_BOUND_LON", bounds.east}};
    for (const auto& [key, value] : attributes) w.Attribute(key, formatNumber(value), " \n\t");
    w.Attribute("selected", selected ? "true" : "false", " \n\t").Flush().Break();
    w.Raw(steps).Raw("\t").End().Break();
    return out;
}

class Listing {
public:
    Listing(const Connection& db, const TransListRequest& request) : db_(db), request_(request), writer_(db), names_(db) {}

    void run(xml::Writer& w);

private:
    std::string display(const std::string& id) { return names_.lookup(id, request_.languageId); }
    // Stored transformations from (or into) a system with a vertical system.
    std::vector<TransformationRow> storedSteps(bool from, const CoordinateSystemRow& system, const std::string& verticalId,
                                               const std::string& verticalZone);
    void expand(Node& node, const std::string& geoidId);
    void addChild(Node& parent, std::unique_ptr<Node> child, const std::string& geoidId);
    std::vector<Node> connect(const Node& s, const Node& t);
    void writeEntries(const Node& s, const Node& t, std::vector<Node>& candidates);
    std::string body(const std::vector<const Node*>& chain);
    void head(xml::Writer& w, const AreaBounds& bounds);
    std::string compositeName(const std::string& id, const std::string& zone, const std::string& vId, const std::string& vZone);

    const Connection& db_;
    const TransListRequest& request_;
    ElementWriter writer_;
    LocalizedNames names_;
    std::vector<Entry> entries_;
    AreaBounds weighedArea_;
    int sourceNodes_ = 0, targetNodes_ = 0;
};

void Listing::addChild(Node& parent, std::unique_ptr<Node> child, const std::string& geoidId) {
    if (child->toSystem.CoordinateSystemID.empty() || child->element.empty()) return;
    // A catalogue of many interlinked local systems has more chains than can be
    // listed; past the bound a tree takes no more steps (the chains found
    // stay), so the listing's cost is bounded whatever the catalogue holds.
    int& count = parent.sourceSide ? sourceNodes_ : targetNodes_;
    if (count >= kMaxTreeNodes) return;
    for (const auto& sibling : parent.children)
        if (samePosition(*sibling, *child)) return;
    for (const Node* above = parent.parent; above; above = above->parent)
        if (samePosition(*above, *child)) return;
    child->sourceSide = parent.sourceSide;
    child->parent = &parent;
    ++count;
    parent.children.push_back(std::move(child));
    expand(*parent.children.back(), geoidId);
}

std::vector<TransformationRow> Listing::storedSteps(bool from, const CoordinateSystemRow& system, const std::string& verticalId,
                                                    const std::string& verticalZone) {
    std::vector<TransformationRow> rows;
    TransformationRow row;
    if (from) {
        TransformationFrom query(db_);
        query.bind(system.CoordinateSystemID, system.CoordinateSystemZN, verticalId, verticalZone);
        while (query.next(row)) rows.push_back(row);
    } else {
        TransformationTo query(db_);
        query.bind(system.CoordinateSystemID, system.CoordinateSystemZN, verticalId, verticalZone);
        while (query.next(row)) rows.push_back(row);
    }
    return rows;
}

void Listing::expand(Node& node, const std::string& geoidId) {
    const CoordinateSystemRow H = node.toSystem, V = node.toVertical;
    const int hk = crsKindOf(H), vk = crsKindOf(V);
    const bool side = node.sourceSide;
    auto make = [&](const CoordinateSystemRow& to, const CoordinateSystemRow& toV) {
        auto child = std::make_unique<Node>();
        child->fromSystem = H;
        child->fromVertical = V;
        child->toSystem = to;
        child->toVertical = toV;
        return child;
    };
    if ((hk == kCrsGeodetic || hk == kCrsGrid) && vk == kCrsVertical) {
        GeoidAdapterText adapter = writer_.geoidAdapter(H, V, geoidId, !side);
        auto child = make(H, CoordinateSystemRow());
        child->geoidBase = std::move(adapter.base);
        child->geoidJointAdapter = std::move(adapter.standBy);
        child->element = std::move(adapter.element);
        child->bounds = adapter.bounds;
        child->name = display(V.CoordinateSystemID);
        addChild(node, std::move(child), geoidId);
    }
    if (hk == kCrsGrid && !H.ProjectionID.empty() && !H.BaseSystemID.empty()) {
        const CoordinateSystemRow base = readSystem(db_, H.BaseSystemID, H.BaseSystemZN);
        auto child = make(base, V);
        child->element = writer_.gridElement(H, !side, base, &child->bounds);
        child->name = display(H.ProjectionID);
        addChild(node, std::move(child), geoidId);
    }
    if (hk == kCrsGeodetic && vk == kCrsOther && !H.BaseSystemID.empty()) {
        const CoordinateSystemRow base = readSystem(db_, H.BaseSystemID, H.BaseSystemZN);
        auto child = make(base, CoordinateSystemRow());
        child->element = writer_.geodeticElement(H, !side, &child->bounds);
        child->name = display(base.CoordinateSystemID);
        addChild(node, std::move(child), geoidId);
    }
    if (hk == kCrsGeodetic && vk == kCrsOther) {
        // Prime meridian changes: the same datum's coordinates from another
        // meridian, one stored longitude rotation away.
        for (const bool from : {true, false}) {
            for (const auto& t : storedSteps(from, H, "", "")) {
                if (t.TransformationModelID != kLongitudeRotation) continue;
                auto child = make(from ? readSystem(db_, t.TargetCoordinateSystemID, t.TargetCoordinateSystemZN)
                                       : readSystem(db_, t.SourceCoordinateSystemID, t.SourceCoordinateSystemZN),
                                  CoordinateSystemRow());
                child->element = writer_.modelElement(t, from ? side : !side);
                child->bounds = t.bounds;
                child->name = display(t.TransformationID);
                child->accuracy = accuracyOf(t);
                addChild(node, std::move(child), geoidId);
            }
        }
    }
    if (hk == kCrsLocal) {
        struct Step {
            bool from, withVertical;
        };
        for (const Step step : {Step{true, true}, Step{true, false}, Step{false, true}, Step{false, false}}) {
            const std::string vId = step.withVertical ? V.CoordinateSystemID : std::string();
            const std::string vZone = step.withVertical ? V.CoordinateSystemZN : std::string();
            for (const auto& t : storedSteps(step.from, H, vId, vZone)) {
                const CoordinateSystemRow to = step.from
                                                   ? readSystem(db_, t.TargetCoordinateSystemID, t.TargetCoordinateSystemZN)
                                                   : readSystem(db_, t.SourceCoordinateSystemID, t.SourceCoordinateSystemZN);
                const CoordinateSystemRow toV = !step.withVertical ? V
                                                : step.from ? readSystem(db_, t.TargetVerticalSystemID, t.TargetVerticalSystemZN)
                                                            : readSystem(db_, t.SourceVerticalSystemID, t.SourceVerticalSystemZN);
                auto child = make(to, toV);
                child->element = writer_.modelElement(t, step.from ? side : !side);
                child->bounds = t.bounds;
                child->name = display(t.TransformationID);
                child->accuracy = accuracyOf(t);
                addChild(node, std::move(child), geoidId);
            }
        }
    }
}

std::vector<Node> Listing::connect(const Node& s, const Node& t) {
    std::vector<Node> out;
    auto candidate = [&](const TransformationRow& row, bool forward) {
        Node c;
        c.fromSystem = s.toSystem;
        c.fromVertical = s.toVertical;
        c.toSystem = t.toSystem;
        c.toVertical = t.toVertical;
        c.element = writer_.modelElement(row, forward);
        c.bounds = row.bounds;
        c.name = display(row.TransformationID);
        c.accuracy = accuracyOf(row);
        out.push_back(std::move(c));
    };
    auto rowsBetween = [&](const Node& a, const Node& b) {
        std::vector<TransformationRow> rows;
        TransformationFromTo query(db_);
        query.bind(a.toSystem.CoordinateSystemID, a.toSystem.CoordinateSystemZN, a.toVertical.CoordinateSystemID,
                   a.toVertical.CoordinateSystemZN, b.toSystem.CoordinateSystemID, b.toSystem.CoordinateSystemZN,
                   b.toVertical.CoordinateSystemID, b.toVertical.CoordinateSystemZN);
        TransformationRow row;
        while (query.next(row)) rows.push_back(row);
        return rows;
    };
    for (const auto& row : rowsBetween(s, t)) candidate(row, true);
    if (samePosition(s, t)) {
        Node c;
        c.fromSystem = s.toSystem;
        c.fromVertical = s.toVertical;
        c.toSystem = t.toSystem;
        c.toVertical = t.toVertical;
        c.element = stepElement("\t\t", "MDL_IDENTICAL", {}, std::nullopt, xml::EmptyElement::ShortSpaced);
        c.name = "Identical Transformation";
        c.bounds = intersectBounds(s.toSystem.bounds, t.toSystem.bounds);
        out.push_back(std::move(c));
        return out;
    }
    for (const auto& row : rowsBetween(t, s)) candidate(row, false);

    if (crsKindOf(s.toSystem) == kCrsEcef && crsKindOf(t.toSystem) == kCrsEcef && s.toVertical.CoordinateSystemID.empty() &&
        t.toVertical.CoordinateSystemID.empty() &&
        !(crsKindOf(s.fromSystem) == kCrsGeodetic && crsKindOf(t.fromSystem) == kCrsGeodetic)) {
        const std::string gs = geodeticCounterpartId(s.toSystem.CoordinateSystemID);
        const std::string gt = geodeticCounterpartId(t.toSystem.CoordinateSystemID);
        auto sevenParameter = [&](const std::string& from, const std::string& fromZone, const std::string& to,
                                  const std::string& toZone, const Node& a, const Node& b, bool forward) {
            std::vector<TransformationRow> rows;
            TransformationFromTo query(db_);
            query.bind(from, fromZone, "", "", to, toZone, "", "");
            TransformationRow row;
            while (query.next(row))
                if (row.TransformationModelID == "MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION") rows.push_back(row);
            for (auto& r : rows) {
                r.SourceCoordinateSystemID = a.toSystem.CoordinateSystemID;
                r.SourceCoordinateSystemZN = a.toSystem.CoordinateSystemZN;
                r.SourceVerticalSystemID = a.toVertical.CoordinateSystemID;
                r.SourceVerticalSystemZN = a.toVertical.CoordinateSystemZN;
                r.TargetCoordinateSystemID = b.toSystem.CoordinateSystemID;
                r.TargetCoordinateSystemZN = b.toSystem.CoordinateSystemZN;
                r.TargetVerticalSystemID = b.toVertical.CoordinateSystemID;
                r.TargetVerticalSystemZN = b.toVertical.CoordinateSystemZN;
                candidate(r, forward);
            }
        };
        sevenParameter(gs, s.toSystem.CoordinateSystemZN, gt, t.toSystem.CoordinateSystemZN, s, t, true);
        sevenParameter(gt, t.toSystem.CoordinateSystemZN, gs, s.toSystem.CoordinateSystemZN, t, s, false);
    }
    return out;
}

std::string Listing::body(const std::vector<const Node*>& chain) {
    std::string out;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const Node& m = *chain[i];
        if (m.geoidBase.CoordinateSystemID.empty()) {
            out += m.element;
            continue;
        }
        const CoordinateSystemRow& B = m.geoidBase;
        auto bare = [&](const CoordinateSystemRow& system, const CoordinateSystemRow& vertical) {
            return sameSystem(system, B) && vertical.CoordinateSystemID.empty();
        };
        std::vector<const Node*> sub;
        std::optional<bool> direction;
        for (std::size_t f = 0; f < i && !direction; ++f) {
            const Node& n = *chain[f];
            if (n.sourceSide ? bare(n.fromSystem, n.fromVertical) : bare(n.toSystem, n.toVertical)) {
                sub.assign(chain.begin() + static_cast<std::ptrdiff_t>(f), chain.begin() + static_cast<std::ptrdiff_t>(i));
                direction = false;
            }
        }
        for (std::size_t f = i + 1; f < chain.size() && !direction; ++f) {
            const Node& n = *chain[f];
            if (n.sourceSide ? bare(n.toSystem, n.toVertical) : bare(n.fromSystem, n.fromVertical)) {
                sub.assign(chain.begin() + static_cast<std::ptrdiff_t>(i + 1),
                           chain.begin() + static_cast<std::ptrdiff_t>(f + 1));
                direction = true;
            }
        }
        const std::string replacement =
            direction ? adapterElement("\t\t", "JOINT_ADAPTER", *direction, body(sub), "\t\t") : m.geoidJointAdapter;
        std::string element = m.element;
        replaceAll(element, kGeoidJointAdapter, replacement);
        out += element;
    }
    return out;
}

void Listing::writeEntries(const Node& s, const Node& t, std::vector<Node>& candidates) {
    std::vector<const Node*> sourcePath, targetPath;
    for (const Node* n = &s; n; n = n->parent)
        if (!n->element.empty()) sourcePath.insert(sourcePath.begin(), n);
    for (const Node* n = &t; n; n = n->parent)
        if (!n->element.empty()) targetPath.push_back(n);
    for (const Node& c : candidates) {
        std::vector<const Node*> chain = sourcePath;
        const bool identity = c.element.find("<MDL_IDENTICAL") != std::string::npos;
        if (!(identity && (!sourcePath.empty() || !targetPath.empty()))) chain.push_back(&c);
        chain.insert(chain.end(), targetPath.begin(), targetPath.end());

        std::string name;
        AreaBounds bounds{-std::numbers::pi / 2, std::numbers::pi / 2, -std::numbers::pi, std::numbers::pi};
        double accuracy = 0;
        for (const Node* m : chain) {
            if (!m->name.empty()) name += (name.empty() ? "" : " / ") + m->name;
            // A step without a stored area restricts nothing.
            if (!isEmptyBox(m->bounds)) bounds = intersectBounds(m->bounds, bounds);
            accuracy += m->accuracy;
        }
        const std::string steps = body(chain);
        std::string entry = entryText(name, bounds, steps, false);
        const double sourceArea = boxArea(weighedArea_);
        const double coverage = sourceArea > 0 ? boxArea(intersectBounds(bounds, weighedArea_)) / sourceArea : boxArea(bounds);
        const bool present = filesPresent(entry);
        entries_.push_back({std::move(entry), entryText(name, bounds, steps, true), coverage, accuracy, present});
    }
}

std::string Listing::compositeName(const std::string& id, const std::string& zone, const std::string& vId,
                                   const std::string& vZone) {
    std::string name = display(id);
    if (!zone.empty()) name += " / " + display(zone);
    if (!vId.empty()) {
        name += " | " + display(vId);
        if (!vZone.empty()) name += " / " + display(vZone);
    }
    return name;
}

// The document's start tag, each attribute on a line of its own.
void Listing::head(xml::Writer& w, const AreaBounds& bounds) {
    const auto& r = request_;
    const std::pair<const char*, std::string> attributes[] = {
        {"SOURCE_COORDINATE_SYSTEM_NAME", compositeName(r.sourceId, r.sourceZone, r.sourceVerticalId, r.sourceVerticalZone)},
        {"SOURCE_COORDINATE_SYSTEM_ID", r.sourceId},
        {"SOURCE_COORDINATE_SYSTEM_ZN", r.sourceZone},
        {"SOURCE_VERTICAL_SYSTEM_ID", r.sourceVerticalId},
        {"SOURCE_VERTICAL_SYSTEM_ZN", r.sourceVerticalZone},
        {"TARGET_COORDINATE_SYSTEM_NAME", compositeName(r.targetId, r.targetZone, r.targetVerticalId, r.targetVerticalZone)},
        {"TARGET_COORDINATE_SYSTEM_ID", r.targetId},
        {"TARGET_COORDINATE_SYSTEM_ZN", r.targetZone},
        {"TARGET_VERTICAL_SYSTEM_ID", r.targetVerticalId},
        {"TARGET_VERTICAL_SYSTEM_ZN", r.targetVerticalZone},
        {"SOUTH_BOUND_LAT", formatNumber(bounds.south)},
        {"NORTH_BOUND_LAT", formatNumber(bounds.north)},
        {"WEST_BOUND_LON", formatNumber(bounds.west)},
        {"EAST_BOUND_LON", formatNumber(bounds.east)},
        {"EPOCH", formatNumber(CSTransFactory::GetTransformationEpoch())},
        {"LANGUAGE_ID", r.languageId},
        {"GENERATOR", std::string("CRSMATH ") + kCrsmathVersion},
    };
    w.Start("TRANSFORM_LIST");
    for (const auto& [key, value] : attributes) w.Attribute(key, value, " \n\t");
    w.Flush(" \n").Break();
}

std::string noTransformationEntry(bool selected) {
    std::string out;
    xml::Writer w(out, {"", "\n", false, xml::EmptyElement::ShortSpaced});
    w.Raw("\t").Start("TRANSFORM").Attribute("NAME", "No transformation").Attribute("selected", selected ? "true" : "false");
    w.Flush().Break().Raw("\t\t").Start("MDL_NONE").End().Break().Raw("\t").End().Break();
    return out;
}

// The default candidate: of those whose files are all present (as PROJ
// discards operations whose grids it cannot find), the one whose bounds
// cover most of the area both systems apply to (the source system's, where
// the target is a world system), of those the most accurate, of those the
// first found.
std::size_t defaultChoice(const std::vector<Entry>& entries) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const Entry &e = entries[i], &b = entries[best];
        if (e.filesPresent != b.filesPresent) {
            if (e.filesPresent) best = i;
            continue;
        }
        // Areas that differ by rounding alone count as equal.
        const double margin = 1e-9 * std::max(e.coverage, b.coverage);
        if (e.coverage > b.coverage + margin || (e.coverage >= b.coverage - margin && e.accuracy < b.accuracy)) best = i;
    }
    return best;
}

void Listing::run(xml::Writer& w) {
    const auto& r = request_;
    const CoordinateSystemRow source = readSystem(db_, r.sourceId, r.sourceZone);
    const CoordinateSystemRow sourceVertical = readSystem(db_, r.sourceVerticalId, r.sourceVerticalZone);
    const CoordinateSystemRow target = readSystem(db_, r.targetId, r.targetZone);
    const CoordinateSystemRow targetVertical = readSystem(db_, r.targetVerticalId, r.targetVerticalZone);
    const AreaBounds documentBounds = intersectBounds(source.bounds, target.bounds);
    // Where both systems apply: the source's area itself when the target is a
    // world system, the target's when the source is one (conversions from
    // WGS 84 weigh the candidates over the target's area).
    weighedArea_ = !isEmptyBox(documentBounds) ? documentBounds : isEmptyBox(source.bounds) ? target.bounds : source.bounds;

    if (!source.CoordinateSystemID.empty() && !target.CoordinateSystemID.empty()) {
        Node sourceRoot, targetRoot;
        sourceRoot.sourceSide = true;
        sourceRoot.toSystem = source;
        sourceRoot.toVertical = sourceVertical;
        sourceRoot.bounds = source.bounds;
        targetRoot.sourceSide = false;
        targetRoot.toSystem = target;
        targetRoot.toVertical = targetVertical;
        targetRoot.bounds = source.bounds;
        expand(sourceRoot, r.sourceGeoidId);
        expand(targetRoot, r.targetGeoidId);

        prune(targetRoot, preOrder(sourceRoot));
        prune(sourceRoot, preOrder(targetRoot));
        const std::vector<Node*> S = preOrder(sourceRoot), R = preOrder(targetRoot);
        for (const Node* s : S)
            for (const Node* t : R) {
                std::vector<Node> candidates = connect(*s, *t);
                writeEntries(*s, *t, candidates);
            }
    }
    if (entries_.empty()) entries_.push_back({noTransformationEntry(false), noTransformationEntry(true), 0, 0});

    // Byte order of the unselected texts without duplicates; the default
    // choice is written selected.
    const Entry& chosen = entries_[defaultChoice(entries_)];
    std::vector<const Entry*> order;
    order.reserve(entries_.size());
    for (const auto& entry : entries_) order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->text < b->text; });
    order.erase(std::unique(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->text == b->text; }),
                order.end());

    head(w, documentBounds);
    for (const Entry* entry : order) w.Raw(entry->text == chosen.text ? chosen.selected : entry->text);
    w.End().Break();
}

}  // namespace

AreaBounds intersectBounds(const AreaBounds& a, const AreaBounds& bIn) {
    constexpr AreaBounds kEmpty{};
    AreaBounds A = a, B = bIn;
    // No area has such bounds (the reader refuses them); past 1000 rad a turn
    // would be lost in the rounding of the shifts below.
    constexpr double kMaxAngle = 1e3;
    for (const AreaBounds* box : {&A, &B})
        for (const double v : {box->south, box->north, box->west, box->east})
            if (!(std::fabs(v) <= kMaxAngle)) return kEmpty;
    if (B.east < B.west) B.east += 2 * std::numbers::pi;
    if (A.east < A.west) A.east += 2 * std::numbers::pi;
    const double widthA = A.east - A.west, widthB = B.east - B.west;
    if (widthA <= 0 || widthB <= 0 || A.north - A.south <= 0 || B.north - B.south <= 0) return kEmpty;
    AreaBounds out;
    out.south = std::max(A.south, B.south);
    out.north = std::min(A.north, B.north);
    if (out.north - out.south <= 0) return kEmpty;
    const bool bNarrower = widthB < widthA;
    const AreaBounds& inner = bNarrower ? B : A;
    const AreaBounds& outer = bNarrower ? A : B;
    double wo = outer.west, eo = outer.east;
    const double wi = inner.west, ei = inner.east;
    // Whole turns at once, so the cost does not grow with the longitudes; the
    // loops after each step only mend the rounding of the quotient.
    const double turn = 2 * std::numbers::pi;
    if (eo < wi) {
        const double k = std::ceil((wi - eo) / turn);
        wo += k * turn, eo += k * turn;
        while (eo < wi) wo += turn, eo += turn;
    }
    if (wo > wi) {
        const double k = std::ceil((wo - wi) / turn);
        wo -= k * turn, eo -= k * turn;
        while (wo > wi) wo -= turn, eo -= turn;
    }
    if (wo <= wi && wi <= eo) {
        out.west = wi;
        out.east = (ei > eo && ei < wo + 2 * std::numbers::pi) ? eo : ei;
    } else if (wo + 2 * std::numbers::pi <= ei && ei <= eo + 2 * std::numbers::pi) {
        out.west = wo + 2 * std::numbers::pi;
        out.east = ei;
    } else {
        return kEmpty;
    }
    return out;
}

std::string writeTransList(const Connection& db, const TransListRequest& request) {
    clearAreaErrors();
    std::string out;
    xml::Writer w(out);
    w.Declaration("utf-8", true).Break();
    Listing(db, request).run(w);
    return out;
}

}  // namespace SpacialReferencing
