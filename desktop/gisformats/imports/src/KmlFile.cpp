/*
 * Imports KML texts and KMZ archives into the project database. TKmlFile takes a file's bytes,
 * unpacking an archive first, and splits the text into a skeleton and placemark parts; Reader then
 * builds a model of receivers, maps, layers, objects and placemarks, and Writer stores it top
 * down, each level handing its new id to the next. Reading and writing share one transaction, and
 * pictures named in descriptions are fetched after its commit. A Document with the id "YQV" is
 * read by the rules of the exchange layout, others as general KML. Writer runs after Read is done
 * and needs the Reader, the source text and the skeleton still alive, because it replays
 * placemarks that were not kept in memory.
 */
#include "gisformats/KmlFile.h"
#include "utils/Text.h"

#include "coordsys/AngleInput.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "kml/Coordinates.h"
#include "kml/Document.h"
#include "maps/Styles.h"
#include "utils/Unzipper.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace qvx {

namespace {

// Calls visit with the upper-cased name of every child element.
template <class F>
void ForChildren(const kml::Element& s, F&& visit) {
    // Visitors compare names with upper-case literals only, so "LineString" in the file has to be
    // tested as "LINESTRING"; a literal in mixed case would never match.
    s.ForChildren([&](const kml::Element& child) { visit(text::ToUpperAscii(child.Name()), child); });
}

// The element's text directly inside it, content and CDATA joined.
std::string ElementText(const kml::Element& s) { return s.Text(); }

// Brings a GUID text to one spelling, so that GUIDs can be compared as plain strings in the maps
// and in the queries on [_GUID]. An empty result means there is no usable GUID; callers test for
// that instead of catching an error.
std::string BracedGuid(const std::string& text) {
    std::string t = text;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(t.begin());
    // A GUID without braces has 36 characters (32 digits and 4 hyphens) and gets them here; the
    // braced form has 38 and passes unchanged.
    if (t.size() == 36) t = "{" + t + "}";
    TGUID g;
    if (!StringToGUID(text::ToUpperAscii(t), g)) return {};
    return GUIDToString(g);
}

std::string NewBracedGuid() { return GuidToText(NewGUID()); }

// Gives nothing for an empty text, for one that is no number and for infinity or NaN. Callers use
// this to leave a database field unset or to skip a row, so no invented 0 reaches the project.
std::optional<double> Number(const std::string& text) {
    double v = 0;
    if (text.empty() || !TryStrToFloatAnySep(text, v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Accepts "12" and "12.0" but not "12.5". The bound is tested before the cast because converting a
// double outside the range of int is undefined; it also refuses -2147483648, whose magnitude is
// one above the limit.
std::optional<int> WholeNumber(const std::string& text) {
    const auto v = Number(text);
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 2147483647.0) return std::nullopt;
    return static_cast<int>(*v);
}

// A time text read as a fixed-point number with four decimals.
std::optional<double> TimeValue(const std::string& text) {
    const auto v = Number(text);
    if (!v) return std::nullopt;
    // For example 1234.56789 becomes 12345678.9, is rounded to 12345679 and comes out as
    // 1234.5679.
    return std::round(*v * 10000.0) / 10000.0;
}

using XYZ = std::array<double, 3>;

// The exception passes through Read or Write and leaves ReadKmlText before Commit, so one unusable
// position ends the import of the whole file and not just of its placemark.
[[noreturn]] void CantConvert() { throw ExceptionQVX("Can't convert coordinates"); }

// The tuples of a coordinates text; the codec's refusal as the program's exception.
std::vector<kml::Tuple> Coordinates(const std::string& text) {
    try {
        return kml::ParseCoordinates(text);
    } catch (const kml::Error& e) {
        throw ExceptionQVX(e.what());
    }
}

// A position this far above or below the ellipsoid is no survey's: KML
// altitudes and heights stay far inside it (metres).
constexpr double kMaxHeight = 1.0e6;

// WGS 84 X, Y, Z (metres) of a usable position: finite and near the earth.
void CheckPosition(const XYZ& p) {
    // NaN has to be caught here: the comparisons with the radius below are false for NaN and would
    // let it through.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) CantConvert();
    // The distance from the earth's centre. With the margin of 1,000 km on both sides it may lie
    // between 5,356,752.314 and 7,378,137 metres, so the centre itself (0, 0, 0) is refused.
    const double r = std::hypot(p[0], p[1], p[2]);
    // The WGS 84 semi-minor and semi-major axes.
    if (r < 6356752.314 - kMaxHeight || r > 6378137.0 + kMaxHeight) CantConvert();
}

// ---- the document as read ---------------------------------------------------

struct CoordRow {
    // The values stay as the file's texts until the Writer converts them, since the coordinate
    // system that gives X, Y and Z their meaning is looked up only then. An empty string stands
    // for an absent value.
    std::string Type;
    std::string X, Y, Z, Time, CoordSys, Solution;
    int RowNumber = -1;  // a table row's number; -1 for elements
    // Set when the row carries antenna or statistics data; only then does the Writer store an
    // error row for the coordinate.
    bool HasError = false;
    std::string AntType, AntH, HeightType, Epochs, Gps, Glo;
    std::array<std::string, 6> Dops;  // HDOP VDOP TDOP PDOP HRMS VRMS
    // The order is shared by position with the attribute names in ReadCoordinate, with table
    // fields 20 to 29 and with the column names in WriteError. A change of order has to be made in
    // all of them.
    std::array<std::string, 10> Cov;  // xx xy xz xt yy yz yt zz zt tt
};

// A placemark's texts beyond its name and style.
struct PlacemarkTexts {
    // An absent value differs from an empty one: an element that is there without text sets its
    // field to an empty string, one that is not there leaves the field alone. CommentData is
    // filled from a description or a data dictionary, whichever comes last.
    std::optional<std::string> Code, Comment, CommentData, RecognizeText;
    // Filled only by LookUpCode, from a classifier row; a code written as text in the file has no
    // number.
    std::optional<int> CodeNum;
};

// A placemark's PARAMS element: its coordinate, base and error rows.
struct PlacemarkParams {
    std::optional<std::string> Comment, Recognize;
    // Stays 1 when PARAMS has no COORDINATES element, the same value ActiveCoordType gives for an
    // empty attribute.
    int ActiveCoord = 1;
    std::string SnapGuid;  // the reference point's placemark of kinds 7 and 9
    std::vector<CoordRow> Coords;
};

// One placemark as read. It owns its texts and parameters through unique pointers, so it can be
// moved but not copied; the Writer passes it on by reference.
struct Element {
    int Kind = 0;  // 0 point, 1 polyline, 2 polygon
    // A placemark with neither geometry nor PARAMS is not stored; ReadPlacemarkElement decides
    // that from this flag.
    bool HasGeometry = false;
    bool FreshGuid = false;  // made by this import: no earlier import holds it
    std::string Type;        // the type attribute
    std::string Guid;
    // Without a name the Writer uses "Point", "Polyline" or "Polygon" by Kind. StyleName is the
    // key into the style list, already without its leading '#'.
    std::optional<std::string> Name, StyleName;
    std::vector<XYZ> Vertices;  // WGS 84 X, Y, Z
    // What most placemarks have not, kept apart: the readings of a large
    // file's plain placemarks, which wait in memory to be written, take less
    // than half the room, and the time an import takes grows with that room.
    std::unique_ptr<PlacemarkTexts> Texts;    // null: none of them
    // The Writer asks this pointer where coordinates come from: with parameters it stores their
    // rows, without them the vertices.
    std::unique_ptr<PlacemarkParams> Params;  // null: no PARAMS element
    // Allocates on the first call, so use it only when there is something to store. Readers look
    // at Texts directly and treat null as having no texts.
    PlacemarkTexts& SetTexts() {
        if (!Texts) Texts = std::make_unique<PlacemarkTexts>();
        return *Texts;
    }
};

// The heap an element's strings and rows take beyond the element itself.
size_t HeapBytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }
size_t HeapBytes(const std::optional<std::string>& s) { return s ? HeapBytes(*s) : 0; }

// Counts only what the strings hold outside the row. The rows themselves are counted by the caller
// as Coords.capacity() * sizeof(CoordRow); adding sizeof here would count them twice.
size_t Footprint(const CoordRow& r) {
    size_t n = 0;
    for (const std::string* s : {&r.Type, &r.X, &r.Y, &r.Z, &r.Time, &r.CoordSys, &r.Solution, &r.AntType, &r.AntH, &r.HeightType,
                                 &r.Epochs, &r.Gps, &r.Glo})
        n += HeapBytes(*s);
    for (const std::string& s : r.Dops) n += HeapBytes(s);
    for (const std::string& s : r.Cov) n += HeapBytes(s);
    return n;
}

size_t Footprint(const Element& e) {
    // The element's own size belongs in the sum because a kept element lives on the heap itself.
    // Vectors are counted by capacity and not by size, since the spare room is allocated too.
    size_t n = sizeof(Element) + HeapBytes(e.Type) + HeapBytes(e.Guid) + HeapBytes(e.Name) + HeapBytes(e.StyleName) +
               e.Vertices.capacity() * sizeof(XYZ);
    if (const PlacemarkTexts* t = e.Texts.get())
        n += sizeof(PlacemarkTexts) + HeapBytes(t->Code) + HeapBytes(t->Comment) + HeapBytes(t->CommentData) +
             HeapBytes(t->RecognizeText);
    if (const PlacemarkParams* p = e.Params.get()) {
        n += sizeof(PlacemarkParams) + HeapBytes(p->Comment) + HeapBytes(p->Recognize) + HeapBytes(p->SnapGuid) +
             p->Coords.capacity() * sizeof(CoordRow);
        for (const CoordRow& r : p->Coords) n += Footprint(r);
    }
    return n;
}

// A placemark of the model: read whole, or (of a skeleton, once the kept
// readings of the file would pass kKeptBytes) the number of its part, read
// again when it is written, so that a large file's placemarks are never all
// in memory at once. The writer takes the reading when it writes the placemark.
struct Placemark {
    // Either this holds the reading, or it is null and Part is a valid index for Reader::Replay.
    // Placemarks read without a skeleton have Part 0, which names no part then, and are therefore
    // stored with their reading every time.
    std::unique_ptr<Element> Read;
    size_t Part = 0;
};

// A composite's mention of a member stored elsewhere, taken from an empty PLACEMARK tag. The GUID
// may be empty; the Writer passes over such a reference.
struct MemberRef {
    std::string Type, Guid;
};

struct Object {
    // Parcels have 5 (polyline), 6 (polygon) or 22 (curve), see ReadParcel; composites have 23,
    // 24, 27, 28 or 29, see CompositeType. The Writer stores the number as it is.
    int Type = 5;
    // Never empty after reading. An object without a usable guid attribute gets a random one, so
    // importing the same file again adds a further object and does not find this one.
    std::string Guid;
    std::string Name;
    bool Composite = false;
    std::vector<Placemark> Points;  // parcel members; composite placemarks
    std::vector<Object> Parcels;    // composite only
    std::vector<MemberRef> Refs;    // composite only
};

struct Layer {
    std::string Name;
    bool FromFolder = false;  // a LAYER folder: found by name
    // Written before Objects, so that a composite's references to loose placemarks of its own
    // layer find them in the project.
    std::vector<Placemark> Elements;
    std::vector<Object> Objects;
    // Names do not count: a default layer that got neither placemarks nor objects is dropped, see
    // DropEmptyDefault.
    bool Empty() const { return Elements.empty() && Objects.empty(); }
};

struct Map {
    std::string Name;
    bool FromFolder = false;  // a MAP/PROJECT folder: found by name
    bool Keep = false;        // a folder map is kept in any case
    std::vector<Layer> Layers;
    // Marks the map made for content that stands outside any map folder. PruneDefaults removes
    // such a map when nothing was put into it.
    bool Default = false;
};

struct Receiver {
    // Set for a general KML document. Its maps get the type -1, while maps of an exchange document
    // get 0 or the id of their receiver's row.
    bool Work = false;
    bool FromFolder = false;
    std::string Identifier, Name;
    // Absent attributes stay unset so that WriteReceiverInfo does not touch the columns of a
    // receiver stored earlier; an attribute that is there but empty overwrites them.
    std::optional<std::string> InfoCode, Organization, Division, Operator;
    bool HasInfo = false;
    std::vector<Map> Maps;
};

// Keyed by name without '#', one entry for each name. The properties start as a copy of the base
// style and are changed only where the file says something.
struct Style {
    std::string Name;
    TXNV_LayerProps Props;
};

// ---- reading ----------------------------------------------------------------

class Reader {
public:
    // The file's folder is remembered because picture addresses are relative to it. One seed GUID
    // is drawn for the whole import; the GUIDs of parts without one are counted up from it.
    Reader(TKmlContext& c, TKmlServices& services, const std::string& fileName)
        : c_(c), services_(services), folder_(fs::path(fileName).parent_path()), seed_(NewGUID()) {}

    // The document comes as a skeleton: its placemarks are read from their
    // spans in source, one at a time (both must outlive the reader).
    void UseSkeleton(const kml::Skeleton& skeleton, std::string_view source) {
        // Call this before Read. Without it, placemarks are taken directly from the document given
        // to Read, as ReadFeatures does.
        skeleton_ = &skeleton;
        source_ = source;
    }

    // A placemark part read again for writing: what reading it did the
    // first time (a reference point made, a style named) is not done again.
    Element Replay(size_t part) {
        // The result of ReadPart is not needed: only parts that passed their first reading are in
        // the model, and a second reading of the same span decides the same way. It relies on
        // exchange_ and version_ still being as Read set them.
        Element e;
        ReadPart(part, e, false);
        return e;
    }

    // The first Document element of the file, the root or below it.
    void Read(const kml::Document& doc) {
        const kml::Element p = doc.Find("DOCUMENT");
        // A file without a Document leaves the model empty; the import then stores nothing and
        // reports no error.
        if (!p) return;
        exchange_ = p.Attribute("id") == "YQV";
        if (exchange_) {
            const auto v = Number(p.Attribute("version"));
            // Kept as tenths in a whole number, so that versions can be compared exactly: "1.2"
            // gives 12 and "1.0" gives 10. A version that is no number gives 0, which matches
            // neither special case.
            version_ = v ? static_cast<int>(std::lround(*v * 10)) : 0;
        }
        if (exchange_)
            ReadExchangeDocument(p);
        else
            ReadKmlDocument(p);
    }

    // The members from here on are the result of Read. The Writer takes them as they are, and
    // exchange_ also decides whether pictures of descriptions are fetched.
    bool exchange_ = false;
    int version_ = 0;
    std::vector<Receiver> receivers_;
    std::vector<Style> styles_;
    // The project reference point of each "ReferencePoint" placemark, by its GUID.
    std::map<std::string, int32_t> referencePoints_;

private:
    // Finds the style or adds it with the base properties, so a placemark may name a style that
    // the file defines further down; ReadStyle then fills the same entry. "#red" and "red" are one
    // style. The reference points into a vector: a later call that adds a style can move the
    // entries, so copy what you need or do not call again while holding it.
    Style& StyleNamed(std::string name) {
        if (!name.empty() && name[0] == '#') name.erase(0, 1);
        for (Style& st : styles_)
            if (st.Name == name) return st;
        styles_.push_back({name, c_.BaseStyle});
        // Everything else is inherited from the base style, but not its identity: the copy gives
        // up the id and takes the file's name as its layer name.
        styles_.back().Props.StyleID = 0;
        styles_.back().Props.LayerName = name;
        return styles_.back();
    }

    // Layers[0] exists from the start, and the reading methods put loose placemarks into it
    // without a test. It may be removed only when the map is complete.
    static Map NewMap(bool keep) {
        Map m;
        m.Name = "Map";
        m.Keep = keep;
        m.Layers.push_back({"Layer", false, {}, {}});
        return m;
    }

    void ReadKmlDocument(const kml::Element& s) {
        Receiver work;
        work.Work = true;
        Map def = NewMap(false);
        def.Default = true;
        // Collected apart because the default map has to come first, wherever its placemarks stand
        // between the folders.
        std::vector<Map> folders;
        ForChildren(s, [&](const std::string& n, const kml::Element& child) {
            if (n == "FOLDER")
                folders.push_back(ReadFolderMap(child));
            else if (n == "PLACEMARK")
                ReadPlacemark(child, def.Layers[0].Elements);
            else if (n == "NAME")
                def.Name = ElementText(child);
            else if (n == "STYLE")
                ReadStyle(child);
            else if (n == "STYLEMAP")
                ReadStyleMap(child);
        });
        // The document's name is the name of the default map, so it is used only if there are
        // placemarks directly in the document.
        if (!def.Layers[0].Empty()) work.Maps.push_back(std::move(def));
        for (Map& m : folders) work.Maps.push_back(std::move(m));
        receivers_.push_back(std::move(work));
    }

    // A folder that is a map: its placemarks into its default layer, each
    // child folder a layer with the placemarks of all folders inside it.
    Map ReadFolderMap(const kml::Element& s) {
        Map m = NewMap(true);
        ForChildren(s, [&](const std::string& n, const kml::Element& child) {
            if (n == "NAME")
                m.Name = ElementText(child);
            else if (n == "PLACEMARK")
                ReadPlacemark(child, m.Layers[0].Elements);
            else if (n == "FOLDER") {
                // Filled completely before it is added to the map, and not marked as coming from a
                // LAYER folder, so the Writer makes a new layer for it at each import.
                Layer l{"Layer", false, {}, {}};
                ReadMergedFolder(child, l, true);
                m.Layers.push_back(std::move(l));
            }
        });
        // Must wait until all children are read: the visitor reaches the default layer as
        // Layers[0], and after an earlier removal the next loose placemark would land in the first
        // child folder's layer.
        DropEmptyDefault(m);
        return m;
    }

    // Looks at the first layer only; layers made from folders stay even if they are empty. Call it
    // once for a map, since a second call would judge the first folder layer as if it were the
    // default.
    static void DropEmptyDefault(Map& m) {
        if (!m.Layers.empty() && m.Layers[0].Empty()) m.Layers.erase(m.Layers.begin());
    }

    // Placemarks of a folder and of every folder inside it into one layer.
    void ReadMergedFolder(const kml::Element& s, Layer& l, bool nameIt) {
        // Works by recursion into the same layer, with nameIt false below the top so that inner
        // folders do not rename it. A folder A with 3 placemarks and an inner folder B with 2
        // gives one layer named A with 5 placemarks, in document order.
        ForChildren(s, [&](const std::string& n, const kml::Element& p) {
            if (n == "NAME" && nameIt)
                l.Name = ElementText(p);
            else if (n == "PLACEMARK")
                ReadPlacemark(p, l.Elements);
            else if (n == "FOLDER") {
                // Parcel and composite folders are recognised at any depth, but only in the
                // exchange layout; in general KML a type attribute means nothing and the folder is
                // merged like the others.
                const std::string type = text::ToUpperAscii(p.Attribute("type"));
                if (exchange_ && IsParcel(type))
                    l.Objects.push_back(ReadParcel(p));
                else if (exchange_ && IsComposite(type))
                    l.Objects.push_back(ReadComposite(p));
                else
                    ReadMergedFolder(p, l, false);
            }
        });
    }

    // Expects the type already in upper case; callers convert it once and try several types with
    // it. ReadParcel relies on this test having passed.
    static bool IsParcel(const std::string& upperType) {
        return upperType == "PARCEL-POLYLINE" || upperType == "PARCEL-POLYGON" || upperType == "PARCEL-CURVE";
    }
    static bool IsComposite(const std::string& upperType) {
        return upperType == "COMPOSITETRAJECTORY" || upperType == "COMPOSITEPOLYLINE" || upperType == "COMPOSITEPOINTSET";
    }

    // Sorts the folders by their type attribute: receivers stand for themselves, while maps,
    // layers and objects outside a receiver go into a default receiver. A folder of another type
    // is read like a map folder of general KML.
    void ReadExchangeDocument(const kml::Element& s) {
        Receiver def;
        def.Maps.push_back(NewMap(false));
        def.Maps[0].Default = true;
        // Receiver folders wait here so that the default receiver is stored first.
        std::vector<Receiver> folders;
        ForChildren(s, [&](const std::string& n, const kml::Element& p) {
            if (n == "FOLDER") {
                const std::string type = text::ToUpperAscii(p.Attribute("type"));
                if (type == "RECEIVER")
                    folders.push_back(ReadReceiver(p));
                else if (type == "MAP" || type == "PROJECT")
                    def.Maps.push_back(ReadMapFolder(p));
                else if (type == "LAYER")
                    def.Maps[0].Layers.push_back(ReadLayerFolder(p));
                else if (IsParcel(type))
                    def.Maps[0].Layers[0].Objects.push_back(ReadParcel(p));
                else if (IsComposite(type))
                    def.Maps[0].Layers[0].Objects.push_back(ReadComposite(p));
                else
                    def.Maps.push_back(ReadFolderMap(p));
            } else if (n == "PLACEMARK") {
                ReadPlacemark(p, def.Maps[0].Layers[0].Elements);
            } else if (n == "STYLE") {
                ReadStyle(p);
            } else if (n == "COORDINATESYSTEMS") {
                // Placemarks look up their coordinate system while they are read. A system defined
                // here can therefore serve only the placemarks after it; one needed earlier must
                // be known to the services already, or ToXYZ throws.
                ReadCoordSystems(p);
            }
        });
        PruneDefaults(def);
        if (!def.Maps.empty()) receivers_.push_back(std::move(def));
        for (Receiver& r : folders) receivers_.push_back(std::move(r));
    }

    // First the empty default layer goes, then the default map if that leaves it without layers. A
    // default map whose own layer is empty but which got two LAYER folders stays, with those two
    // layers.
    static void PruneDefaults(Receiver& r) {
        if (!r.Maps.empty() && r.Maps[0].Default) {
            DropEmptyDefault(r.Maps[0]);
            if (r.Maps[0].Layers.empty()) r.Maps.erase(r.Maps.begin());
        }
    }

    Receiver ReadReceiver(const kml::Element& folder) {
        Receiver r;
        r.FromFolder = true;
        // Only a fallback: the ID of the receiver's info element replaces it below. It matters
        // because WriteReceiverInfo finds the receiver's row by it.
        r.Identifier = folder.Attribute("id");
        r.Name = "Receiver";
        // The receiver's own ID comes first, wherever its info element stands:
        // the first empty ReceiverInfo tag below the folder with an ID.
        kml::Element info;
        // Searches depth first, in document order, and stops at the first match. It is a
        // std::function because it has to call itself.
        std::function<bool(const kml::Element&)> find = [&](const kml::Element& e) {
            bool found = false;
            e.ForChildren([&](const kml::Element& c) {
                // The visit cannot be broken off, so the remaining children are passed over.
                // Without this line a later child would set found back to false by its own search.
                if (found) return;
                if (c.IsEmptyTag() && c.Is("RECEIVERINFO") && !c.Attribute("ID").empty()) {
                    info = c;
                    found = true;
                } else {
                    found = find(c);
                }
            });
            return found;
        };
        if (find(folder)) {
            const kml::Element& p = info;
            r.HasInfo = true;
            r.Identifier = p.Attribute("ID");
            // Tests for the attribute itself and not for an empty value, to tell "not given" from
            // "given as empty", see Receiver.
            if (p.HasAttribute("Code")) r.InfoCode = p.Attribute("Code");
            if (p.HasAttribute("Organization")) r.Organization = p.Attribute("Organization");
            if (p.HasAttribute("Division")) r.Division = p.Attribute("Division");
            if (p.HasAttribute("Operator")) r.Operator = p.Attribute("Operator");
        }
        r.Maps.push_back(NewMap(false));
        r.Maps[0].Default = true;
        ForChildren(folder, [&](const std::string& n, const kml::Element& p) {
            if (n == "NAME")
                r.Name = ElementText(p);
            else if (n == "PLACEMARK")
                ReadPlacemark(p, r.Maps[0].Layers[0].Elements);
            else if (n == "FOLDER") {
                const std::string type = text::ToUpperAscii(p.Attribute("type"));
                // Maps become maps of this receiver; layers and parcels directly below it go into
                // its default map, whose first layer is there until PruneDefaults runs.
                if (type == "MAP" || type == "PROJECT")
                    r.Maps.push_back(ReadMapFolder(p));
                else if (type == "LAYER")
                    r.Maps[0].Layers.push_back(ReadLayerFolder(p));
                else if (IsParcel(type))
                    r.Maps[0].Layers[0].Objects.push_back(ReadParcel(p));
                else
                    r.Maps.push_back(ReadFolderMap(p));
            }
        });
        PruneDefaults(r);
        return r;
    }

    Map ReadMapFolder(const kml::Element& s) {
        Map m = NewMap(true);
        m.FromFolder = true;
        // A folder without a name keeps an empty one, and WriteMap then searches for a map with an
        // empty name instead of one that happens to be called "Map".
        m.Name.clear();
        ForChildren(s, [&](const std::string& n, const kml::Element& p) {
            if (n == "NAME")
                m.Name = ElementText(p);
            else if (n == "PLACEMARK")
                ReadPlacemark(p, m.Layers[0].Elements);
            else if (n == "FOLDER") {
                const std::string type = text::ToUpperAscii(p.Attribute("type"));
                if (type == "LAYER")
                    m.Layers.push_back(ReadLayerFolder(p));
                else if (IsParcel(type))
                    m.Layers[0].Objects.push_back(ReadParcel(p));
                else {
                    // A folder that is neither layer nor parcel still gives a layer of its own,
                    // with everything inside it merged.
                    Layer l{"Layer", false, {}, {}};
                    ReadMergedFolder(p, l, true);
                    m.Layers.push_back(std::move(l));
                }
            }
        });
        DropEmptyDefault(m);
        return m;
    }

    Layer ReadLayerFolder(const kml::Element& s) {
        // The flag makes WriteLayer look for a layer of this name in the map before it adds one.
        // The name starts empty so that a folder with no name and one with an empty name both end
        // as "Layer".
        Layer l{"", true, {}, {}};
        ReadMergedFolder(s, l, true);
        if (l.Name.empty()) l.Name = "Layer";
        return l;
    }

    Object ReadParcel(const kml::Element& folder) {
        Object o;
        const std::string type = text::ToUpperAscii(folder.Attribute("type"));
        // The last case is PARCEL-CURVE; no other type gets here, since callers test IsParcel
        // first.
        o.Type = type == "PARCEL-POLYLINE" ? 5 : type == "PARCEL-POLYGON" ? 6 : 22;
        o.Guid = BracedGuid(folder.Attribute("guid"));
        if (o.Guid.empty()) o.Guid = NewBracedGuid();
        // The type attribute serves as the name until a NAME element replaces it.
        o.Name = folder.Attribute("type");
        // Only placemarks of type "POINT" become members, and their order in the file becomes the
        // order of the parcel's points.
        ForChildren(folder, [&](const std::string& n, const kml::Element& p) {
            if (n == "NAME")
                o.Name = ElementText(p);
            else if (n == "PLACEMARK")
                ReadPlacemark(p, o.Points, "POINT");
        });
        return o;
    }

    Object ReadComposite(const kml::Element& folder) {
        Object o;
        o.Composite = true;
        // The flags are on only for the exact text "1"; another value such as "true" counts as
        // off.
        o.Type = kmlread::CompositeType(folder.Attribute("type"), folder.Attribute("ShowLines") == "1",
                                        folder.Attribute("Closed") == "1");
        o.Guid = BracedGuid(folder.Attribute("guid"));
        if (o.Guid.empty()) o.Guid = NewBracedGuid();
        o.Name = folder.Attribute("type");
        // Three kinds of members are told apart: a parcel folder is a child object, a placemark
        // with content is a point of its own, and an empty placemark tag only refers to a feature
        // by type and GUID.
        ForChildren(folder, [&](const std::string& n, const kml::Element& p) {
            if (n == "NAME")
                o.Name = ElementText(p);
            else if (n == "FOLDER" && IsParcel(text::ToUpperAscii(p.Attribute("type"))))
                o.Parcels.push_back(ReadParcel(p));
            else if (n == "PLACEMARK" && !p.IsEmptyTag())
                ReadPlacemark(p, o.Points);
            else if (n == "PLACEMARK")
                o.Refs.push_back({p.Attribute("type"), BracedGuid(p.Attribute("guid"))});
        });
        return o;
    }

    // A placemark (or, of a skeleton, a run of them) into `into`; onlyType:
    // only placemarks of that type attribute (upper case) are taken.
    void ReadPlacemark(const kml::Element& s, std::vector<Placemark>& into, const char* onlyType = nullptr) {
        size_t firstPart = 0, lastPart = 0;
        // One PLACEMARK element of a skeleton can stand for a run of neighbouring placemarks. The
        // loop adds them in part order, so the model has them in the order of the file.
        if (PartsOf(s, firstPart, lastPart)) {
            for (size_t part = firstPart; part <= lastPart; ++part) {
                Element e;
                if (!ReadPart(part, e, true, onlyType)) continue;
                // The first reading is kept while the kept ones stay small:
                // a replay reads the same, and reading is a tenth of the import.
                const size_t bytes = Footprint(e);
                // The budget is 16,777,216 bytes. With 16,777,000 in use, a reading of 400 bytes
                // is not kept and only its part number is stored, while a later one of 200 bytes
                // still fits. Nothing is lost either way: the Writer replays what is not there.
                if (keptBytes_ + bytes <= kKeptBytes) {
                    keptBytes_ += bytes;
                    into.push_back({std::make_unique<Element>(std::move(e)), part});
                } else {
                    into.push_back({nullptr, part});
                }
            }
            return;
        }
        // Reached without a skeleton, and in a skeleton for an empty tag. Such a placemark has no
        // part to replay, so its reading is kept whatever its size and does not count against the
        // budget.
        if (onlyType && text::ToUpperAscii(s.Attribute("type")) != onlyType) return;
        Element e;
        if (ReadPlacemarkElement(s, e, true)) into.push_back({std::make_unique<Element>(std::move(e)), 0});
    }

    // The parts a skeleton's placemark stands for ("#F-L"); every placemark
    // of a skeleton that is no empty-element tag stands for some.
    bool PartsOf(const kml::Element& s, size_t& first, size_t& last) const {
        // Reads a text such as "#12-40" as parts 12 to 40. Anything else gives false, and the
        // element is then read as an ordinary placemark.
        if (!skeleton_ || s.IsEmptyTag()) return false;
        const std::string text = s.Text();
        // The shortest valid text has four characters, as in "#0-0".
        if (text.size() < 4 || text[0] != '#') return false;
        const char* end = text.data() + text.size();
        const auto a = std::from_chars(text.data() + 1, end, first);
        if (a.ec != std::errc() || a.ptr == end || *a.ptr != '-') return false;
        const auto b = std::from_chars(a.ptr + 1, end, last);
        // The whole text must be used up, the run must not be reversed, and its last part must
        // exist. ReadPart indexes the skeleton's list without a further test and depends on this.
        return b.ec == std::errc() && b.ptr == end && first <= last && last < skeleton_->placemarks.size();
    }

    bool ReadPart(size_t part, Element& e, bool first, const char* onlyType = nullptr) {
        const kml::Skeleton::Part& p = skeleton_->placemarks[part];
        std::optional<kml::Document> doc;
        try {
            // The span is parsed as a document of its own, so its depth would count from the start
            // again. The limit is lowered by the placemark's level, which keeps the depth allowed
            // for the file as a whole, and it never falls below 1.
            doc.emplace(source_.substr(p.begin, p.end - p.begin), std::max(1, kml::kMaxDepth - p.level + 1));
        } catch (const kml::Error& error) {
            // The parser saw only this span, so the message gets the span's offset in the source
            // to tell which placemark is meant.
            throw kml::Error(std::string(error.what()) + " of the placemark at byte " + std::to_string(p.begin));
        }
        // Tested before anything of the placemark is read, so that one that is passed over adds no
        // style and no reference point.
        if (onlyType && text::ToUpperAscii(doc->Root().Attribute("type")) != onlyType) return false;
        // FreshGuid reads this number and derives the GUID from it. It is cleared afterwards,
        // because a later placemark without a part must get a random GUID.
        part_ = part;
        const bool kept = ReadPlacemarkElement(doc->Root(), e, first);
        part_.reset();
        return kept;
    }

    // A GUID for a placemark without one: a part's is the same each time it
    // is read (the import's random GUID plus the part number, in its last six
    // bytes as one number), so that the two readings of it agree. The parts'
    // GUIDs follow one another as the placemarks do, and so does their text:
    // each goes in at the end of the GUID index, which stays packed.
    std::string FreshGuid() const {
        // Without a part there is no second reading to agree with, so a random GUID will do.
        if (!part_) return NewBracedGuid();
        Guid g = seed_;
        uint64_t tail = 0;
        for (size_t i = 10; i < 16; ++i) tail = tail << 8 | g.bytes[i];
        // Bytes 10 to 15 are read as one number with the highest byte first. If they end in 00 FE,
        // part 3 gives FE + 3 = 101 hexadecimal, so the GUID ends in 01 01: the carry moves into
        // the next byte. Only 48 bits are written back, so a sum beyond them wraps round within
        // these six bytes.
        tail += static_cast<uint64_t>(*part_);
        for (size_t i = 0; i < 6; ++i) g.bytes[15 - i] = static_cast<uint8_t>(tail >> (8 * i));
        return GuidToText(g);
    }

    // A placemark into e; false when it has neither geometry nor parameters
    // (nothing to store). first: its first reading, which makes its
    // reference point.
    bool ReadPlacemarkElement(const kml::Element& s, Element& e, bool first) {
        e.Type = s.Attribute("type");
        e.Guid = BracedGuid(s.Attribute("guid"));
        // Must be taken before the next line fills the GUID. The Writer uses it to leave out the
        // search for an earlier import of the point.
        e.FreshGuid = e.Guid.empty();
        if (e.FreshGuid) e.Guid = FreshGuid();
        kml::Element params;
        ForChildren(s, [&](const std::string& n, const kml::Element& p) {
            if (n == "POINT" || n == "LINESTRING" || n == "POLYGON")
                ReadGeometry(p, n, e);
            else if (n == "STYLEURL")
                e.StyleName = StyleNamed(ElementText(p)).Name;
            else if (n == "NAME")
                e.Name = ElementText(p);
            else if (n == "COMMENT")
                e.SetTexts().Comment = ElementText(p);
            else if (n == "DESCRIPTION" && !exchange_)
                e.SetTexts().CommentData = ElementText(p);
            else if (n == "DATADICTIONARY")
                e.SetTexts().CommentData = ReadDataDictionary(p);
            else if (n == "RECOGNIZETEXT")
                e.SetTexts().RecognizeText = ElementText(p);
            else if (n == "CODE") {
                // A code comes in two forms: as text, or as an empty tag whose guid names a row of
                // the classifier. An empty text sets no code.
                if (!p.IsEmptyTag()) {
                    std::string code = ElementText(p);
                    if (!code.empty()) e.SetTexts().Code = code;
                } else {
                    LookUpCode(BracedGuid(p.Attribute("guid")), e);
                }
            } else if (n == "PARAMS") {
                // Only remembered here and read once after the loop, so the last PARAMS element is
                // the one that counts.
                params = p;
            }
        });
        // In version 1.2 of the exchange layout a placemark without geometry counts as a point
        // without vertices. That lets it pass the next test and get its row in the project.
        if (version_ == 12 && !e.HasGeometry) {
            e.Kind = 0;
            e.HasGeometry = true;
        }
        if (!e.HasGeometry && !params) return false;
        if (params) ReadParams(params, e);
        // Done at the first reading only; a replay would otherwise add the same reference point
        // again. By the time the Writer runs, all placemarks have been read once, so a point may
        // name a reference point that stands later in the file.
        if (first && text::ToUpperAscii(e.Type) == "REFERENCEPOINT" && !e.Vertices.empty()) {
            const XYZ& v = e.Vertices[0];
            const int32_t id = services_.AddReferencePoint(e.Name.value_or(""), v[0], v[1], v[2]);
            // An id of 0 is not recorded; a point tied to such a reference point then finds no
            // entry in WriteParams and its SiteID is left alone.
            if (id != 0 && !e.Guid.empty()) referencePoints_[e.Guid] = id;
        }
        return true;
    }

    // Turns a classifier GUID into a code and, where the table has that column, a code number.
    // Without a GUID, a parameter database, the table or a matching row the placemark gets no
    // code. Texts is allocated only after a row was found.
    void LookUpCode(const std::string& guid, Element& e) {
        if (guid.empty() || !c_.Parameters || !c_.Parameters->TableExists("ClassifierRecognize")) return;
        auto rs = c_.Parameters->OpenRecordsetBound("SELECT * FROM ClassifierRecognize WHERE [CodeGUID] = ?", {guid});
        if (rs->Eof()) return;
        PlacemarkTexts& t = e.SetTexts();
        t.Code = rs->GetString("Code");
        if (c_.Parameters->FieldExists("ClassifierRecognize", "CodeNum")) t.CodeNum = rs->GetInteger("CodeNum");
    }

    // Flattens the dictionary into one text with a line for each DATALINE, the field and value
    // separated by a tab. A line with the field "Height" and no value gives "Height", a tab and
    // the line end.
    static std::string ReadDataDictionary(const kml::Element& s) {
        std::string text;
        ForChildren(s, [&](const std::string& n, const kml::Element& child) {
            if (n != "DATALINE") return;
            std::string field, value;
            ForChildren(child, [&](const std::string& m, const kml::Element& child) {
                if (m == "FIELD")
                    field = ElementText(child);
                else if (m == "VALUE")
                    value = ElementText(child);
            });
            text += field + "\t" + value + "\r\n";
        });
        return text;
    }

    void ReadGeometry(const kml::Element& s, const std::string& n, Element& e) {
        e.Kind = n == "POINT" ? 0 : n == "LINESTRING" ? 1 : 2;
        e.HasGeometry = true;
        // A second geometry in the same placemark replaces the first, its kind included; the
        // vertices of two geometries are never mixed.
        e.Vertices.clear();
        auto coordinates = [&](const kml::Element& p) {
            // The coordinate system is named on each COORDINATES element, so it is looked up for
            // the tuples of that element alone.
            const std::string guid = BracedGuid(p.Attribute("guid"));
            const std::string text = ElementText(p);
            for (const auto& v : Coordinates(text)) e.Vertices.push_back(ToXYZ(v, guid));
        };
        // Only the rings of the outer boundary are read; inner boundaries add no vertices.
        if (n == "POLYGON") {
            ForChildren(s, [&](const std::string& a, const kml::Element& child) {
                if (a != "OUTERBOUNDARYIS") return;
                ForChildren(child, [&](const std::string& b, const kml::Element& child) {
                    if (b != "LINEARRING") return;
                    ForChildren(child, [&](const std::string& c, const kml::Element& p) {
                        if (c == "COORDINATES") coordinates(p);
                    });
                });
            });
        } else {
            ForChildren(s, [&](const std::string& a, const kml::Element& p) {
                if (a == "COORDINATES") coordinates(p);
            });
        }
        // A point has a single vertex, so further tuples in its text are dropped.
        if (e.Kind == 0 && e.Vertices.size() > 1) e.Vertices.resize(1);
    }

    // A coordinate of the file: lon, lat, h in degrees, or the display values
    // of the system a GUID names (northing or latitude second).
    XYZ ToXYZ(const XYZ& v, const std::string& guid) {
        XYZ out{};
        if (!guid.empty()) {
            const TQVX_YQVCoordSys* cs = services_.CoordSysByGuid(guid);
            // Vertices cannot be placed without their system, so an unknown one ends the import.
            // Coordinate rows in PARAMS are treated differently, see Convert.
            if (!cs) throw ExceptionQVX("Can't convert coordinates: no coordinate system " + guid);
            // The file has the easting or longitude first and the conversion takes the northing or
            // latitude first: 37.5, 55.75, 150 becomes a = 55.75, b = 37.5, h = 150.
            double a = v[1], b = v[0], h = v[2];
            cs->FromDisplayUnits(a, b, h, false);
            cs->ToXYZ(a, b, h, out[0], out[1], out[2]);
        } else {
            // KML's longitude, latitude (degrees) and altitude.
            if (!(std::fabs(v[0]) <= 360.0) || !(std::fabs(v[1]) <= 90.0)) CantConvert();
            // Latitude is passed before longitude, the reverse of the file's order. The tests
            // above are written as negations so that NaN, for which each comparison is false, is
            // refused as well.
            BLHToXYZ(v[1], v[0], v[2], nullptr, out[0], out[1], out[2]);
        }
        CheckPosition(out);
        return out;
    }

    void ReadParams(const kml::Element& s, Element& e) {
        e.Params = std::make_unique<PlacemarkParams>();
        PlacemarkParams& params = *e.Params;
        ForChildren(s, [&](const std::string& n, const kml::Element& p) {
            if (n == "COMMENT")
                params.Comment = ElementText(p);
            else if (n == "RECOGNIZETEXT")
                params.Recognize = ElementText(p);
            else if (n == "COORDINATES") {
                // Both attributes belong to the COORDINATES element and not to its rows: the kind
                // of coordinate in use, and the placemark of the reference point that kinds 7 and
                // 9 are tied to.
                params.ActiveCoord = kmlread::ActiveCoordType(p.Attribute("ActiveCoord"));
                params.SnapGuid = BracedGuid(p.Attribute("snap_guid"));
                ForChildren(p, [&](const std::string& m, const kml::Element& q) {
                    if (m == "COORDINATE")
                        params.Coords.push_back(ReadCoordinate(q));
                    else if (m == "COORDINATETABLE")
                        ReadCoordinateTable(ElementText(q), params.Coords);
                });
            }
        });
    }

    // Collects the texts without judging them. RowNumber stays -1, which tells WriteParams to look
    // for the stored row by its coordinate type and not by its position.
    static CoordRow ReadCoordinate(const kml::Element& p) {
        CoordRow r;
        r.Type = p.Attribute("Type");
        r.X = p.Attribute("X");
        r.Y = p.Attribute("Y");
        r.Z = p.Attribute("Z");
        r.Time = p.Attribute("Time");
        r.CoordSys = p.Attribute("CoordSys");
        r.Solution = p.Attribute("SolutionType");
        ForChildren(p, [&](const std::string& n, const kml::Element& q) {
            if (n == "ANTENNA") {
                // The mere presence of the element is enough, even if all its attributes are
                // empty.
                r.HasError = true;
                r.AntType = q.Attribute("Type");
                r.AntH = q.Attribute("Height");
                r.HeightType = q.Attribute("HeightType");
            } else if (n == "STATISTICS") {
                r.HasError = true;
                r.Epochs = q.Attribute("Epochs");
                r.Gps = q.Attribute("NGPS");
                r.Glo = q.Attribute("NGLO");
                static const char* dops[6] = {"HDOP", "VDOP", "TDOP", "PDOP", "HRMS", "VRMS"};
                for (size_t i = 0; i < 6; ++i) r.Dops[i] = q.Attribute(dops[i]);
                ForChildren(q, [&](const std::string& m, const kml::Element& c) {
                    if (m != "COVMATRIX") return;
                    static const char* cov[10] = {"xx", "xy", "xz", "xt", "yy", "yz", "yt", "zz", "zt", "tt"};
                    for (size_t i = 0; i < 10; ++i) r.Cov[i] = c.Attribute(cov[i]);
                });
            }
        });
        return r;
    }

    // Reads a compact table: rows end with ';', fields are separated by ',' and have fixed
    // positions. The row "0,Survey,10,20,5,100" gives row number 0, type Survey, X 10, Y 20, Z 5
    // and time 100, with no coordinate system and no error data.
    static void ReadCoordinateTable(const std::string& text, std::vector<CoordRow>& out) {
        std::stringstream rows(text);
        std::string row;
        while (std::getline(rows, row, ';')) {
            std::vector<std::string> f;
            std::stringstream fields(row);
            std::string v;
            while (std::getline(fields, v, ',')) {
                const size_t a = v.find_first_not_of(" \t\r\n"), b = v.find_last_not_of(" \t\r\n");
                // The blanks and line breaks around a field go, in particular the line break after
                // a ';', which would otherwise be part of the next row's number.
                f.push_back(a == std::string::npos ? std::string() : v.substr(a, b - a + 1));
            }
            // Number, type, X, Y, Z and time are the least a row must have. This also passes over
            // the blank rest after the last ';'.
            if (f.size() < 6) continue;
            // Positions up to 29 are read below without a test. Short rows get empty fields, which
            // count as absent values.
            f.resize(std::max<size_t>(f.size(), 30));
            CoordRow r;
            // A first field that is no whole number gives -1, and the row is then handled like a
            // COORDINATE element.
            r.RowNumber = WholeNumber(f[0]).value_or(-1);
            r.Type = f[1];
            r.X = f[2], r.Y = f[3], r.Z = f[4], r.Time = f[5], r.CoordSys = f[6], r.Solution = f[7];
            // The antenna type or height decides whether the row has error data at all; statistics
            // in a row without either are not read.
            if (!f[8].empty() || !f[9].empty()) {
                r.HasError = true;
                r.AntType = f[8], r.AntH = f[9], r.HeightType = f[10], r.Epochs = f[11], r.Gps = f[12], r.Glo = f[13];
                for (size_t i = 0; i < 6; ++i) r.Dops[i] = f[14 + i];
                // The fields follow one another without a gap: six values from 14 to 19, then ten
                // from 20 to 29.
                for (size_t i = 0; i < 10; ++i) r.Cov[i] = f[20 + i];
            }
            out.push_back(std::move(r));
        }
    }

    void ReadStyle(const kml::Element& s) {
        // The reference stays valid during the visit because nothing below calls StyleNamed.
        Style& st = StyleNamed(s.Attribute("id"));
        TXNV_LayerProps& props = st.Props;
        ForChildren(s, [&](const std::string& n, const kml::Element& child) {
            if (n == "ICONSTYLE") {
                ForChildren(child, [&](const std::string& a, const kml::Element& child) {
                    if (a != "ICON") return;
                    ForChildren(child, [&](const std::string& b, const kml::Element& child) {
                        if (b != "HREF") return;
                        QImage picture;
                        // A picture that cannot be loaded leaves the base style's symbol in place.
                        // One that can is scaled to fit into 60 by 40 with its proportions kept:
                        // 120 by 40 becomes 60 by 20, and 20 by 20 grows to 40 by 40.
                        if (LoadPicture(ElementText(child), picture))
                            props.Symbol = picture.scaled(60, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                               .convertToFormat(QImage::Format_ARGB32);
                    });
                });
            } else if (n == "LINESTYLE" || n == "POLYSTYLE") {
                const bool line = n == "LINESTYLE";
                ForChildren(child, [&](const std::string& a, const kml::Element& child) {
                    if (a == "COLOR") {
                        uint32_t colour = 0;
                        // The colour is changed only if the text can be parsed; otherwise the
                        // style keeps the one it had.
                        if (kml::ParseColor(ElementText(child), colour))
                            (line ? props.LineColor : props.RegionBorderColor) = colour;
                    } else if (a == "WIDTH") {
                        const auto w = Number(ElementText(child));
                        // Clamped first and rounded then: "2.6" gives 3, "300" gives 255 and "-1"
                        // gives 0. A width that is no number gives 1.
                        const int width = w ? static_cast<int>(std::lround(std::clamp(*w, 0.0, 255.0))) : 1;
                        (line ? props.LineWidth : props.RegionBorderWidth) = width;
                    }
                });
            }
        });
    }

    // Gives a style map the properties of the style it refers to, copied as they are at this
    // moment. If there are several pairs, the last one with a style address remains.
    void ReadStyleMap(const kml::Element& s) {
        const std::string name = StyleNamed(s.Attribute("id")).Name;
        ForChildren(s, [&](const std::string& n, const kml::Element& child) {
            if (n != "PAIR") return;
            ForChildren(child, [&](const std::string& a, const kml::Element& child) {
                if (a != "STYLEURL") return;
                const std::string ref = StyleNamed(ElementText(child)).Name;
                // The properties are copied by value before the next call of StyleNamed, and the
                // name above likewise: such a call may add an entry and move the vector, which
                // would leave a reference to the source dangling.
                TXNV_LayerProps copy = StyleNamed(ref).Props;
                Style& target = StyleNamed(name);
                // The target keeps its own layer name; everything else comes from the style
                // referred to.
                copy.LayerName = target.Props.LayerName;
                target.Props = copy;
            });
        });
    }

    // embedded: the source text of the datum's last TRANSFORM_LIST child,
    // byte for byte; otherwise (version 1.0) its last CDATA section.
    static std::string TransformListText(const kml::Element& datum, bool embedded) {
        if (!embedded) return datum.LastCData();
        std::string text;
        datum.ForChildren([&](const kml::Element& c) {
            if (c.Is("TRANSFORM_LIST")) text = std::string(c.Source());
        });
        return text;
    }

    void ReadCoordSystems(const kml::Element& s) {
        ForChildren(s, [&](const std::string& n, const kml::Element& p) {
            if (n != "COORDSYS") return;
            std::string guid = BracedGuid(p.Attribute("guid"));
            // The system is still handed to the services without a usable GUID, but under a random
            // one that no placemark of the file can name.
            if (guid.empty()) guid = NewBracedGuid();
            std::string name, type, definition;
            ForChildren(p, [&](const std::string& m, const kml::Element& child) {
                if (m == "NAME")
                    name = ElementText(child);
                else if (m == "TYPE")
                    type = text::ToUpperAscii(ElementText(child));
                else if (m == "DATUM")
                    definition = TransformListText(child, version_ != 10);
            });
            // Called after all children are visited, so that name, type and datum may stand in any
            // order.
            services_.AddCoordSys(name, type, definition, guid);
        });
    }

public:
    // An http(s) address through the services, else a file inside the KML's
    // folder (never above it); any picture format Qt reads.
    bool LoadPicture(const std::string& address, QImage& picture) {
        std::string bytes;
        const std::string lower = [&] {
            std::string l = address;
            for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return l;
        }();
        // The scheme is tested on a lower-cased copy, while the download gets the address as
        // written, because the rest of an address can depend on case.
        if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) {
            if (!services_.Download(address, bytes)) return false;
        } else {
            std::string rel = address;
            std::replace(rel.begin(), rel.end(), '\\', '/');
            // A colon would mean a drive or some other scheme, neither of which is a path inside
            // the folder.
            if (rel.find(':') != std::string::npos || rel.empty()) return false;
            while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
            // Tested after the backslashes were turned and the leading slashes removed, so that it
            // judges the very name joined below. The slashes have to go because joining an
            // absolute path with operator/ would discard folder_ altogether.
            if (!microzip::Unzipper::IsSafeEntryName(rel)) return false;
            const fs::path path = folder_ / fs::path(rel);
            std::error_code ec;
            // The overload with an error code makes an unreadable path count as no picture and
            // does not throw.
            if (!fs::is_regular_file(path, ec)) return false;
            std::ifstream in(path, std::ios::binary);
            std::ostringstream o;
            o << in.rdbuf();
            bytes = o.str();
        }
        const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The limit is in megabytes and applies to the decoded image. A small file that would
        // unfold into a larger one fails to read, and the method returns false.
        reader.setAllocationLimit(256);
        QImage img;
        if (!reader.read(&img) || img.isNull()) return false;
        picture = img.convertToFormat(QImage::Format_ARGB32);
        return true;
    }

private:
    TKmlContext& c_;
    TKmlServices& services_;
    fs::path folder_;
    const kml::Skeleton* skeleton_ = nullptr;
    // What the kept first readings of a skeleton's placemarks take at most.
    static constexpr size_t kKeptBytes = size_t{16} << 20;
    // Only ever grows: it counts what was kept while reading, not what is still held while the
    // Writer lets readings go.
    size_t keptBytes_ = 0;
    std::string_view source_;
    Guid seed_;
    std::optional<size_t> part_;  // the part being read
};

// ---- writing ----------------------------------------------------------------

class Writer {
public:
    // Dereferences the project at once, so it must be there; ReadKmlText tests that before it gets
    // this far.
    Writer(TKmlContext& c, TKmlServices& services, Reader& r, TKmlImportResult& result)
        : c_(c), db_(*c.Project), services_(services), r_(r), result_(result) {}

    void Write() {
        // Comes first because placemarks store the id of their style, which StyleIdOf can give
        // only once the styles are in the project.
        StoreStyles();
        for (Receiver& rc : r_.receivers_) WriteReceiver(rc);
    }

private:
    void StoreStyles() {
        services_.Progress(" Write Layer", 0);
        size_t done = 0;
        for (const Style& st : r_.styles_) {
            TXNV_LayerProps props = st.Props;
            const int32_t own = r_.exchange_ ? ExportedStyle(st) : 0;
            // An id of 0 from ExportedStyle means no match; only then is a style searched for by
            // its properties or added.
            styleIds_.push_back({st.Name, own ? own : FindOrAddStyle(db_, props)});
            ++result_.Styles;
            services_.Progress(" Write Layer", static_cast<double>(++done) / static_cast<double>(r_.styles_.size()));
        }
    }

    // The exchange export names its styles "p", "l" or "g" and the StyleID
    // (symbol, line, region); a style of such a name that agrees with that
    // row of this project in what its fragment carries is that row.
    int32_t ExportedStyle(const Style& st) {
        // Takes names like "l12" apart into the kind and the id 12, and checks that this project's
        // row 12 still looks as the file says. Any doubt gives 0 and leaves the decision to
        // FindOrAddStyle.
        if (st.Name.size() < 2 || std::string("plg").find(st.Name[0]) == std::string::npos) return 0;
        const auto id = WholeNumber(st.Name.substr(1));
        // WholeNumber also accepts forms such as "5.0" or "+5", so the digits are checked as well:
        // "l5.0" is not taken for style 5.
        if (!id || *id <= 0 || st.Name.substr(1).find_first_not_of("0123456789") != std::string::npos) return 0;
        TXNV_LayerProps row;
        // A row that cannot be loaded is treated like one that does not agree, so that a foreign
        // style name cannot end the import.
        try {
            if (!row.LoadByStyleID(db_, *id)) return 0;
        } catch (const std::exception&) {
            return 0;
        }
        const TXNV_LayerProps& p = st.Props;
        // Lines are compared by colour and regions by border colour and width. For "p", the only
        // letter left for the default case, the existence of the row is enough.
        switch (st.Name[0]) {
            case 'l':
                return p.LineColor == row.LineColor ? *id : 0;
            case 'g':
                return p.RegionBorderColor == row.RegionBorderColor && p.RegionBorderWidth == row.RegionBorderWidth ? *id : 0;
            default:
                return *id;
        }
    }

    // A placemark without a style, or with a name that was not stored, gets the base style.
    int32_t StyleIdOf(const std::optional<std::string>& name) const {
        if (name)
            for (const auto& [n, id] : styleIds_)
                if (n == *name) return id;
        return c_.BaseStyle.StyleID;
    }

    void WriteReceiver(Receiver& rc) {
        // Ends up in the MapType column of all the receiver's maps: -1 for general KML, 0 for the
        // default receiver of an exchange document, and for a receiver folder the id of its own
        // row.
        int32_t mapType = -1;
        if (!rc.Work) {
            mapType = 0;
            if (rc.FromFolder) mapType = WriteReceiverInfo(rc);
        }
        for (Map& m : rc.Maps) WriteMap(m, mapType);
    }

    // Adds the receiver or updates the one with the same identifier, which the Comment column
    // holds, so a second import does not add it again. The returned id links the receiver's maps
    // to it.
    int32_t WriteReceiverInfo(const Receiver& rc) {
        auto rs = db_.OpenRecordsetBound("SELECT * FROM AldoraReceiverInfo WHERE Comment = ?", {rc.Identifier});
        if (rs->Eof())
            rs->AddNew();
        else
            rs->Edit();
        rs->SetValue("Comment", rc.Identifier);
        rs->SetValue("RName", rc.Name);
        if (rc.InfoCode) rs->SetValue("RCode", *rc.InfoCode);
        if (rc.Organization) rs->SetValue("Organization", *rc.Organization);
        if (rc.Division) rs->SetValue("Division", *rc.Division);
        if (rc.Operator) rs->SetValue("Operator", *rc.Operator);
        // Can be read before Update, for a row just added as well as for one being edited, see
        // AddedId.
        const int32_t rid = rs->GetInteger("RID");
        rs->Update();
        return rid;
    }

    // Only a map from a MAP or PROJECT folder is searched for by name, and only among maps whose
    // type is not 0. In the other cases mapId stays 0, the second query is meant to find nothing,
    // and a new map is added.
    void WriteMap(Map& m, int32_t mapType) {
        int32_t mapId = 0;
        if (m.FromFolder) {
            auto rs = db_.OpenRecordsetBound("SELECT MapID FROM AldoraMap WHERE MapName = ? AND MapType <> 0", {m.Name});
            if (!rs->Eof()) mapId = rs->GetInteger("MapID");
        }
        auto rs = db_.OpenRecordsetBound("SELECT * FROM AldoraMap WHERE MapID = ?", {mapId});
        if (rs->Eof())
            rs->AddNew();
        else
            rs->Edit();
        rs->SetValue("MapName", m.Name);
        rs->SetValue("MapType", mapType);
        mapId = rs->GetInteger("MapID");
        rs->Update();
        result_.MapIDs.push_back(mapId);
        for (Layer& l : m.Layers) WriteLayer(l, mapId);
    }

    void WriteLayer(Layer& l, int32_t mapId) {
        int32_t layerId = 0;
        // A name alone would not do, since different maps may have layers of the same name. The
        // search is therefore limited to layers that already have an object in this map; a map
        // just added has none, so its layers are new.
        if (l.FromFolder) {
            auto rs = db_.OpenRecordsetBound(
                "SELECT Layers.LayerID FROM Layers WHERE Layers.LayerName = ? AND Layers.LayerID IN "
                "(SELECT AldoraObject.LayerID FROM AldoraObject WHERE AldoraObject.MapID = ?)",
                {l.Name, mapId});
            if (!rs->Eof()) layerId = rs->GetInteger("LayerID");
        }
        auto rs = db_.OpenRecordsetBound("SELECT * FROM Layers WHERE LayerID = ?", {layerId});
        if (rs->Eof())
            rs->AddNew();
        else
            rs->Edit();
        rs->SetValue("LayerName", l.Name);
        rs->SetValue("Type", 2);
        layerId = rs->GetInteger("LayerID");
        rs->Update();
        // The zeros say that there is no owning object, so each of these placemarks gets a layer
        // object of its own in WriteComposition.
        for (Placemark& p : l.Elements) WritePlacemark(p, mapId, layerId, 0, 0);
        for (Object& o : l.Objects) WriteObject(o, mapId, layerId, 0);
    }

    int32_t WriteObject(Object& o, int32_t mapId, int32_t layerId, int32_t parentId) {
        // An object is the same only within one map: its GUID found in another map leaves that
        // object alone and adds a new one here.
        auto rs = db_.OpenRecordsetBound("SELECT * FROM AldoraObject WHERE [_GUID] = ? AND MapID = ?", {o.Guid, mapId});
        if (rs->Eof())
            rs->AddNew();
        else
            rs->Edit();
        rs->SetValue("MapID", mapId);
        rs->SetValue("LayerID", layerId);
        rs->SetValue("ParentID", parentId);
        rs->SetValue("Type", o.Type);
        rs->SetValue("_GUID", o.Guid);
        rs->SetValue("ObjectName", o.Name);
        // Needed before anything else is written, because points, child parcels and references all
        // store this id.
        const int32_t objectId = rs->GetInteger("ObjectID");
        rs->Update();
        int order = 0;
        for (Placemark& p : o.Points) WritePlacemark(p, mapId, layerId, objectId, order++);
        // Parcels of a composite are objects with this one as their parent, in the same map and
        // layer.
        for (Object& p : o.Parcels) WriteObject(p, mapId, layerId, objectId);
        int ref = 0;
        for (const MemberRef& m : o.Refs) {
            if (m.Guid.empty()) continue;
            const std::string t = text::ToUpperAscii(m.Type);
            if (t == "POINT" || t == "POLYLINE" || t == "POLYGON") {
                auto p = db_.OpenRecordsetBound("SELECT PointID FROM AldoraPoint WHERE [_GUID] = ?", {m.Guid});
                // A member that is not in the project is left out but still uses up its number, so
                // the others keep their places: of three references with the second one unknown,
                // the first gets order 0 and the third order 2. A reference without a GUID takes
                // no number.
                if (p->Eof()) {
                    ++ref;
                    continue;
                }
                const int32_t pointId = p->GetInteger("PointID");
                p.reset();
                // A point belongs to one composite object at a time.
                db_.ExecuteBound(
                    "DELETE FROM AldoraComp WHERE PointID = ? AND ObjectID IN "
                    "(SELECT ObjectID FROM AldoraObject WHERE Type IN (23,24,27,28,29))",
                    {pointId});
                // The delete above has also removed a membership in this same object, so a member
                // from an earlier import is added again with its present order.
                auto c =
                    db_.OpenRecordsetBound("SELECT * FROM AldoraComp WHERE ObjectID = ? AND PointID = ?", {objectId, pointId});
                if (c->Eof()) {
                    c->AddNew();
                    c->SetValue("ObjectID", objectId);
                    c->SetValue("PointID", pointId);
                    c->SetValue("OrderP", ref);
                    c->Update();
                }
                ++ref;
            } else {
                // References of other types mean an object, such as a parcel, and not a point. It
                // is attached by its parent id; if no object has the GUID, the statement changes
                // nothing.
                db_.ExecuteBound("UPDATE AldoraObject SET ParentID = ? WHERE [_GUID] = ?", {objectId, m.Guid});
                ++ref;
            }
        }
        return objectId;
    }

    // The placemark's element as read, or read again from its part; the
    // writer writes each placemark once, and lets its kept reading go as
    // soon as it is written, while its memory is still in the cache. A GUID
    // this import made is in the project only once it wrote the placemark:
    // that of a part, the same at each reading, once the part was written;
    // one made at random never before. A part is marked by its number, not
    // its GUID, so that the marks of a large file take a bit a placemark
    // (a random GUID's placemark marks part 0, which costs that part no more
    // than a look-up).
    void WritePlacemark(Placemark& p, int32_t mapId, int32_t layerId, int32_t ownerObject, int order) {
        Element scratch;
        // Moving the pointer out empties the placemark in the model, and the reading is freed when
        // this method returns.
        const std::unique_ptr<Element> kept = std::move(p.Read);
        // Both branches are lvalues, so e refers to the kept or the replayed element directly and
        // nothing is copied. scratch exists to keep the replayed one alive until the end of the
        // method.
        const Element& e = kept ? *kept : (scratch = r_.Replay(p.Part));
        bool mayExist = true;
        if (e.FreshGuid) {
            if (p.Part >= partsWritten_.size()) partsWritten_.resize(p.Part + 1);
            // The mark is read before it is set: the first writing of a part finds false and needs
            // no search in the project.
            mayExist = partsWritten_[p.Part];
            partsWritten_[p.Part] = true;
        }
        WriteElement(e, mayExist, mapId, layerId, ownerObject, order);
    }

    // A table's recordset for the rows the import adds to it, opened at the
    // first row and kept: opening one takes longer than adding a row.
    TXNV_Recordset& Adder(std::unique_ptr<TXNV_Recordset>& kept, const char* sql) {
        // The statement is used only at the first call, so each pointer must always come with the
        // same one. It selects by an id of 0 because no rows are wanted, only a recordset to add
        // to. The caller has to finish its row with Update before it asks for the next one from
        // the same pointer.
        if (!kept) kept = db_.OpenRecordset(sql);
        kept->AddNew();
        return *kept;
    }

    // Update of an added row, giving its counter as the engine numbered it: a
    // number read before Update is reserved by a statement of its own.
    static int32_t AddedId(TXNV_Recordset& rs) {
        // The order matters: LastModified tells of the row that was written last, so nothing else
        // may be written through this recordset in between.
        rs.Update();
        return static_cast<int32_t>(rs.Recordset()->LastModified());
    }

    // mayExist: the project may hold the element's GUID (see WritePlacemark).
    void WriteElement(const Element& e, bool mayExist, int32_t mapId, int32_t layerId, int32_t ownerObject, int order) {
        // A point of an earlier import is found by its GUID and changed in place.
        std::unique_ptr<TXNV_Recordset> found;
        bool existed = false;
        if (mayExist) {
            // Asks for the id alone first. The whole row, with its long texts, is fetched only
            // when the point is there.
            found = db_.OpenRecordsetBound("SELECT PointID FROM AldoraPoint WHERE [_GUID] = ?", {e.Guid});
            existed = !found->Eof();
            if (existed) found = db_.OpenRecordsetBound("SELECT * FROM AldoraPoint WHERE [_GUID] = ?", {e.Guid});
        }
        TXNV_Recordset& rs = existed ? *found : Adder(points_, "SELECT * FROM AldoraPoint WHERE PointID = 0");
        if (existed) rs.Edit();
        rs.SetValue("_GUID", e.Guid);
        rs.SetValue("PointName", e.Name.value_or(e.Kind == 0 ? "Point" : e.Kind == 1 ? "Polyline" : "Polygon"));
        rs.SetValue("PointType", e.Kind);
        rs.SetValue("StyleID", StyleIdOf(e.StyleName));
        if (const PlacemarkTexts* t = e.Texts.get()) {
            if (t->Code) rs.SetValue("Code", *t->Code);
            if (t->CodeNum) rs.SetValue("CodeNum", *t->CodeNum);
            if (t->Comment) rs.SetValue("Comment", t->Comment->substr(0, 255));
            if (t->CommentData) rs.SetValue("CommentData", *t->CommentData);
            if (t->RecognizeText) rs.SetValue("RecognizeText", *t->RecognizeText);
        }
        // Without PARAMS the active coordinate is of type 4, the type under which a point's vertex
        // is stored below, and there is no base.
        if (!e.Params) {
            rs.SetValue("ActiveC", 4);
            rs.SetValue("SiteBaseID", 0);
        }
        const int32_t pointId = existed ? rs.GetInteger("PointID") : AddedId(rs);
        // When the point was found, rs refers to this recordset and must not be used from here on.
        found.reset();
        result_.PointIDs.push_back(pointId);
        WriteComposition(pointId, existed, mapId, layerId, ownerObject, order, e.Kind);
        // With PARAMS the coordinates come from its rows, and the vertices of the geometry are not
        // stored.
        if (e.Params) {
            WriteParams(e, *e.Params, pointId);
        } else if (e.HasGeometry) {
            // A point just added has no coordinates yet.
            if (existed) db_.ExecuteBound("DELETE FROM AldoraCoord WHERE PointID = ?", {pointId});
            for (size_t i = 0; i < e.Vertices.size(); ++i) {
                TXNV_Recordset& c = Adder(coords_, "SELECT * FROM AldoraCoord WHERE CoordID = 0");
                c.SetValue("PointID", pointId);
                c.SetValue("X", e.Vertices[i][0]);
                c.SetValue("Y", e.Vertices[i][1]);
                c.SetValue("Z", e.Vertices[i][2]);
                // A point's coordinate has type 4. For lines and polygons the column holds the
                // number of the vertex, so a line of three vertices gets 0, 1 and 2.
                c.SetValue("CoordType", e.Kind == 0 ? 4 : static_cast<int>(i));
                c.Update();
            }
        }
    }

    // The point's membership: its layer object, or the parcel or composite
    // that holds it. The layer object of an earlier import of the same point
    // is reused, so that re-imports do not pile up object rows. A point just
    // added has no membership yet: the look-ups by point alone, which no
    // index serves, are left out for it, so a large file imports in linear time.
    void WriteComposition(int32_t pointId, bool existed, int32_t mapId, int32_t layerId, int32_t ownerObject, int order,
                          int kind) {
        // An owner of 0 means a loose placemark, which needs an object to stand for it in its
        // layer. Otherwise the parcel or composite is the object and only the membership is
        // written.
        int32_t objectId = ownerObject;
        if (objectId == 0) {
            // The old objects' ids are collected first: the query reaches them through the
            // membership rows, which are deleted right after it.
            std::vector<int32_t> olds;
            if (existed) {
                auto old = db_.OpenRecordsetBound(
                    "SELECT AldoraObject.ObjectID FROM AldoraObject INNER JOIN AldoraComp ON AldoraObject.ObjectID = "
                    "AldoraComp.ObjectID WHERE AldoraComp.PointID = ? AND AldoraObject.Type IN (0,1,2)",
                    {pointId});
                for (; !old->Eof(); old->MoveNext()) olds.push_back(old->GetInteger("ObjectID"));
                old.reset();
                db_.ExecuteBound("DELETE FROM AldoraComp WHERE PointID = ?", {pointId});
            }
            // An old layer object goes only if no other point belongs to it any more. This has to
            // follow the delete of the point's own memberships, or the object would still count as
            // in use.
            for (int32_t id : olds)
                db_.ExecuteBound(
                    "DELETE FROM AldoraObject WHERE ObjectID = ? AND ObjectID NOT IN (SELECT ObjectID FROM AldoraComp)", {id});
            TXNV_Recordset& o = Adder(objects_, "SELECT * FROM AldoraObject WHERE ObjectID = 0");
            o.SetValue("MapID", mapId);
            // The types 0, 1 and 2 of layer objects are the kinds of their placemarks, which is
            // what the query for old objects above relies on.
            o.SetValue("Type", kind);
            o.SetValue("LayerID", layerId);
            o.SetValue("ParentID", 0);
            objectId = AddedId(o);
        } else if (existed) {
            // Only the membership in this very object is replaced; those the point has in other
            // objects stay.
            db_.ExecuteBound("DELETE FROM AldoraComp WHERE PointID = ? AND ObjectID = ?", {pointId, objectId});
        }
        TXNV_Recordset& c = Adder(members_, "SELECT * FROM AldoraComp WHERE ObjectID = 0 AND PointID = 0");
        c.SetValue("ObjectID", objectId);
        c.SetValue("PointID", pointId);
        c.SetValue("OrderP", order);
        c.Update();
    }

    // ---- PARAMS: coordinate, base and error rows

    struct RowValues {
        XYZ xyz{};
        // Stays 0 when the values were converted without any coordinate system.
        int32_t coordSysId = 0;
    };

    // X, Y, Z as display values of the row's system (the display system when
    // it names none) to WGS 84 X, Y, Z; false when a value is not a number.
    bool Convert(const CoordRow& r, RowValues& out) {
        // One value that is no number makes the row unusable, and callers skip it. A position that
        // can be computed but lies far from the earth is a different matter: CheckPosition throws.
        const auto x = Number(r.X), y = Number(r.Y), z = Number(r.Z);
        if (!x || !y || !z) return false;
        const std::string guid = BracedGuid(r.CoordSys);
        const TQVX_YQVCoordSys* cs = guid.empty() ? nullptr : services_.CoordSysByGuid(guid);
        // Also covers a GUID that the services do not know, in contrast to ToXYZ, which throws
        // then.
        if (!cs) cs = services_.DisplayCoordSys();
        // X is already the northing or latitude here, so the values are passed in their own order,
        // unlike the tuples in ToXYZ.
        double a = *x, b = *y, c = *z;
        if (cs) {
            cs->FromDisplayUnits(a, b, c, false);
            cs->ToXYZ(a, b, c, out.xyz[0], out.xyz[1], out.xyz[2]);
            out.coordSysId = cs->CoordSysID;
        } else {
            // With no display system either, the values are taken as latitude, longitude and
            // height.
            BLHToXYZ(a, b, c, nullptr, out.xyz[0], out.xyz[1], out.xyz[2]);
        }
        CheckPosition(out.xyz);
        return true;
    }

    // Stores a base position and returns its id; 0 means the row had no usable numbers, and
    // position is then left as it was.
    int32_t WriteBase(const CoordRow& r, XYZ& position) {
        RowValues v;
        if (!Convert(r, v)) return 0;
        // A base is recognised by its place, so points measured from the same station share one
        // row. A difference of 0.000000005 on each axis still matches, one of 0.00000001 on a
        // single axis does not.
        auto rs = db_.OpenRecordsetBound(
            "SELECT * FROM AldoraBaseCoord WHERE Abs(X - ?) < 0.000000009 AND Abs(Y - ?) < 0.000000009 AND Abs(Z - ?) < "
            "0.000000009",
            {v.xyz[0], v.xyz[1], v.xyz[2]});
        if (rs->Eof())
            rs->AddNew();
        else
            rs->Edit();
        rs->SetValue("X", v.xyz[0]);
        rs->SetValue("Y", v.xyz[1]);
        rs->SetValue("Z", v.xyz[2]);
        if (const auto t = TimeValue(r.Time)) rs->SetValue("Time", *t);
        rs->SetValue("CordSysID", v.coordSysId);
        const int32_t id = rs->GetInteger("BCoordID");
        rs->Update();
        position = v.xyz;
        return id;
    }

    void WriteParams(const Element& e, const PlacemarkParams& params, int32_t pointId) {
        int32_t baseId = 0;
        XYZ base{};
        // The base first: a vector row is stored from it.
        for (const CoordRow& r : params.Coords)
            if (r.Type == "BaseStation") {
                // Only the first BaseStation row counts. If it cannot be converted, baseId stays 0
                // and the survey rows are stored as full positions.
                baseId = WriteBase(r, base);
                break;
            }
        // Set by Survey rows, the last one deciding. Without such a row the point's State column
        // is left alone.
        std::optional<int> state;
        for (const CoordRow& r : params.Coords) {
            if (r.Type == "BaseStationOrigin" || r.Type == "BaseUser") {
                XYZ ignored;
                // These positions are stored among the bases but not linked to the point, hence
                // the ignored id and position.
                WriteBase(r, ignored);
            } else if (r.Type == "Survey" || r.Type == "SurveyOrigin" || r.Type == "Design" || r.Type == "User") {
                RowValues v;
                if (!Convert(r, v)) continue;
                // The numbers agree with those of ActiveCoordType for the same names: Survey 4,
                // User 8, Design 0. SurveyOrigin shares the 0.
                const int coordType = r.Type == "Survey" ? 4 : r.Type == "User" ? 8 : 0;
                if (r.Type == "Survey") state = kmlread::SolutionState(r.Solution);
                // With a base, the row holds the vector from the base to the point: a base X of
                // 100 and a surveyed X of 130 are stored as 30. SiteBaseID below tells which base
                // the vector starts from.
                if (r.Type == "Survey" && baseId != 0)
                    for (int k = 0; k < 3; ++k) v.xyz[static_cast<size_t>(k)] -= base[static_cast<size_t>(k)];
                auto rs = db_.OpenRecordsetBound("SELECT * FROM AldoraCoord WHERE PointID = ? AND CoordType = ? ORDER BY CoordID",
                                                 {pointId, coordType});
                // A table row names its place among the point's coordinates, counted from 0 in
                // CoordID order and whatever their type. Row 2 of a point with two coordinates
                // runs past the end and is added; row 1 changes the second one.
                if (r.RowNumber >= 0) {
                    auto all = db_.OpenRecordsetBound("SELECT * FROM AldoraCoord WHERE PointID = ? ORDER BY CoordID", {pointId});
                    for (int i = 0; i < r.RowNumber && !all->Eof(); ++i) all->MoveNext();
                    rs = std::move(all);
                }
                if (rs->Eof())
                    rs->AddNew();
                else
                    rs->Edit();
                rs->SetValue("PointID", pointId);
                rs->SetValue("X", v.xyz[0]);
                rs->SetValue("Y", v.xyz[1]);
                rs->SetValue("Z", v.xyz[2]);
                rs->SetValue("CoordType", coordType);
                if (const auto t = TimeValue(r.Time)) rs->SetValue("CTime", *t);
                // Read while the row is still open, because the error row written below refers to
                // it.
                const int32_t coordId = rs->GetInteger("CoordID");
                rs->Update();
                rs.reset();
                if (r.HasError) WriteError(r, coordId);
            }
        }
        // The point's row is opened a second time because its state and base are known only after
        // the coordinate rows. A comment or recognize text in PARAMS is written later than the
        // placemark's own and therefore wins.
        auto rs = db_.OpenRecordsetBound("SELECT * FROM AldoraPoint WHERE PointID = ?", {pointId});
        if (rs->Eof()) return;
        rs->Edit();
        if (params.Comment) rs->SetValue("Comment", params.Comment->substr(0, 255));
        if (params.Recognize) rs->SetValue("RecognizeText", *params.Recognize);
        if (state) rs->SetValue("State", *state);
        rs->SetValue("ActiveC", params.ActiveCoord);
        rs->SetValue("SiteBaseID", baseId);
        // A point tied to a reference point refers to it by its placemark;
        // the id is the one the project gave that reference point.
        // The reference point's own placemark names no other and is tied to itself.
        if (params.ActiveCoord == 7 || params.ActiveCoord == 9) {
            const bool own = params.SnapGuid.empty() && text::ToUpperAscii(e.Type) == "REFERENCEPOINT";
            // A reference point that is not in the map leaves SiteID as it is; the rest of the row
            // is stored all the same.
            const auto snap = r_.referencePoints_.find(own ? e.Guid : params.SnapGuid);
            if (snap != r_.referencePoints_.end()) rs->SetValue("SiteID", snap->second);
        }
        rs->Update();
    }

    // Keeps one error row for a coordinate and reuses it if there is one. Values that are no
    // numbers leave their columns unset.
    void WriteError(const CoordRow& r, int32_t coordId) {
        auto rs = db_.OpenRecordsetBound("SELECT * FROM AldoraError WHERE CoordID = ?", {coordId});
        if (rs->Eof())
            rs->AddNew();
        else
            rs->Edit();
        rs->SetValue("CoordID", coordId);
        rs->SetValue("EType", 1);
        rs->SetValue("AntID", r.AntType);
        if (const auto h = Number(r.AntH)) rs->SetValue("AntH", *h);
        // A yes or no column: true only if the height type is "VarP", in whatever case.
        rs->SetValue("AntS", text::ToUpperAscii(r.HeightType) == "VARP");
        if (const auto v = WholeNumber(r.Epochs)) rs->SetValue("Epochs", *v);
        if (const auto v = WholeNumber(r.Gps)) rs->SetValue("GPS", *v);
        if (const auto v = WholeNumber(r.Glo)) rs->SetValue("GLO", *v);
        // Matched with CoordRow::Dops by position; a name moved here would put values into the
        // wrong column.
        static const char* dops[6] = {"HDop", "VDop", "TDop", "PDop", "HRMS", "VRMS"};
        for (size_t i = 0; i < 6; ++i)
            if (const auto v = Number(r.Dops[i])) rs->SetValue(dops[i], *v);
        // xx xy xz xt yy yz yt zz zt tt by name: the spatial terms in E1 to E6,
        // the time terms in eXT to eTT.
        static const char* cov[10] = {"E1", "E2", "E3", "eXT", "E4", "E5", "eYT", "E6", "eZT", "eTT"};
        // Index by index: xx goes to E1, xt to eXT, yy to E4 and tt to eTT.
        for (size_t i = 0; i < 10; ++i)
            if (const auto v = Number(r.Cov[i])) rs->SetValue(cov[i], *v);
        rs->Update();
    }

    TKmlContext& c_;
    TXNV_Database& db_;
    TKmlServices& services_;
    Reader& r_;
    TKmlImportResult& result_;
    // Filled completely by StoreStyles before the first placemark is written, and only read after
    // that.
    std::vector<std::pair<std::string, int32_t>> styleIds_;
    std::unique_ptr<TXNV_Recordset> points_, coords_, objects_, members_;  // see Adder
    std::vector<bool> partsWritten_;                                       // see WritePlacemark
};

// The first IMG element's second attribute in a description's HTML.
std::string ImageAddress(const std::string& html) {
    try {
        // The wrapping element gives the fragment the single root a document needs. HTML that the
        // XML reader cannot parse raises an error, which is taken as having no picture.
        const kml::Document doc("<r>" + html + "</r>");
        std::string address;
        std::function<bool(const kml::Element&)> find = [&](const kml::Element& e) {
            bool found = false;
            e.ForChildren([&](const kml::Element& c) {
                // As in ReadReceiver, the visit goes on after a match, and this line protects what
                // was found.
                if (found) return;
                if (c.Is("IMG") && c.AttributeCount() >= 2) {
                    address = std::string(c.AttributeValue(1));
                    found = true;
                } else {
                    found = find(c);
                }
            });
            return found;
        };
        find(doc.Root());
        return address;
    } catch (const kml::Error&) {
        return {};
    }
}

// Makes a file name without extension from a picture's address: "pics/my photo.jpg?x=1" loses its
// query, its folders and its extension, and becomes "my_photo".
std::string SafeFileStem(const std::string& address) {
    std::string name = address;
    // The query goes first, because it may contain slashes and dots of its own that would mislead
    // the next two steps.
    const size_t cut = name.find_first_of("?#");
    if (cut != std::string::npos) name.resize(cut);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    // A dot at the very start does not begin an extension, so ".png" keeps its letters and becomes
    // "_png".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    std::string out;
    // Bytes from 0x80 up are kept, so that letters of other scripts in UTF-8 stay whole.
    for (unsigned char ch : name) out += std::isalnum(ch) || ch == '_' || ch == '-' || ch >= 0x80 ? static_cast<char>(ch) : '_';
    // For example an address that ends in a slash leaves nothing to use as a name.
    if (out.empty() || out == "." || out == "..") out = "picture";
    return out.substr(0, 120);
}

// The file's bytes in one string of its size.
std::string ReadWhole(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw ExceptionQVX("Can't open " + fileName);
    std::error_code ec;
    const auto size = fs::file_size(fileName, ec);
    // The reader refuses larger documents: not read in the first place.
    if (!ec && size > kml::kMaxDocumentBytes)
        throw ExceptionQVX(fileName + ": larger than " + std::to_string(kml::kMaxDocumentBytes >> 20) + " MiB");
    std::string bytes;
    // If the size could not be found out, the file is still read; the string then grows as it
    // goes.
    if (!ec) bytes.reserve(static_cast<size_t>(size));
    // At the end of the file a read of a whole block fails although it delivered some bytes. The
    // loop therefore also asks gcount, or the last, partly filled block would be lost.
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<size_t>(in.gcount()));
    return bytes;
}

fs::path FreshFolder() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p = fs::temp_directory_path() / ("kmz_" + std::to_string(rd()));
        std::error_code ec;
        // create_directory returns false for a folder that is already there, so an existing one is
        // never taken over; the next attempt uses another number.
        if (fs::create_directory(p, ec)) return p;
    }
    throw ExceptionQVX("Can't create a temporary folder");
}

}  // namespace

