// TRANSFORM_LIST fragments of single steps written from CRS database rows: a
// stored transformation, a projection, the geodetic/geocentric conversion and
// the geoid adapter. Numbers in their shortest round-trip form with '.';
// parameter values carried to the process-wide transformation epoch.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/XmlWriter.h"

#include "CrsDatabaseAdapters.h"

namespace SpacialReferencing {

// The shortest decimal text that reads back as the same double, '.' whatever
// the locale ("%.15lg" where that is exact).
std::string formatNumber(double value);
// The five XML special characters as entities; broken UTF-8 and control
// characters other than tab and line ends as U+FFFD; other bytes unchanged.
std::string xmlEscape(std::string_view text);
// The same for an attribute value, where tabs and line ends become references.
std::string xmlEscapeAttribute(std::string_view text);

// The CRSOutputType code of a system's kind text (0 for an empty row).
int crsKindOf(const CrsAdapters::CoordinateSystemRow& system);

// The system of an id and zone; an empty row when it is not stored.
CrsAdapters::CoordinateSystemRow readSystem(const CrsAdapters::Connection& db, const std::string& id, const std::string& zone);

// The ellipsoid and prime meridian of a system, each only when stored.
struct SystemDatum {
    bool hasEllipsoid = false, hasMeridian = false;
    double a = 0, f = 0, pm = 0;
};
SystemDatum readDatum(const CrsAdapters::Connection& db, const CrsAdapters::CoordinateSystemRow& system);

// Attribute names and their values (not escaped) in the order written.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// A step element, "<NAME attributes forward="..."/>" (no forward attribute
// without a direction), and a container of steps already written, kept as
// they are; each after its indentation and before a line end, through the
// one writer.
std::string stepElement(std::string_view indent, std::string_view name, const Attributes& attributes, std::optional<bool> forward,
                        xml::EmptyElement empty = xml::EmptyElement::Short);
std::string adapterElement(std::string_view indent, std::string_view name, bool forward, std::string_view steps,
                           std::string_view closingIndent);

// The placeholder a geoid adapter carries for the listing to replace.
inline constexpr std::string_view kGeoidJointAdapter = "GEOID_JOINT_ADAPTER";

struct GeoidAdapterText {
    std::string element;  // empty when no adapter can be made
    CrsAdapters::CoordinateSystemRow base;
    std::string standBy;  // joint adapter from the step's system into base
    CrsAdapters::AreaBounds bounds;
};

class ElementWriter {
public:
    explicit ElementWriter(CrsAdapters::Connection db) : db_(std::move(db)) {}

    std::string modelElement(const CrsAdapters::TransformationRow& row, bool forward) const;
    // Forward projects geodetic to grid coordinates.
    std::string projectionElement(const std::string& projectionId, bool forward, const CrsAdapters::CoordinateSystemRow& base,
                                  CrsAdapters::AreaBounds* bounds = nullptr) const;
    // Forward converts earth-centred to geodetic coordinates.
    std::string geodeticElement(const CrsAdapters::CoordinateSystemRow& system, bool forward,
                                CrsAdapters::AreaBounds* bounds = nullptr) const;
    // The projection of a grid system over its base, with the grid's unit
    // step when it has one (feet, reversed axes).
    std::string gridElement(const CrsAdapters::CoordinateSystemRow& grid, bool forward,
                            const CrsAdapters::CoordinateSystemRow& base, CrsAdapters::AreaBounds* bounds = nullptr) const;
    GeoidAdapterText geoidAdapter(const CrsAdapters::CoordinateSystemRow& horizontal,
                                  const CrsAdapters::CoordinateSystemRow& vertical, const std::string& geoidId,
                                  bool forward) const;

private:
    SystemDatum datumOf(const CrsAdapters::CoordinateSystemRow& system) const { return readDatum(db_, system); }
    Attributes parameterAttributes(const std::string& transformationId, const std::string& modelId, const SystemDatum* source,
                                   const SystemDatum* target, const SystemDatum* base) const;

    CrsAdapters::Connection db_;
};

}  // namespace SpacialReferencing
