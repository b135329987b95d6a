#include "ElementWriters.h"

#include <charconv>

#include "CSTransFactory.h"
#include "DatumInfo.h"
#include "utils/XmlEscape.h"
#include "utils/XmlWriter.h"

namespace SpacialReferencing {

using namespace CrsAdapters;

namespace {

constexpr const char* kUnitModel = "MDL_UNIT_OF_MEASURE";

bool sameSystem(const CoordinateSystemRow& a, const CoordinateSystemRow& b) {
    return a.CoordinateSystemID == b.CoordinateSystemID && a.CoordinateSystemZN == b.CoordinateSystemZN;
}

}  // namespace

std::string stepElement(std::string_view indent, std::string_view name, const Attributes& attributes, std::optional<bool> forward,
                        xml::EmptyElement empty) {
    std::string out;
    xml::Writer w(out, {"", "\n", false, empty});
    w.Raw(indent).Start(name);
    for (const auto& [key, value] : attributes) w.Attribute(key, value);
    if (forward) w.Attribute("forward", *forward ? "true" : "false");
    w.End().Break();
    return out;
}

std::string adapterElement(std::string_view indent, std::string_view name, bool forward, std::string_view steps,
                           std::string_view closingIndent) {
    std::string out;
    xml::Writer w(out);
    w.Raw(indent).Start(name).Attribute("forward", forward ? "true" : "false").Flush().Break();
    w.Raw(steps).Raw(closingIndent).End().Break();
    return out;
}

std::string formatNumber(double value) {
    // The shortest text that reads back as the same double: fifteen digits
    // would turn pi/2 into 1.5707963267949, a latitude beyond the pole.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

namespace {

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    if (n == 3 && ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) >= 0xA0))) return 0;  // overlong, surrogate
    if (n == 4 && ((c == 0xF0 && b(i + 1) < 0x90) || (c == 0xF4 && b(i + 1) >= 0x90))) return 0;  // overlong, too large
    return n;
}

}  // namespace

namespace {

std::string escape(std::string_view text, xml::Context context) {
    // Bytes no XML document may hold (broken UTF-8, control characters)
    // become U+FFFD, so that the document stays readable; the rest goes
    // through the one escaper.
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const std::size_t n = utf8Length(text, i);
        if (n == 0 || (n == 1 && static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            clean += "\xEF\xBF\xBD";
            i += n == 0 ? 1 : n;
            continue;
        }
        clean.append(text.substr(i, n));
        i += n;
    }
    return xml::Escape(std::string_view(clean), context);
}

}  // namespace

std::string xmlEscape(std::string_view text) { return escape(text, xml::Context::Text); }

std::string xmlEscapeAttribute(std::string_view text) { return escape(text, xml::Context::Attribute); }

int crsKindOf(const CoordinateSystemRow& s) {
    const std::string& t = s.CoordinateSystemType;
    if (t == "ECEF") return kCrsEcef;
    if (t == "GEODETIC") return kCrsGeodetic;
    if (t == "GRID") return kCrsGrid;
    if (t == "LOCAL") return kCrsLocal;
    if (t == "VERTICAL") return kCrsVertical;
    return kCrsOther;
}

CoordinateSystemRow readSystem(const Connection& db, const std::string& id, const std::string& zone) {
    CoordinateSystemRow row;
    CoordinateSystemByID query(db);
    query.bind(id, zone);
    query.next(row);
    return row;
}

SystemDatum readDatum(const Connection& db, const CoordinateSystemRow& system) {
    SystemDatum d;
    if (system.CoordinateSystemID.empty()) return d;
    EllipsoidByID ellipsoids(db);
    EllipsoidRow e;
    ellipsoids.bind(system.EllipsoidID);
    if (ellipsoids.next(e) && !e.EllipsoidID.empty()) {
        d.hasEllipsoid = true;
        d.a = e.SemiMajorAxis;
        d.f = e.Flattening;
    }
    PrimeMeridianByID meridians(db);
    PrimeMeridianRow m;
    meridians.bind(system.PrimeMeridianID);
    if (meridians.next(m) && !m.PrimeMeridianID.empty()) {
        d.hasMeridian = true;
        d.pm = m.GreenwichLongitude;
    }
    return d;
}