// ---- public -----------------------------------------------------------------

bool TKmlServices::Download(const std::string& address, std::string& bytes) {
    return DownloadPicture(address, TKmlDownloadLimits{}, bytes);
}

namespace kmlread {

// The names are compared exactly, case included. An empty or absent attribute gives 1, and a name
// not in the table counts as "Survey" with 4.
int ActiveCoordType(const std::string& text) {
    static const std::pair<const char*, int> table[] = {{"Design", 0},         {"", 1},           {"Survey", 4},
                                                        {"PostProcSurvey", 5}, {"UserSurvey", 6}, {"ReferenceSurvey", 7},
                                                        {"User", 8},           {"Reference", 9},  {"PostProc", 10}};
    for (const auto& [name, value] : table)
        if (text == name) return value;
    return 4;
}

// For example "RTK-Fix" gives 4. An unknown or empty text gives 0.
int SolutionState(const std::string& text) {
    static const std::pair<const char*, int> table[] = {{"Stand-alone", 1}, {"Code-Diff", 2},  {"RTK-Float", 3},
                                                        {"RTK-Fix", 4},     {"Calculated", 5}, {"TRAJ-POS", 6}};
    for (const auto& [name, value] : table)
        if (text == name) return value;
    return 0;
}

// Each flag matters for one kind only: closed for polylines, showLines for trajectories. A
// polyline with showLines on and closed off is still 27. A type that is neither polyline nor point
// set is treated as a trajectory.
int CompositeType(const std::string& type, bool showLines, bool closed) {
    const std::string t = text::ToUpperAscii(type);
    if (t == "COMPOSITEPOLYLINE") return closed ? 28 : 27;
    if (t == "COMPOSITEPOINTSET") return 29;
    return showLines ? 24 : 23;
}

// Reads a text without a project and without a skeleton, so placemarks come straight from the
// document, and counts what it holds: loose placemarks, members of objects and references to
// members.
size_t ReadFeatures(const std::string& text) {
    TKmlContext context;
    TKmlServices services;
    Reader reader(context, services, "document.kml");
    try {
        const kml::Document doc(text);
        reader.Read(doc);
    } catch (const kml::Error& e) {
        throw ExceptionQVX(e.what());
    }
    size_t n = 0;
    // Descends into the parcels of a composite, so their points count too; the objects themselves
    // do not.
    std::function<void(const Object&)> object = [&](const Object& o) {
        n += o.Points.size() + o.Refs.size();
        for (const Object& p : o.Parcels) object(p);
    };
    for (const Receiver& r : reader.receivers_)
        for (const Map& m : r.Maps)
            for (const Layer& l : m.Layers) {
                n += l.Elements.size();
                for (const Object& o : l.Objects) object(o);
            }
    return n;
}

}  // namespace kmlread

