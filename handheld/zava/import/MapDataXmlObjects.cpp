// Placemarks, parcels and composites of the document as shapes of the open
// map, their coordinates, text data and default layer.
#include "MapDataXmlImporter.h"

#include "XmlTagTable.h"

#include "base/BoundedText.h"

#include <dbschema/SchemaConstants.h>
#include <utils/ValueConversion.h>

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zava {

using q7kdatabase::Shape;
using q7kdatabase::SimpleShape;

namespace {

// Takes one child step for each name, so {"Point", "coordinates"} yields the coordinates element
// inside the Point child. A missing step ends the walk with an empty node, which lets callers test
// just the final result.
pugi::xml_node Chain(pugi::xml_node e, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (!e) return pugi::xml_node();
        e = e.child(n);
    }
    return e;
}

// An absent "type" and an unlisted one both come out as 0. The loops over container members
// compare the tag with the types they accept, so such elements are skipped without touching the
// result.
int TypeTag(pugi::xml_node e) {
    const char* type = Attr(e, "type");
    return type ? XmlTag(type) : tag::Unknown;
}

// The attribute's first character, 0 when it is absent or empty.
char FirstChar(pugi::xml_node e, const char* name) {
    const char* v = Attr(e, name);
    return v ? v[0] : '\0';
}

}  // namespace

DBRes ReadGuidAttribute(pugi::xml_node element, boost::uuids::uuid& id) {
    const char* text = Attr(element, "guid");
    if (!text) return importres::NotFound;
    GUID guid{};
    const DBRes r = q7kdatabase::DBUuidFromString(guid, text);
    id = r == importres::Ok ? Util::ConvertValueType(guid) : boost::uuids::uuid();
    return r;
}

// A missing "type" and one the tag table does not list both give 37. A listed name that is no
// placemark geometry, such as "Curve" (22), gives 24 instead.
DBRes MapDataXmlImporter::ProcessPlacemark(pugi::xml_node placemark) {
    const char* type = Attr(placemark, "type");
    const int t = type ? XmlTag(type) : tag::Unknown;
    switch (t) {
        case tag::Unknown:
            return importres::NoType;
        case tag::Point:
            return AddPoint(placemark, nullptr);
        case tag::Polyline:
            return AddPolyline(placemark, nullptr);
        case tag::Polygon:
            return AddPolygon(placemark);
        default:
            return importres::NotSupported;
    }
}

// The id is handed out only after the point is stored, so a caller that gets a non-zero result
// still holds the nil id it passed in.
DBRes MapDataXmlImporter::AddPoint(pugi::xml_node placemark, boost::uuids::uuid* id) {
    Shape point(1);
    boost::uuids::uuid guid{};
    // An unreadable guid is treated like an absent one here: the placemark is still imported, just
    // without the document's id. StartContainer is stricter.
    if (ReadGuidAttribute(placemark, guid) == importres::Ok) point.SetID(guid);
    point.SetGeodeticType(dbschema::GEODETIC_TYPE_POINT);
    point.SetName(ChildText(placemark, "name"));
    (void)ReadExtendedData(placemark, point);
    Progress(u"Add point", MapNameOrNull(), point.GetName());
    pugi::xml_node coordinates = Chain(placemark, {"Point", "coordinates"});
    if (!coordinates) return importres::NoGeometry;
    DBRes r = ReadCoordinates(coordinates, point);
    if (r != importres::Ok) return r;
    // A point without a position is no point.
    if (point.GetCoordsCount() == 0) return importres::NoGeometry;
    r = AddShapeToMap(point);
    if (r != importres::Ok) return r;
    // Taken from the shape and not from the local guid, which stays nil when the document gave
    // none.
    if (id) *id = point.GetID();
    return importres::Ok;
}

