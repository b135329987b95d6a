/*
 * Turns a KML document into points, parcels, lines and coordinate systems, appended to the three
 * vectors the reader was constructed with. ReadFile loads the bytes, and ReadBytes streams the
 * parsed document into OnTag and OnText. OnTag keeps the flags for what is open and sets target_,
 * the field the next text belongs to; OnText stores the text there. Records are built in point_,
 * parcel_, line_ and system_ and appended at an end tag, so events must arrive in document order.
 */
#include "KMLReader.h"

#include "kml/Coordinates.h"
#include "utils/Text.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fieldlink {

namespace {

// Start tags arrive with their attributes, so they are matched by prefix. The attribute named in
// the literal must therefore come first in the tag, with the same spacing and quotes.
bool Begins(const std::u16string& text, std::u16string_view literal) {
    return text.size() >= literal.size() && std::u16string_view(text).substr(0, literal.size()) == literal;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string U16(std::string_view text) { return text::Utf8ToUtf16(text); }

}  // namespace

// The outputs are written only after the whole triple has parsed, so on false the caller's values
// stay as they were. "24.5,60.1,12" gives lon 24.5, lat 60.1 and height 12.
bool ParseCoordinateTriple(std::u16string_view text, double& lon, double& lat, double& height) {
    kml::Tuple v;
    if (!kml::ParseTriple(text::Utf16ToUtf8(text), v)) return false;
    lon = v[0];
    lat = v[1];
    height = v[2];
    return true;
}

bool CKMLReader::ReadFile(const std::u16string& path) {
    const std::filesystem::path file(text::Utf16ToUtf8(path));
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    // Some platforms let a stream open a directory, so an open stream alone does not prove there
    // is a file to read.
    if (!in || std::filesystem::is_directory(file, ec)) return false;
    // A document the codec would refuse is not read into memory first.
    const auto size = std::filesystem::file_size(file, ec);
    // Still true: the file exists and could be opened, it just contributes nothing. If the size
    // cannot be determined, reading goes ahead.
    if (!ec && size > kml::kMaxDocumentBytes) return true;
    std::ostringstream bytes;
    // For an empty file this sets failbit on bytes, but str() still gives an empty string, on
    // which ReadBytes returns at once.
    bytes << in.rdbuf();
    ReadBytes(bytes.str());
    return true;
}

void CKMLReader::ReadBytes(std::string_view bytes) {
    if (bytes.empty()) return;
    // Being local to a member function, this adapter may call the private OnTag and OnText.
    struct Tags : kml::Element::Visitor {
        CKMLReader& r;
        explicit Tags(CKMLReader& reader) : r(reader) {}
        void OnStart(const kml::Element& e) override { r.OnTag(TagOpen, U16(e.StartTagSource())); }
        void OnEnd(const kml::Element& e) override { r.OnTag(TagClose, U16(e.Name())); }
        void OnText(std::string_view text) override { r.OnText(U16(text)); }
        void OnCData(std::string_view text) override { r.OnTag(TagSpecial, u"DATA[" + U16(text) + u"]"); }
    } tags(*this);
    // An error thrown while doc is constructed comes before the first event, so the output vectors
    // are still unchanged.
    try {
        // The tags are streamed, so no nesting is too deep for the reader.
        const kml::Document doc(bytes, kml::kAnyDepth);
        doc.Root().Stream(tags);
    } catch (const kml::Error&) {
        // Not a document: nothing is taken from it.
    }
}

// The owner records the point's position in the whole points_ vector, counting points that were
// there beforehand: with 10 already stored, the next index is 10. Removing or reordering points
// afterwards would break these links.
void CKMLReader::AppendPoint(TKMLPoint point, TKMLObject* owner) {
    points_.push_back(std::move(point));
    if (owner) owner->pointIndexes.push_back(static_cast<int32_t>(points_.size() - 1));
}

void CKMLReader::OnTag(int kind, const std::u16string& tag) {
    // Text counts only directly after the tag that asked for it; any other tag in between cancels
    // the target.
    target_ = None;
    if (Begins(tag, u"Folder type=\"Parcel-Polygon\"") || Begins(tag, u"Folder type=\"Parcel-Polyline\"")) {
        inParcel_ = true;
        inPoint_ = false;
        point_ = {};
        pointPlaced_ = false;
        parcel_ = {};
        parcel_.kind = Begins(tag, u"Folder type=\"Parcel-Polygon\"") ? 6 : 5;
    }
    // The parcel is appended only here, after its points have added their indexes to parcel_.
    if (tag == u"Folder" && kind == TagClose && inParcel_) {
        objects_.push_back(std::move(parcel_));
        parcel_ = {};
        inParcel_ = false;
    }
    // An end tag carries just its name, so this prefix matches start tags, and each new point
    // begins without leftovers from the previous one.
    if (Begins(tag, u"Placemark type=\"Point\"")) {
        if (kind == TagOpen) inPoint_ = true;
        point_ = {};
        pointPlaced_ = false;
    }
    // Inside a parcel no separate line is started; the parcel itself is the object that collects
    // points.
    if (!inParcel_ && kind == TagOpen &&
        (Begins(tag, u"Placemark type=\"Polyline\"") || Begins(tag, u"Placemark type=\"Polygon\""))) {
        inLine_ = true;
        line_ = {};
        line_.kind = Begins(tag, u"Placemark type=\"Polygon\"") ? 6 : 5;
    }

    // An end tag does not say which type of placemark it closes, so the flags decide what is
    // finished.
    if (tag == u"Placemark") {
        if (kind != TagClose) return;
        if (inPoint_) {
            // A point without readable coordinates has no place to go to.
            if (pointPlaced_) AppendPoint(std::move(point_), inParcel_ ? &parcel_ : nullptr);
            inPoint_ = false;
            point_ = {};
            pointPlaced_ = false;
        }
        if (inLine_) {
            objects_.push_back(std::move(line_));
            line_ = {};
            inLine_ = false;
        }
        return;
    }
    if (tag == u"LineString") {
        // The geometry element found inside overrides the kind taken from the placemark's type
        // attribute.
        if (inLine_) line_.kind = 5;
        return;
    }
    if (tag == u"LinearRing") {
        if (inLine_) line_.kind = 6;
        return;
    }
    // The survey data under Params has names of its own (attributes): not the object's.
    if (tag == u"Params") {
        inParams_ = kind == TagOpen;
        return;
    }
    if (tag == u"name" && kind == TagOpen) {
        // The order settles nested cases: for a point inside a parcel both flags are set, and the
        // name goes to the point because it is tested first.
        target_ = inParams_   ? None
                  : inSystem_ ? SystemName
                  : inPoint_  ? PointName
                  : inParcel_ ? ParcelName
                  : inLine_   ? LineName
                              : None;
        return;
    }
    if (tag == u"GeodeticType" && kind == TagOpen) {
        target_ = inPoint_ ? PointType : inParcel_ ? ParcelType : inLine_ ? LineType : None;
        return;
    }
    if (tag == u"coordinates" && kind == TagOpen) {
        target_ = inLine_ ? LineCoords : inPoint_ ? PointCoords : None;
        return;
    }
    if (Begins(tag, u"CoordSys guid") && kind == TagOpen) {
        system_ = {};
        inSystem_ = true;
        return;
    }
    if (tag == u"CoordSys" && kind == TagClose) {
        inSystem_ = false;
        systems_.push_back(std::move(system_));
        system_ = {};
        return;
    }
    if (tag == u"datum") {
        inDatum_ = kind == TagOpen;
        return;
    }
    if (Begins(tag, u"DATA[<") && kind == TagSpecial) {
        if (inDatum_) {
            // "DATA[" takes 5 characters and the final "]" one more, hence size minus 6: a tag of
            // 30 characters yields the 24 starting at position 5.
            system_.transformList = tag.substr(5, tag.size() - 6);
            ExtractAttributes();
        }
        return;
    }
    if (!inDatum_) return;
    // Markup inside datum is turned back into text, because transformList keeps the list as a
    // string.
    std::u16string rebuilt = kind == TagOpen ? u"<" + tag + u"> " : kind == TagClose ? u"</" + tag + u"> \n" : tag;
    if (kind == TagOpen && rebuilt.compare(1, 14, u"TRANSFORM_LIST") == 0) {
        // The list's start tag replaces whatever was collected before it. Its attributes are
        // complete at this point, so they are extracted without waiting for the end tag.
        system_.transformList = std::move(rebuilt);
        ExtractAttributes();
        return;
    }
    const bool listEnd = kind == TagClose && rebuilt.size() > 2 && rebuilt.compare(2, 14, u"TRANSFORM_LIST") == 0;
    system_.transformList += rebuilt;
    // The end tag has already been appended; clearing the flag keeps later tags out of the
    // finished list.
    if (listEnd) inDatum_ = false;
}

void CKMLReader::ExtractAttributes() {
    struct Field {
        const char16_t* name;
        std::u16string TKMLCoordSys::*member;
    };
    static constexpr Field kFields[] = {
        {u"SOURCE_COORDINATE_SYSTEM_ID", &TKMLCoordSys::sourceId},
        {u"SOURCE_COORDINATE_SYSTEM_ZN", &TKMLCoordSys::sourceZone},
        {u"SOURCE_VERTICAL_SYSTEM_ID", &TKMLCoordSys::sourceVerticalId},
        {u"SOURCE_VERTICAL_SYSTEM_ZN", &TKMLCoordSys::sourceVerticalZone},
        {u"TARGET_COORDINATE_SYSTEM_ID", &TKMLCoordSys::targetId},
        {u"TARGET_COORDINATE_SYSTEM_ZN", &TKMLCoordSys::targetZone},
        {u"TARGET_VERTICAL_SYSTEM_ID", &TKMLCoordSys::targetVerticalId},
        {u"TARGET_VERTICAL_SYSTEM_ZN", &TKMLCoordSys::targetVerticalZone},
    };
    const std::u16string& text = system_.transformList;
    for (const Field& f : kFields) {
        const std::u16string name = f.name;
        const auto at = text.find(name);
        // An absent or unterminated attribute leaves its field as it was and does not stop the
        // search for the others.
        if (at == std::u16string::npos) continue;
        const auto q1 = text.find(u'"', at + name.size());
        if (q1 == std::u16string::npos) continue;
        const auto q2 = text.find(u'"', q1 + 1);
        if (q2 == std::u16string::npos) continue;
        // The list holds tags as written, so entities in a value are still encoded and are decoded
        // here.
        system_.*f.member = U16(kml::DecodeEntities(text::Utf16ToUtf8(text.substr(q1 + 1, q2 - q1 - 1))));
    }
}

void CKMLReader::ReadVertices(const std::u16string& text) {
    int n = 1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
        std::size_t end = pos;
        while (end < text.size() && !IsSpace(text[end])) ++end;
        if (end == pos) break;
        TKMLPoint v;
        if (ParseCoordinateTriple(std::u16string_view(text).substr(pos, end - pos), v.lon, v.lat, v.height)) {
            // Vertices are numbered from 1 on each call: a line named Fence gives Fence_1, Fence_2
            // and so on. The line's name must have been read before its coordinates to appear
            // here. A token that does not parse uses up no number.
            std::u16string name = line_.name + u"_" + text::Utf8ToUtf16(std::to_string(n));
            if (name.size() > 1023) name.resize(1023);
            v.name = std::move(name);
            ++n;
            AppendPoint(std::move(v), &line_);
        }
        pos = end;
    }
}

void CKMLReader::OnText(const std::u16string& text) {
    if (target_ == None) return;
    switch (target_) {
        case PointName:
            point_.name = text;
            break;
        case ParcelName:
            parcel_.name = text;
            break;
        case LineName:
            line_.name = text;
            break;
        case PointCoords:
            // Only a successful parse marks the point as placed, and OnTag drops unplaced points
            // at the end of the placemark.
            if (ParseCoordinateTriple(text, point_.lon, point_.lat, point_.height)) pointPlaced_ = true;
            break;
        case LineCoords:
            ReadVertices(text);
            break;
        case PointType:
            point_.geodeticType = text;
            break;
        case ParcelType:
            parcel_.geodeticType = text;
            break;
        case LineType:
            line_.geodeticType = text;
            break;
        case SystemName:
            system_.name = text;
            break;
        case None:
            break;
    }
}

}  // namespace fieldlink