TKmlFile::TKmlFile(std::vector<std::string> files, TKmlContext& context) : files_(std::move(files)), context_(context) {}
TKmlFile::~TKmlFile() = default;

void TKmlFile::Parse() {
    // Each file has its own transaction. An exception ends the loop, and the files imported before
    // it stay in the project.
    for (const std::string& f : files_) ImportFile(f);
}

void TKmlFile::ImportFile(const std::string& fileName) {
    std::string ext = text::ToUpperAscii(fs::path(fileName).extension().string());
    // Only the extension decides; a file with any other extension than KMZ is read as KML text.
    if (ext != ".KMZ") {
        ReadKmlText(ReadWhole(fileName), fileName);
        return;
    }
    TKmlServices& services = context_.Services ? *context_.Services : defaultServices_;
    const fs::path folder = FreshFolder();
    // Removes the unpacked files on every way out, the exceptions below included. It uses the
    // overload with an error code because a destructor must not throw.
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{folder};
    microzip::Unzipper::Limits limits = microzip::Unzipper::kOutsideArchive;
    limits.maxRatio = 200;
    const int rc = microzip::Unzipper::Unzip(fileName, folder.string(), 0, limits);
    if (rc == 2) throw ExceptionQVX("Not correct *.kmz file: a member would leave its folder");
    if (rc == 3)
        throw ExceptionQVX("Not correct *.kmz file: it unpacks to more than 1 GiB, 200 times its size or 20,000 entries");
    if (rc != 0) throw ExceptionQVX("Not correct *.kmz file");
    // The last KML of the archive in name order, as a folder search gives it.
    std::vector<fs::path> kmls;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && text::ToUpperAscii(entry.path().extension().string()) == ".KML")
            kmls.push_back(entry.path());
    // A directory is visited in no fixed order, so sorting makes the choice among several KML
    // files the same on each run.
    std::sort(kmls.begin(), kmls.end());
    if (kmls.empty()) {
        // Reported as a message and not thrown, so Parse goes on with the next file.
        services.Message("Not correct *.kmz file");
        return;
    }
    // The path inside the unpacked folder is passed on so that relative picture addresses lead to
    // the archive's other members. The folder is removed only after this call returns.
    ReadKmlText(ReadWhole(kmls.back().string()), kmls.back().string());
}