// Stores two shapes: a line (15) that holds the coordinates, and a composite (23) that carries the
// document's guid and text data and lists the line as its member. The id handed out is the line's,
// not the composite's, which is why AddCompositeTrajectory records the member as type 15.
DBRes MapDataXmlImporter::AddPolyline(pugi::xml_node placemark, boost::uuids::uuid* id) {
    Shape composite(23), line(15);
    boost::uuids::uuid guid{};
    if (ReadGuidAttribute(placemark, guid) == importres::Ok) composite.SetID(guid);
    // The document's guid belongs to the composite, so the line needs an id of its own by which
    // the composite can refer to it.
    line.GenerateID();
    const std::u16string name = ChildText(placemark, "name");
    composite.SetName(name);
    line.SetName(name);
    (void)ReadExtendedData(placemark, composite);
    Progress(u"Add polyline", MapNameOrNull(), composite.GetName());
    pugi::xml_node coordinates = Chain(placemark, {"LineString", "coordinates"});
    if (!coordinates) return importres::NoGeometry;
    DBRes r = ReadCoordinates(coordinates, line);
    if (r != importres::Ok) return r;
    // An empty coordinate text stores nothing and still counts as success, with the id left
    // untouched. Inside a composite trajectory that nil id then ends the container with 1.
    if (line.GetCoordsCount() == 0) return importres::Ok;
    composite.SetClosed(false);
    // The member goes in before the composite that refers to it. If this store fails, no composite
    // pointing at a missing line is written.
    r = AddShapeToMap(line);
    if (r != importres::Ok) return r;
    if (id) *id = line.GetID();
    (void)composite.AddObject(line.GetID(), 15, -1);
    return AddShapeToMap(composite);
}

// Builds the same pair of line and composite as AddPolyline, but with the composite closed. Only
// the outer boundary is read; inner ones add nothing to the shape. There is no id to hand out
// because no container here takes polygons as members.
DBRes MapDataXmlImporter::AddPolygon(pugi::xml_node placemark) {
    Shape composite(23), line(15);
    boost::uuids::uuid guid{};
    if (ReadGuidAttribute(placemark, guid) == importres::Ok) composite.SetID(guid);
    line.GenerateID();
    const std::u16string name = ChildText(placemark, "name");
    composite.SetName(name);
    line.SetName(name);
    Progress(u"Add polygon", MapNameOrNull(), composite.GetName());
    (void)ReadExtendedData(placemark, composite);
    pugi::xml_node coordinates = Chain(placemark, {"Polygon", "outerBoundaryIs", "LinearRing", "coordinates"});
    if (!coordinates) return importres::NoGeometry;
    DBRes r = ReadCoordinates(coordinates, line);
    if (r != importres::Ok) return r;
    if (line.GetCoordsCount() == 0) return importres::Ok;
    composite.SetClosed(true);
    (void)composite.AddObject(line.GetID(), 15, -1);
    r = AddShapeToMap(line);
    if (r != importres::Ok) return r;
    return AddShapeToMap(composite);
}

DBRes MapDataXmlImporter::StartContainer(pugi::xml_node folder, int objectType, const char16_t* step, Shape& shape) {
    boost::uuids::uuid guid{};
    const DBRes r = ReadGuidAttribute(folder, guid);
    // Only an absent guid (19) is let through, and the shape then goes on without an id from the
    // document. This check comes first, so a refused container has neither reported progress nor
    // stored members.
    if (r != importres::Ok && r != importres::NotFound) return r;
    if (r == importres::Ok) shape.SetID(guid);
    (void)shape.SetObjectType(static_cast<dbschema::EMapObjectType>(objectType));
    shape.SetName(ChildText(folder, "name"));
    Progress(step, MapNameOrNull(), shape.GetName());
    (void)ReadExtendedData(folder, shape);
    return importres::Ok;
}

// Looks at direct Placemark children only. Each point is stored as a shape of its own before the
// container is, so when one fails the earlier points stay added while the caller returns without
// storing the container.
DBRes MapDataXmlImporter::AddPointMembers(pugi::xml_node folder, Shape& container) {
    for (pugi::xml_node p = folder.child("Placemark"); p; p = p.next_sibling("Placemark")) {
        if (TypeTag(p) != tag::Point) continue;
        boost::uuids::uuid member{};
        const DBRes r = AddPoint(p, &member);
        if (r != importres::Ok) return r;
        // A container refers to its members by id, so a stored point that reports a nil id cannot
        // be listed.
        if (member.is_nil()) return importres::Failure;
        (void)container.AddObject(member, 1, -1);
    }
    return importres::Ok;
}

// The caller's tag doubles as the engine's object type, which works because tags below 33 are
// those types: a "Parcel-Polyline" folder arrives as 5 and is stored as a shape of type 5. The id
// is set only when the parcel itself was stored.
DBRes MapDataXmlImporter::AddParcel(pugi::xml_node folder, int objectType, boost::uuids::uuid* id) {
    Shape parcel;
    DBRes r = StartContainer(folder, objectType, u"Add parcel", parcel);
    if (r != importres::Ok) return r;
    r = AddPointMembers(folder, parcel);
    if (r != importres::Ok) return r;
    r = AddShapeToMap(parcel);
    if (r == importres::Ok && id) *id = parcel.GetID();
    return r;
}

