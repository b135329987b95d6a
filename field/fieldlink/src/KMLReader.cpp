#include "KMLReader.h"

#include "microutil/Utf8.h"

#include <charconv>
#include <cstdlib>

namespace fieldlink {

namespace {

bool Begins(const std::u16string& text, std::u16string_view literal) {
    return text.size() >= literal.size() && std::u16string_view(text).substr(0, literal.size()) == literal;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// One number read as strtod reads it in the C locale.
bool ReadNumber(std::u16string_view& text, double& value) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    std::string narrow;
    for (char16_t c : text) {
        if (c > 0x7F || narrow.size() > 64) break;
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == u'.' || c == u'-' || c == u'+' || c == u'e' ||
              c == u'E'))
            break;
        narrow += static_cast<char>(c);
    }
    const char* begin = narrow.data();
    if (!narrow.empty() && narrow[0] == '+') ++begin;
    auto r = std::from_chars(begin, narrow.data() + narrow.size(), value);
    if (r.ec != std::errc() || r.ptr == begin) return false;
    text.remove_prefix(static_cast<std::size_t>(r.ptr - narrow.data()));
    return true;
}

}  // namespace

std::u16string DecodeEntities(const std::u16string& text) {
    if (text.find(u'&') == std::u16string::npos) return text;
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            out += text[i];
            continue;
        }
        const std::size_t semi = text.find(u';', i);
        if (semi == std::u16string::npos || semi - i > 12) {
            out += text[i];
            continue;
        }
        const std::u16string name = text.substr(i + 1, semi - i - 1);
        char32_t c = 0;
        if (name == u"amp") c = u'&';
        else if (name == u"lt") c = u'<';
        else if (name == u"gt") c = u'>';
        else if (name == u"quot") c = u'"';
        else if (name == u"apos") c = u'\'';
        else if (name.size() > 1 && name[0] == u'#') {
            const bool hex = name[1] == u'x' || name[1] == u'X';
            const std::string digits = microutil::ToUtf8(name.substr(hex ? 2 : 1));
            unsigned long v = 0;
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
            if (r.ec == std::errc() && r.ptr == digits.data() + digits.size() && !digits.empty() && v > 0 &&
                v <= 0x10FFFF && !(v >= 0xD800 && v < 0xE000))
                c = static_cast<char32_t>(v);
        }
        if (c == 0) {
            out += text[i];
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i = semi;
    }
    return out;
}

bool ParseCoordinateTriple(std::u16string_view text, double& lon, double& lat, double& height) {
    double v[3];
    for (int k = 0; k < 3; ++k) {
        if (!ReadNumber(text, v[k])) return false;
        if (k < 2) {
            if (text.empty() || text.front() != u',') return false;
            text.remove_prefix(1);
        }
    }
    lon = v[0];
    lat = v[1];
    height = v[2];
    return true;
}

void CKMLReader::AppendPoint(TKMLPoint point, TKMLObject* owner) {
    points_.push_back(std::move(point));
    if (owner) owner->pointIndexes.push_back(static_cast<int32_t>(points_.size() - 1));
}