Attributes ElementWriter::parameterAttributes(const std::string& transformationId, const std::string& modelId,
                                              const SystemDatum* source, const SystemDatum* target,
                                              const SystemDatum* base) const {
    const double epoch = CSTransFactory::GetTransformationEpoch();
    Attributes out;
    TransformationParametersByTransformationModelID parameters(db_);
    TransformationValueByParameterID values(db_);
    parameters.bind(modelId);
    TransformationParameterRow p;
    while (parameters.next(p)) {
        const std::string& name = p.TransformationParameterID;
        TransformationValueRow v;
        values.bind(transformationId, modelId, name);
        std::string value;
        Attributes extra;
        if (values.next(v)) {
            if (!v.StringValue.empty()) {
                value = v.StringValue;
            } else {
                const bool moving = v.EpochYear > 0;
                value = formatNumber(moving && epoch > 0 ? v.DoubleValue + (epoch - v.EpochYear) * v.RatePerYear : v.DoubleValue);
                if (moving) {
                    extra = {{name + "_EPOCH", formatNumber(epoch > 0 ? epoch : v.EpochYear)},
                             {name + "_RATE", formatNumber(v.RatePerYear)}};
                }
            }
        } else {
            // Values the model takes from the systems it joins.
            auto fallback = [&](const SystemDatum* d, std::string_view suffix) {
                if (!d) return;
                if (name == std::string("PAR_SEMI_MAJOR_AXIS").append(suffix) && d->hasEllipsoid)
                    value = formatNumber(d->a);
                else if (name == std::string("PAR_FLATTENING").append(suffix) && d->hasEllipsoid)
                    value = formatNumber(d->f);
                else if (name == std::string("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE").append(suffix) && d->hasMeridian)
                    value = formatNumber(d->pm);
            };
            fallback(source, "_SOURCE");
            fallback(target, "_TARGET");
            fallback(base, "");
        }
        out.emplace_back(name, value);
        out.insert(out.end(), extra.begin(), extra.end());
    }
    return out;
}

std::string ElementWriter::modelElement(const TransformationRow& row, bool forward) const {
    if (row.TransformationModelID == "MDL_SCRIPT") {
        TransformationValueByParameterID values(db_);
        values.bind(row.TransformationID, "MDL_SCRIPT", "PAR_SCRIPT");
        TransformationValueRow v;
        // The stored value is TRANSFORM_LIST text itself.
        const std::string script = values.next(v) && !v.StringValue.empty() ? "\t\t\t" + v.StringValue : std::string();
        return adapterElement("\t\t", "JOINT_ADAPTER", forward, script + "\n", "\t\t");
    }
    const SystemDatum source = datumOf(readSystem(db_, row.SourceCoordinateSystemID, row.SourceCoordinateSystemZN));
    const SystemDatum target = datumOf(readSystem(db_, row.TargetCoordinateSystemID, row.TargetCoordinateSystemZN));
    return stepElement("\t\t", row.TransformationModelID,
                       parameterAttributes(row.TransformationID, row.TransformationModelID, &source, &target, nullptr), forward);
}

std::string ElementWriter::projectionElement(const std::string& projectionId, bool forward, const CoordinateSystemRow& base,
                                             AreaBounds* bounds) const {
    TransformationByID projections(db_);
    projections.bind(projectionId);
    TransformationRow row;
    // A projection that is not stored has no element: the step is not offered.
    if (!projections.next(row) || row.TransformationModelID.empty()) return {};
    if (bounds) *bounds = row.bounds;
    const SystemDatum datum = datumOf(base);
    return stepElement("\t\t", row.TransformationModelID,
                       parameterAttributes(row.TransformationID, row.TransformationModelID, nullptr, nullptr, &datum), forward);
}

std::string ElementWriter::gridElement(const CoordinateSystemRow& grid, bool forward, const CoordinateSystemRow& base,
                                       AreaBounds* bounds) const {
    const std::string projection = projectionElement(grid.ProjectionID, forward, base, bounds);
    if (projection.empty()) return projection;
    // A grid in feet, or with axes against the method's directions, has a unit
    // step stored into it (from no system: the projection's metres): after
    // the projection going forward, before it going back.
    TransformationTo steps(db_);
    steps.bind(grid.CoordinateSystemID, grid.CoordinateSystemZN, "", "");
    TransformationRow row;
    while (steps.next(row)) {
        if (row.TransformationModelID != kUnitModel || !row.SourceCoordinateSystemID.empty()) continue;
        const std::string unit = stepElement(
            "\t\t", kUnitModel, parameterAttributes(row.TransformationID, kUnitModel, nullptr, nullptr, nullptr), forward);
        return forward ? projection + unit : unit + projection;
    }
    return projection;
}