void TKmlFile::ReadKmlText(const std::string& text, const std::string& fileName) {
    if (!context_.Project) throw ExceptionQVX("No project is open");
    TKmlServices& services = context_.Services ? *context_.Services : defaultServices_;
    services.Progress(" Read " + fs::path(fileName).stem().string(), 0);
    // The document as a skeleton and its placemarks one at a time: what a
    // file takes in memory is its text and one placemark's tree.
    kml::Skeleton skeleton;
    // Optional, so that it can be constructed inside the try block and still live until the Writer
    // is done.
    std::optional<kml::Document> doc;
    try {
        skeleton = kml::MakeSkeleton(text);
        // The document is built from the skeleton's own text, in which placemarks are mere
        // references to parts; both the skeleton and the source text have to stay unchanged from
        // here on.
        doc.emplace(skeleton.text);
    } catch (const kml::Error& e) {
        throw ExceptionQVX(fileName + ": " + e.what());
    }
    Reader reader(context_, services, fileName);
    reader.UseSkeleton(skeleton, text);
    TKmlImportResult result;
    // Opened before reading and not just before writing, because Read already makes the project's
    // reference points through the services.
    ScopedTransaction trans(*context_.Project);
    try {
        reader.Read(*doc);
        Writer(context_, services, reader, result).Write();
    } catch (const std::exception& e) {
        // Puts the file's name in front of the message. Commit is skipped on this way out.
        throw ExceptionQVX(fs::path(fileName).filename().string() + ": " + e.what());
    }
    trans.Commit();
    // Pictures of descriptions: after the rows are safe, each one on its own.
    if (!reader.exchange_ && !context_.ProjectFolder.empty()) {
        // Trouble with one picture, be it no address, no download or a failed save, only leads on
        // to the next point.
        for (int32_t pointId : result.PointIDs) {
            auto rs = context_.Project->OpenRecordsetBound("SELECT CommentData FROM AldoraPoint WHERE PointID = ?", {pointId});
            if (rs->Eof()) continue;
            const std::string address = ImageAddress(rs->GetString("CommentData"));
            // The recordset is let go before the picture is loaded, which may mean a download.
            rs.reset();
            if (address.empty()) continue;
            QImage picture;
            if (!reader.LoadPicture(address, picture)) continue;
            const fs::path dir = fs::path(context_.ProjectFolder) / "ImportImages";
            std::error_code ec;
            fs::create_directories(dir, ec);
            const std::string name = SafeFileStem(address) + ".png";
            if (!picture.save(QString::fromStdString((dir / name).string()), "PNG")) continue;
            // A point has one resource row; importing a picture for it again changes that row and
            // adds none.
            auto res = context_.Project->OpenRecordsetBound("SELECT * FROM AldoraResources WHERE PointID = ?", {pointId});
            if (res->Eof())
                res->AddNew();
            else
                res->Edit();
            res->SetValue("PointID", pointId);
            res->SetValue("Type", 9);
            // The path ends with a slash, so that Path and Name put together give the file.
            res->SetValue("Path", dir.string() + "/");
            res->SetValue("Name", name);
            res->Update();
        }
    }
    // Added to the totals over all files of this TKmlFile, and only once the file is through.
    for (int32_t id : result.PointIDs) result_.PointIDs.push_back(id);
    for (int32_t id : result.MapIDs) result_.MapIDs.push_back(id);
    result_.Styles += result.Styles;
}

}  // namespace qvx
