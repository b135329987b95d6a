// The catalogue side of the factory: its CRS database connection, the listings
// and datum queries over it, the text codecs and the process-wide epoch.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "CSTransFactory.h"
#include "CrsDatabaseAdapters.h"
#include "ElementWriters.h"
#include "utils/XmlWriter.h"
#include "TextConversion.h"
#include "TransListWriter.h"
#include "grids/DMFilePool.h"

namespace SpacialReferencing {

using namespace CrsAdapters;

// Holds the one connection that the listings and datum queries of a factory share. The header only
// forward-declares this type, so code that includes the header needs no database types.
class CSTransFactoryExtension {
public:
    // A null path becomes an empty one here, because the char constructor of the factory passes
    // its argument on untested.
    explicit CSTransFactoryExtension(const char* path) : db(std::make_shared<sqdb::Db>(path ? path : "")) {}
    virtual ~CSTransFactoryExtension() = default;
    Connection db;
};

namespace {

// Set by the caller before a listing; atomic only so that a stray concurrent
// write is no data race.
std::atomic<double> gTransformationEpoch{0.0};

// The one place where texts for the caller are allocated. calloc zeroes one unit more than the
// text has, and that unit is the terminator: three char16_t units take 8 bytes, of which 6 are
// copied. An empty text still gives a block of one zero unit; null means that the allocation
// failed. The block must come from the C heap because freeString ends it with free.
template <class Char>
Char* copyToHeap(const std::basic_string<Char>& text) noexcept {
    auto* block = static_cast<Char*>(std::calloc(text.size() + 1, sizeof(Char)));
    if (block && !text.empty()) std::memcpy(block, text.data(), text.size() * sizeof(Char));
    return block;
}

// Null and invalid UTF-16 both come out as an empty string, so a wide caller's unreadable id acts
// like one that was not given.
std::string narrow(const char16_t* text) {
    if (!text) return {};
    return utf16ToUtf8(text).value_or(std::string());
}

// Building a std::string from a null pointer is undefined, so optional ids pass through here and
// arrive as empty strings.
std::string str(const char* text) { return text ? std::string(text) : std::string(); }

// A wide operation: the narrow twin's result converted, the narrow one freed.
char16_t* widen(char* narrowResult) noexcept {
    // A null narrow result is allowed: utf8ToUnicode turns it into a new empty text and freeString
    // ignores it. The conversion must come first, as it reads the block that the next line frees.
    char16_t* wide = CSTransFactory::utf8ToUnicode(narrowResult);
    CSTransFactory::freeString(narrowResult);
    return wide;
}

}  // namespace

CSTransFactory::CSTransFactory(const char* pathUtf8) : extension_(std::make_unique<CSTransFactoryExtension>(pathUtf8)) {}

// The temporary string made by narrow lives until make_unique returns, so the pointer from c_str
// is valid throughout the construction.
CSTransFactory::CSTransFactory(const char16_t* path)
    : extension_(std::make_unique<CSTransFactoryExtension>(narrow(path).c_str())) {}

// Defaulted here and not in the header, because unique_ptr can delete the extension only where its
// full type is known.
CSTransFactory::~CSTransFactory() = default;

void CSTransFactory::freeString(void* text) noexcept { std::free(text); }

char16_t* CSTransFactory::utf8ToUnicode(const char* text) noexcept {
    try {
        // Null and invalid UTF-8 both lead to an empty string, so the caller gets a text it can
        // read and must free; only a failed allocation gives null.
        return copyToHeap(text ? utf8ToUtf16(text).value_or(std::u16string()) : std::u16string());
    } catch (...) {
        return copyToHeap(std::u16string());
    }
}

char* CSTransFactory::unicodeToUtf8(const char16_t* text) noexcept {
    try {
        return copyToHeap(narrow(text));
    } catch (...) {
        return copyToHeap(std::string());
    }
}

void CSTransFactory::SetTransformationEpoch(double epoch) noexcept {
    // Relaxed order is enough because the number stands alone: no other data is published along
    // with it.
    gTransformationEpoch.store(epoch, std::memory_order_relaxed);
}
double CSTransFactory::GetTransformationEpoch() noexcept { return gTransformationEpoch.load(std::memory_order_relaxed); }

void CSTransFactory::ClearMapFileList() noexcept {
    try {
        // An exception that left a noexcept function would end the process, so whatever Clear
        // throws stops here.
        DMFilePool::Clear();
    } catch (...) {
    }
}

// Falls back in three stages, so that a failure still gives a text: the listing from the database,
// the listing over an empty connection, and at last a bare XML declaration. The last stage also
// serves when the request itself cannot be built.
char* CSTransFactory::fetchTransListUtf8(const char* sourceId, const char* sourceZone, const char* sourceVerticalId,
                                         const char* sourceVerticalZone, const char* sourceGeoidId, const char* targetId,
                                         const char* targetZone, const char* targetVerticalId, const char* targetVerticalZone,
                                         const char* targetGeoidId, const char* languageId) noexcept {
    try {
        // The fields are filled by position, and all are strings, so two swapped arguments would
        // compile and silently query the wrong system. Keep this order in step with the members of
        // TransListRequest.
        const TransListRequest request{str(sourceId),           str(sourceZone),       str(sourceVerticalId),
                                       str(sourceVerticalZone), str(sourceGeoidId),    str(targetId),
                                       str(targetZone),         str(targetVerticalId), str(targetVerticalZone),
                                       str(targetGeoidId),      str(languageId)};
        try {
            return copyToHeap(writeTransList(extension_->db, request));
        } catch (...) {
            // Still a document the reader understands: only "No transformation".
            return copyToHeap(writeTransList(Connection(), request));
        }
    } catch (...) {
        std::string declaration;
        xml::Writer(declaration).Declaration("utf-8", true).Break();
        return copyToHeap(declaration);
    }
}

char16_t* CSTransFactory::fetchTransList(const char16_t* sourceId, const char16_t* sourceZone, const char16_t* sourceVerticalId,
                                         const char16_t* sourceVerticalZone, const char16_t* sourceGeoidId,
                                         const char16_t* targetId, const char16_t* targetZone, const char16_t* targetVerticalId,
                                         const char16_t* targetVerticalZone, const char16_t* targetGeoidId,
                                         const char16_t* languageId) noexcept {
    try {
        // The strings made by narrow live until the whole expression ends, so the pointers hold
        // for the entire narrow call. A null argument arrives as an empty text, which the narrow
        // twin treats just like null.
        return widen(fetchTransListUtf8(narrow(sourceId).c_str(), narrow(sourceZone).c_str(), narrow(sourceVerticalId).c_str(),
                                        narrow(sourceVerticalZone).c_str(), narrow(sourceGeoidId).c_str(),
                                        narrow(targetId).c_str(), narrow(targetZone).c_str(), narrow(targetVerticalId).c_str(),
                                        narrow(targetVerticalZone).c_str(), narrow(targetGeoidId).c_str(),
                                        narrow(languageId).c_str()));
    } catch (...) {
        return copyToHeap(std::u16string());
    }
}

// Lists geoid transformations, for one vertical system or for all. A failure during the query or
// the loop shortens the list but keeps it well formed, so a caller cannot tell a cut list from a
// complete one.
char* CSTransFactory::fetchGeoidsUtf8(const char* verticalId, const char* verticalZone, const char* languageId) noexcept {
    std::string out;
    xml::Writer list(out);
    // The root element is opened before the first try block, so the closing step further down has
    // an element to end however the query went.
    list.Declaration("utf-8", true).Break().Start("GEOID_LIST").Break();
    try {
        const Connection& db = extension_->db;
        const std::string vId = str(verticalId), language = str(languageId);
        std::unique_ptr<TransformationQuery> query;
        // Without a vertical id the query covers all geoids, and verticalZone is ignored. Each
        // query is bound through its own type, because the bind calls differ; after that the loop
        // needs only the common base.
        if (vId.empty()) {
            auto all = std::make_unique<GeoidsAll>(db);
            all->bind();
            query = std::move(all);
        } else {
            auto one = std::make_unique<GeoidsByVerticalSystem>(db);
            one->bind(vId, str(verticalZone));
            query = std::move(one);
        }
        LocalizedNames names(db);
        TransformationRow r;
        while (query->next(r)) {
            // Each item whole or not at all: it goes into the list once written.
            std::string item;
            // A separate writer fills a separate string. If a lookup or a field throws halfway,
            // the partial item is dropped with its string, and out still ends after the last whole
            // item.
            xml::Writer w(item, xml::Layout{"", "\n", false, xml::EmptyElement::Pair});
            w.Start("Transformations").Attribute("TransformationName", names.lookup(r.TransformationID, language));
            auto field = [&](const char* name, const std::string& value) { w.Element(name, value); };
            field("TransformationID", r.TransformationID);
            field("TransformationModelID", r.TransformationModelID);
            field("SourceCoordinateSystemID", r.SourceCoordinateSystemID);
            field("SourceCoordinateSystemZN", r.SourceCoordinateSystemZN);
            field("SourceVerticalSystemID", r.SourceVerticalSystemID);
            field("SourceVerticalSystemZN", r.SourceVerticalSystemZN);
            field("TargetCoordinateSystemID", r.TargetCoordinateSystemID);
            field("TargetCoordinateSystemZN", r.TargetCoordinateSystemZN);
            field("TargetVerticalSystemID", r.TargetVerticalSystemID);
            field("TargetVerticalSystemZN", r.TargetVerticalSystemZN);
            field("AreaID", r.AreaID);
            field("Editable", r.Editable ? "1" : "0");
            field("Preferable", r.Preferable ? "1" : "0");
            field("InformationSource", r.InformationSource);
            field("Remarks", r.Remarks);
            field("RevisionDate", r.RevisionDate);
            field("SouthBoundLat", formatNumber(r.bounds.south));
            field("NorthBoundLat", formatNumber(r.bounds.north));
            field("WestBoundLon", formatNumber(r.bounds.west));
            field("EastBoundLon", formatNumber(r.bounds.east));
            w.End().Break();
            // The item is markup already, so it goes in as it is and not as element text.
            list.Raw(item);
        }
    } catch (...) {
        // The items written so far stay.
    }
    // Closing the root has its own try block, so it also runs after a failed query. If it throws,
    // the result is null, which fetchGeoids turns into an empty text.
    try {
        list.End().Break();
        return copyToHeap(out);
    } catch (...) {
        return nullptr;
    }
}

char16_t* CSTransFactory::fetchGeoids(const char16_t* verticalId, const char16_t* verticalZone,
                                      const char16_t* languageId) noexcept {
    try {
        return widen(fetchGeoidsUtf8(narrow(verticalId).c_str(), narrow(verticalZone).c_str(), narrow(languageId).c_str()));
    } catch (...) {
        return copyToHeap(std::u16string());
    }
}

// Finds the geodetic row D that carries the datum, then reads the ellipsoid and meridian from it.
// The results gather in a copy of info that is assigned only at the end, so a false return or an
// exception leaves the caller's values as they were.
bool CSTransFactory::findDatumInfo(const char* id, const char* zone, DatumInfo& info) noexcept {
    try {
        const Connection& db = extension_->db;
        const CoordinateSystemRow S = readSystem(db, str(id), str(zone));
        DatumInfo found = info;
        found.SystemType = crsKindOf(S);
        CoordinateSystemRow D;
        if (found.SystemType == kCrsEcef) {
            std::string geodetic = S.CoordinateSystemID;
            // Replaces each occurrence, so CSE_A becomes CSG_A. Both prefixes have four
            // characters, so at + 4 is the first position after the replaced text. The twin is
            // then read with an empty zone, not with the caller's.
            for (auto at = geodetic.find("CSE_"); at != std::string::npos; at = geodetic.find("CSE_", at + 4))
                geodetic.replace(at, 4, "CSG_");
            D = readSystem(db, geodetic, "");
        } else if (found.SystemType == kCrsGeodetic) {
            D = S;
        } else if (!S.BaseSystemID.empty()) {
            // Follows at most two base links: S to B, and B to C when B is not geodetic itself. If
            // neither is geodetic, D stays a default row and readDatum gets that.
            const CoordinateSystemRow B = readSystem(db, S.BaseSystemID, S.BaseSystemZN);
            if (crsKindOf(B) == kCrsGeodetic) {
                D = B;
            } else if (!B.BaseSystemID.empty()) {
                const CoordinateSystemRow C = readSystem(db, B.BaseSystemID, B.BaseSystemZN);
                if (crsKindOf(C) == kCrsGeodetic) D = C;
            }
        }
        const SystemDatum d = readDatum(db, D);
        // Leaving here discards found, including the system kind already set in it; getDatumInfo
        // therefore reads the system again to learn the kind.
        if (!d.hasEllipsoid) return false;
        found.SemiMajorAxis = d.a;
        found.Flattening = d.f;
        // A datum without a stored meridian counts as on Greenwich, longitude 0.
        found.GreenwichLongitude = d.hasMeridian ? d.pm : 0.0;
        info = found;
        return true;
    } catch (...) {
        return false;
    }
}

// Starts from the defaults of DatumInfo, which findDatumInfo leaves alone when it returns false.
// The second step then sets only the kind, so the ellipsoid and meridian stay at their defaults;
// if that read throws as well, the defaults are returned whole.
DatumInfo CSTransFactory::getDatumInfo(const char* id, const char* zone) noexcept {
    DatumInfo info;
    try {
        // The kind alone when the catalogue holds the system but no ellipsoid for it.
        if (!findDatumInfo(id, zone, info)) info.SystemType = crsKindOf(readSystem(extension_->db, str(id), str(zone)));
    } catch (...) {
    }
    return info;
}

DatumInfo CSTransFactory::getDatumInfo(const char16_t* id, const char16_t* zone) noexcept {
    try {
        return getDatumInfo(narrow(id).c_str(), narrow(zone).c_str());
    } catch (...) {
        return DatumInfo();
    }
}

}  // namespace SpacialReferencing