void CKMLReader::OnTag(int kind, const std::u16string& tag) {
    target_ = None;
    if (Begins(tag, u"Folder type=\"Parcel-Polygon\"") || Begins(tag, u"Folder type=\"Parcel-Polyline\"")) {
        inParcel_ = true;
        inPoint_ = false;
        point_ = {};
        pointPlaced_ = false;
        parcel_ = {};
        parcel_.kind = Begins(tag, u"Folder type=\"Parcel-Polygon\"") ? 6 : 5;
    }
    if (tag == u"Folder" && kind == TAG_CLOSE && inParcel_) {
        objects_.push_back(std::move(parcel_));
        parcel_ = {};
        inParcel_ = false;
    }
    if (Begins(tag, u"Placemark type=\"Point\"")) {
        if (kind == TAG_OPEN) inPoint_ = true;
        point_ = {};
        pointPlaced_ = false;
    }
    if (!inParcel_ && kind == TAG_OPEN &&
        (Begins(tag, u"Placemark type=\"Polyline\"") || Begins(tag, u"Placemark type=\"Polygon\""))) {
        inLine_ = true;
        line_ = {};
        line_.kind = Begins(tag, u"Placemark type=\"Polygon\"") ? 6 : 5;
    }

    if (tag == u"Placemark") {
        if (kind != TAG_CLOSE) return;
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
        if (inLine_) line_.kind = 5;
        return;
    }
    if (tag == u"LinearRing") {
        if (inLine_) line_.kind = 6;
        return;
    }
    // The survey data under Params has names of its own (attributes): not the object's.
    if (tag == u"Params") {
        inParams_ = kind == TAG_OPEN;
        return;
    }
    if (tag == u"name" && kind == TAG_OPEN) {
        target_ = inParams_ ? None
                  : inSystem_ ? SystemName
                  : inPoint_  ? PointName
                  : inParcel_ ? ParcelName
                  : inLine_   ? LineName
                              : None;
        return;
    }
    if (tag == u"GeodeticType" && kind == TAG_OPEN) {
        target_ = inPoint_ ? PointType : inParcel_ ? ParcelType : inLine_ ? LineType : None;
        return;
    }
    if (tag == u"coordinates" && kind == TAG_OPEN) {
        target_ = inLine_ ? LineCoords : inPoint_ ? PointCoords : None;
        return;
    }
    if (Begins(tag, u"CoordSys guid") && kind == TAG_OPEN) {
        system_ = {};
        inSystem_ = true;
        return;
    }
    if (tag == u"CoordSys" && kind == TAG_CLOSE) {
        inSystem_ = false;
        systems_.push_back(std::move(system_));
        system_ = {};
        return;
    }
    if (tag == u"datum") {
        inDatum_ = kind == TAG_OPEN;
        return;
    }
    if (Begins(tag, u"DATA[<") && kind == TAG_SPECIAL) {
        if (inDatum_) {
            system_.transformList = tag.substr(5, tag.size() - 6);
            ExtractAttributes();
        }
        return;
    }
    if (!inDatum_) return;
    std::u16string rebuilt = kind == TAG_OPEN ? u"<" + tag + u"> " : kind == TAG_CLOSE ? u"</" + tag + u"> \n" : tag;
    if (kind == TAG_OPEN && rebuilt.compare(1, 14, u"TRANSFORM_LIST") == 0) {
        system_.transformList = std::move(rebuilt);
        ExtractAttributes();
        return;
    }
    const bool listEnd = kind == TAG_CLOSE && rebuilt.size() > 2 && rebuilt.compare(2, 14, u"TRANSFORM_LIST") == 0;
    system_.transformList += rebuilt;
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
        if (at == std::u16string::npos) continue;
        const auto q1 = text.find(u'"', at + name.size());
        if (q1 == std::u16string::npos) continue;
        const auto q2 = text.find(u'"', q1 + 1);
        if (q2 == std::u16string::npos) continue;
        system_.*f.member = DecodeEntities(text.substr(q1 + 1, q2 - q1 - 1));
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
            std::u16string name = line_.name + u"_" + microutil::FromUtf8(std::to_string(n));
            if (name.size() > 1023) name.resize(1023);
            v.name = std::move(name);
            ++n;
            AppendPoint(std::move(v), &line_);
        }
        pos = end;
    }
}

void CKMLReader::OnText(const std::u16string& raw) {
    if (target_ == None) return;
    const std::u16string text = DecodeEntities(raw);
    switch (target_) {
    case PointName: point_.name = text; break;
    case ParcelName: parcel_.name = text; break;
    case LineName: line_.name = text; break;
    case PointCoords:
        if (ParseCoordinateTriple(text, point_.lon, point_.lat, point_.height)) pointPlaced_ = true;
        break;
    case LineCoords: ReadVertices(text); break;
    case PointType: point_.geodeticType = text; break;
    case ParcelType: parcel_.geodeticType = text; break;
    case LineType: line_.geodeticType = text; break;
    case SystemName: system_.name = text; break;
    case None: break;
    }
}

}  // namespace fieldlink