DBRes MapDataXmlImporter::AddCompositePolyline(pugi::xml_node folder) {
    Shape composite;
    DBRes r = StartContainer(folder, 27, u"Add composite polyline", composite);
    if (r != importres::Ok) return r;
    // Only a value starting with '1' closes the line: "1" does, while "true", an empty value and a
    // missing attribute leave it open.
    composite.SetClosed(FirstChar(folder, "Closed") == '1');
    for (pugi::xml_node f = folder.child("Folder"); f; f = f.next_sibling("Folder")) {
        const int t = TypeTag(f);
        // Other nested folders are passed over without an error. The accepted tag (5, 6 or 22) is
        // used twice below, as the parcel's own type and as the member type in the composite.
        if (t != tag::ParcelPolyline && t != tag::ParcelPolygon && t != tag::Curve) continue;
        boost::uuids::uuid member{};
        r = AddParcel(f, t, &member);
        if (r != importres::Ok) return r;
        if (member.is_nil()) return importres::Failure;
        (void)composite.AddObject(member, t, -1);
    }
    return AddShapeToMap(composite);
}

DBRes MapDataXmlImporter::AddCompositePointSet(pugi::xml_node folder) {
    Shape composite;
    DBRes r = StartContainer(folder, 29, u"Add Composite Point Set", composite);
    if (r != importres::Ok) return r;
    r = AddPointMembers(folder, composite);
    if (r != importres::Ok) return r;
    return AddShapeToMap(composite);
}

// Members keep document order across both kinds. A polyline member also leaves its own composite
// in the map, since AddPolyline stores the pair and this container lists just the line.
DBRes MapDataXmlImporter::AddCompositeTrajectory(pugi::xml_node folder) {
    Shape composite;
    DBRes r = StartContainer(folder, 23, u"Add Composite Trajectory", composite);
    if (r != importres::Ok) return r;
    // The flag is set only by a value starting with '0'; without the attribute the lines stay
    // shown.
    composite.SetShowTrajWithoutLines(FirstChar(folder, "ShowLines") == '0');
    for (pugi::xml_node p = folder.child("Placemark"); p; p = p.next_sibling("Placemark")) {
        const int t = TypeTag(p);
        boost::uuids::uuid member{};
        if (t == tag::Point)
            r = AddPoint(p, &member);
        else if (t == tag::Polyline)
            r = AddPolyline(p, &member);
        else
            continue;
        if (r != importres::Ok) return r;
        if (member.is_nil()) return importres::Failure;
        (void)composite.AddObject(member, t == tag::Point ? 1 : 15, -1);
    }
    return AddShapeToMap(composite);
}

// A failed entry does not stop the reading; the first failure is returned after the rest were
// tried. The shape builders here drop that result, so bad text data never keeps a shape out of the
// map.
DBRes MapDataXmlImporter::ReadExtendedData(pugi::xml_node element, SimpleShape& shape) {
    DBRes result = importres::Ok;
    for (pugi::xml_node d = element.child("DataDictionary"); d; d = d.next_sibling("DataDictionary")) {
        for (pugi::xml_node line = d.child("DataLine"); line; line = line.next_sibling("DataLine")) {
            const std::u16string field = ChildText(line, "Field");
            // An entry needs a field name to be kept, whereas a missing value is stored as empty
            // text under its field.
            if (field.empty()) continue;
            const std::u16string value = ChildText(line, "Value");
            Keep(result, shape.AddTextData(field.c_str(), value.c_str()));
        }
    }
    for (pugi::xml_node t = element.child("RecognizeText"); t; t = t.next_sibling("RecognizeText")) {
        std::u16string text;
        if (!GetText(t) || q7kdatabase::DBStrCpy(text, GetText(t), q7kdatabase::CP_UTF8) != 0 || text.empty()) continue;
        Keep(result, shape.AddTextData(u"RecognizedText", text.c_str()));
    }
    return result;
}

namespace {

bool CoordinateSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One finite number at `at` (a leading '+' allowed); false for anything
// else, "inf", "nan" and values beyond the range of a double included.
bool ReadFinite(const char*& at, const char* end, double& value) {
    // std::from_chars does not accept a leading plus sign, so it is stepped over by hand.
    if (at < end && *at == '+') ++at;
    const auto [next, error] = std::from_chars(at, end, value);
    // std::from_chars parses "inf" and "nan" successfully, so the finite check is needed besides
    // the error code.
    if (error != std::errc() || next == at || !std::isfinite(value)) return false;
    at = next;
    return true;
}

}  // namespace