std::string ElementWriter::geodeticElement(const CoordinateSystemRow& system, bool forward, AreaBounds* bounds) const {
    if (bounds) *bounds = system.bounds;
    const SystemDatum d = datumOf(system);
    // Without a stored ellipsoid the conversion would run on a = 0: no step.
    if (!d.hasEllipsoid) return {};
    return stepElement("\t\t", "MDL_GEODETIC",
                       {{"PAR_SEMI_MAJOR_AXIS", formatNumber(d.a)},
                        {"PAR_FLATTENING", formatNumber(d.f)},
                        {"PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE", formatNumber(d.pm)}},
                       forward);
}

GeoidAdapterText ElementWriter::geoidAdapter(const CoordinateSystemRow& H, const CoordinateSystemRow& V,
                                             const std::string& geoidId, bool forward) const {
    GeoidAdapterText result;
    TransformationRow G;
    {
        TransformationByID query(db_);
        query.bind(geoidId);
        query.next(G);
    }
    result.bounds = G.bounds;
    if (G.SourceCoordinateSystemID.empty()) return result;
    const CoordinateSystemRow B = readSystem(db_, G.SourceCoordinateSystemID, G.SourceCoordinateSystemZN);
    const CoordinateSystemRow GV = readSystem(db_, G.TargetVerticalSystemID, G.TargetVerticalSystemZN);
    result.base = B;

    auto pm = [&](const CoordinateSystemRow& s) { return datumOf(s).pm; };
    auto baseOf = [&](const CoordinateSystemRow& s) { return readSystem(db_, s.BaseSystemID, s.BaseSystemZN); };
    auto rotation = [](double d) {
        return stepElement("\t\t\t\t", "MDL_LONGITUDE_ROTATION", {{"PAR_LONGITUDE_OFFSET", formatNumber(d)}}, true,
                           xml::EmptyElement::ShortSpaced);
    };
    auto projection = [&](const CoordinateSystemRow& s, bool direction) {
        const std::string element = gridElement(s, direction, baseOf(s));
        return element.empty() ? std::string() : "\t\t\t\t" + element;
    };

    std::string steps;
    const int hk = crsKindOf(H), bk = crsKindOf(B);
    if (sameSystem(H, B)) {
        steps = stepElement("\t\t\t\t", "MDL_IDENTICAL", {}, std::nullopt, xml::EmptyElement::ShortSpaced);
    } else if (hk == kCrsGeodetic && bk == kCrsGeodetic) {
        const double ph = pm(H), pb = pm(B);
        steps = ph == pb ? stepElement("\t\t\t\t", "MDL_IDENTICAL", {}, std::nullopt, xml::EmptyElement::ShortSpaced)
                         : rotation(ph - pb);
    } else if (hk == kCrsGeodetic && bk == kCrsGrid) {
        const double ph = pm(H), pbb = pm(baseOf(B));
        const std::string p = projection(B, true);
        if (p.empty()) return result;
        steps = (ph != pbb ? rotation(ph - pbb) : std::string()) + p;
    } else if (hk == kCrsGrid && bk == kCrsGeodetic) {
        const double phb = pm(baseOf(H)), pb = pm(B);
        const std::string p = projection(H, false);
        if (p.empty()) return result;
        steps = p + (phb != pb ? rotation(phb - pb) : std::string());
    } else if (hk == kCrsGrid && bk == kCrsGrid) {
        const double phb = pm(baseOf(H)), pbb = pm(baseOf(B));
        const std::string p1 = projection(H, false), p2 = projection(B, true);
        if (p1.empty() || p2.empty()) return result;
        steps = p1 + (phb != pbb ? rotation(phb - pbb) : std::string()) + p2;
    } else {
        return result;
    }
    const std::string standBy = adapterElement("\t\t\t", "JOINT_ADAPTER", true, steps, "\t\t\t");

    std::string vertical;
    if (!sameSystem(GV, V)) {
        TransformationRow t;
        TransformationFromTo down(db_);
        down.bind("", "", GV.CoordinateSystemID, GV.CoordinateSystemZN, "", "", V.CoordinateSystemID, V.CoordinateSystemZN);
        if (down.next(t)) {
            vertical = modelElement(t, true);
        } else {
            TransformationFromTo up(db_);
            up.bind("", "", V.CoordinateSystemID, V.CoordinateSystemZN, "", "", GV.CoordinateSystemID, GV.CoordinateSystemZN);
            if (!up.next(t)) return result;
            vertical = modelElement(t, false);
        }
    }
    result.standBy = standBy;
    const std::string model =
        adapterElement("\t\t\t", "JOINT_ADAPTER", true, "\t\t" + modelElement(G, forward) + vertical, "\t\t\t");
    result.element = adapterElement("\t\t", "GEOID_ADAPTER", forward, std::string(kGeoidJointAdapter) + model, "\t\t");
    return result;
}

}  // namespace SpacialReferencing