// "lon,lat,height" triples separated by white space, read in one pass. Text
// that is not such triples of finite numbers refuses the whole shape.
DBRes MapDataXmlImporter::ReadCoordinates(pugi::xml_node coordinates, SimpleShape& shape) {
    const char* text = GetText(coordinates);
    // No text means no positions, which is not an error at this level. AddPoint turns the empty
    // list into 21, while the line builders store nothing and return 0.
    if (!text) return importres::Ok;
    q7kdatabase::Coords record;
    record.SetCoordsType(1);
    record.SetDataType(static_cast<dbschema::ECoordsDataType>(0));
    record.SetCoordSysID(Util::ConvertValueType(dbschema::UUID_CSG_WGS_84));
    // Every position is stamped one MapObjectTime_MS after the one before, the first being one
    // step after the current time, so the times rise in document order.
    double time = q7kdatabase::GetCurrentDBTime();
    const char* at = text;
    const char* const end = text + std::strlen(text);
    for (;;) {
        while (at < end && CoordinateSpace(*at)) ++at;
        if (at == end) break;
        double lon = 0, lat = 0, height = 0;
        // "30.5,50.25,120" gives lon 30.5, lat 50.25 and height 120. "30.5,50.25" fails because
        // the text ends before the second comma, "1,2,3,4" because a comma follows the height, and
        // "1, 2,3" because the number parser skips no blanks.
        if (!ReadFinite(at, end, lon) || at == end || *at++ != ',' || !ReadFinite(at, end, lat) || at == end || *at++ != ',' ||
            !ReadFinite(at, end, height) || (at < end && !CoordinateSpace(*at))) {
            // Positions already read are dropped as well, so the shape never keeps the first part
            // of a broken list.
            shape.GetCoordsList().clear();
            return importres::Failure;
        }
        time += q7kdatabase::MapObjectTime_MS;
        // The document puts longitude first and the record latitude first: the example above
        // becomes R1 = 50.25, R2 = 30.5, R3 = 120.
        record.SetR1(lat);
        record.SetR2(lon);
        record.SetR3(height);
        record.SetTime(time);
        (void)shape.AddCoords(record);
    }
    return importres::Ok;
}

// The order matters: the map must be open before its layers can be searched, and the transaction
// is begun for that open map before the first write to it.
DBRes MapDataXmlImporter::AddShapeToMap(Shape& shape) {
    const DBRes opened = OpenMapIfNeeded();
    if (opened != importres::Ok) return opened;
    q7kdatabase::FieldMapDB* map = maps_->GetCurMap();
    if (shape.GetLayer().is_nil()) {
        // The result is dropped on purpose of order: when no layer can be found, the nil id is set
        // on the shape and AddShape's result decides.
        if (currentLayer_.is_nil()) (void)ResolveDefaultLayer();
        shape.SetLayer(currentLayer_);
    }
    const DBRes begun = BeginDocumentTransaction();
    if (begun != importres::Ok) return begun;
    return map->AddShape(shape, true);
}

DBRes MapDataXmlImporter::ResolveDefaultLayer() {
    if (!currentLayer_.is_nil()) return importres::Ok;
    // Inside a layer folder a nil current layer is an error of the document (12), not a reason to
    // fall back on a default.
    if (inLayer_) return importres::BadStructure;
    const DBRes opened = OpenMapIfNeeded();
    if (opened != importres::Ok) return opened;
    q7kdatabase::FieldMapDB* map = maps_->GetCurMap();
    // The public field itself is changed: a caller's 12 becomes 0 and stays 0 for later searches.
    if (layerNumber < 0 || layerNumber > 9) layerNumber = 0;
    q7kdatabase::QueryObject cursor;
    q7kdatabase::Layer layer;
    DBRes r = map->GetFirstLayer(cursor, layer, true);
    if (r != importres::Ok) return r;
    // Kept as the fallback. With layers numbered 1, 2 and 3 and layerNumber 5, the loop finds no
    // match and the first layer is taken.
    const boost::uuids::uuid first = layer.GetID();
    for (; r == importres::Ok; r = map->GetNextLayer(cursor, layer)) {
        if (layer.GetNumber() == layerNumber) {
            // Remembered in the importer, so the shapes that follow skip the search while this
            // layer stays current.
            currentLayer_ = layer.GetID();
            return importres::Ok;
        }
    }
    currentLayer_ = first;
    return importres::Ok;
}

}  // namespace zava
