/*
 * Writes drawn objects out as MapInfo tables, shapefiles, delimited text, KML and an XML exchange
 * document. The three exporter classes share one order of calls: the constructor checks that the
 * target can be written, Write takes one object at a time, and Close puts the finished result in
 * place. MapInfo and shapefile output is first built under temporary names, and done_ tells
 * Release whether those files still have to be removed. The MapInfo and text exporters hold
 * everything in memory until Close, while the shapefile exporter writes records as they come. The
 * KML and exchange functions keep no such object: they append to the caller's lines or string, and
 * tie placemarks to styles through shared style ids.
 */
#include "maps/Exports.h"

#include "core/MessageDialog.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "maps/DynamicLayers.h"
#include "core/Format.h"
#include "core/Params.h"
#include "core/Units.h"
#include "importexport/CoordTemplate.h"
#include "dxf/Fragments.h"
#include "kml/Writer.h"
#include "project/MapServices.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "shape/Shapefile.h"
#include "utils/DurableReplace.h"
#include "utils/XmlEscape.h"
#include "utils/XmlWriter.h"

#include <QImage>

#include <gdal/gdal.h>
#include <gdal/ogr_api.h>
#include <gdal/ogr_srs_api.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <regex>
#include <set>

namespace qvx {

// Fixed notation with a point whatever the locale, because std::to_chars ignores it; the text
// formats built here rely on that. NaN and infinity become "0", so callers that must reject a
// failed conversion have to test for NaN before calling. DotNumber(2.5, 4) gives "2.5000".
std::string DotNumber(double v, int decimals) {
    if (!std::isfinite(v)) return "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string AttributeText(const TAttributeValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        // Without a precision std::to_chars gives the shortest text that reads back as the same
        // double, so 0.1 stays "0.1". The 64 characters are ample for that form.
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    // A value that holds none of the three types gives empty text, which callers can't tell from
    // an empty string value.
    return {};
}

std::string XmlEscape(const std::string& s) { return xml::Escape(s); }

// Formats a time held as a number of ticks in the given display mode. Text that is not wholly a
// finite number comes back unchanged, so a time that is already formatted passes through.
std::string TimeAttributeText(const std::string& raw, int timeMode) {
    if (raw.empty()) return raw;
    double ticks = 0;
    const auto r = std::from_chars(raw.data(), raw.data() + raw.size(), ticks);
    // The end pointer must reach the end of the text: "12:30" parses as 12 and stops at the colon,
    // and is kept as it is instead of being taken for 12 ticks.
    if (r.ec != std::errc() || r.ptr != raw.data() + raw.size() || !std::isfinite(ticks)) return raw;
    return TQVX_Scenario::FormatTime(timeMode, nullptr, timeMode >= 2 && timeMode <= 4,
                                     static_cast<gnss::models::GpsTime>(std::llround(ticks)));
}

namespace {

// Finds the first attribute with this name and returns its text, or null when the object has no
// attributes or none so named. Callers turn null into an empty string.
const std::string* FindAttribute(const TExportShape& s, const std::string& name) {
    if (!s.Attributes) return nullptr;
    for (const auto& a : *s.Attributes)
        if (a.Name == name) {
            // One buffer for each thread, overwritten by the next successful lookup. The result
            // must be copied before FindAttribute is called again; the lambdas in the Write
            // methods do this by returning a std::string.
            static thread_local std::string text;
            text = AttributeText(a.Value);
            // A time in the project's time display mode.
            if (name == "Time")
                if (TQVX_ProcessManager* m = TQVX_ProcessManager::Current(); m && m->Properties())
                    text = TimeAttributeText(text, m->Properties()->TimeMode);
            return &text;
        }
    return nullptr;
}

}  // namespace

// ---- MapInfo ----

namespace {

// The order is that of Feature::Values as RTABHandls::Write fills it, since Close sets the fields
// by index. "Comment" takes the GeodeticType attribute and "CommentData" takes DataDictionary. A
// new column needs a change here, in Write and in the loop bound in Close.
const char* const kTabColumns[8] = {"ID", "Caption", "Comment", "CommentData", "RecognizeText", "Time", "CodeNum", "Code"};
// Only ".id" may be absent after a table is written; Close takes any other missing file as a
// failure.
const char* const kTabFiles[4] = {".tab", ".dat", ".map", ".id"};
const char* const kMifFiles[2] = {".mif", ".mid"};

// A program colour (blue, green, red from the high byte) as #RRGGBB.
std::string HexRgb(uint32_t bgr) {
    // Exactly room for "#", six hex digits and the ending zero. The low byte is red and goes
    // first: 0x00FF8040 gives "#4080FF".
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    return buf;
}

}  // namespace

// Builds the OGR style string for one feature from its layer's properties. Kind 0 is a point and
// gets a fixed symbol, 1 a line with a pen, 2 a region with pen and brush; any other kind gets all
// three parts. Widths and brush numbers below 1 are raised to 1.
std::string MapInfoStyle(const TXNV_LayerProps& st, int kind) {
    // Only the parts MapInfo keeps for the kind: the driver parses each
    // part of each feature's style again, and ignores the rest.
    const std::string pen = "PEN(w:" + std::to_string(std::max(1, st.LineWidth)) + "px,c:" + HexRgb(st.LineColor) +
                            ",id:\"mapinfo-pen-2,ogr-pen-0\")";
    const std::string brush = "BRUSH(fc:" + HexRgb(st.RegionBorderColor) + ",bc:" + HexRgb(st.FillBackColor) +
                              ",id:\"mapinfo-brush-" + std::to_string(std::max(1, st.RegionBorderStyle)) + ",ogr-brush-0\")";
    const std::string symbol = "SYMBOL(id:\"mapinfo-sym-34,ogr-sym-0\",c:#0000FF,s:12pt)";
    if (kind == 0) return symbol;
    if (kind == 1) return pen;
    if (kind == 2) return pen + ";" + brush;
    return pen + ";" + brush + ";" + symbol;
}

// Any format but "mif" means a TAB table. Nothing but a short-lived probe is created here; the
// dataset itself is made in Close. A null system means that Close uses Coords.CoordSys as it
// stands at that time.
RTABHandls::RTABHandls(const std::string& path, const std::string& format, bool, const std::array<double, 4>& bounds,
                       const TQVX_DisplayCoordSys* system)
    : base_(path), tab_(format != "mif"), bounds_(bounds), system_(system) {
    FileName = path + (tab_ ? ".tab" : ".mif");
    // The process id keeps two running programs apart, and the digits from the object's address
    // keep exporters within one program apart. The name starts with the target's path, so the
    // files lie in the same folder and can be renamed into place.
    temp_ = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this) % 1000000);
    GDALAllRegister();
    if (!GDALGetDriverByName("MapInfo File")) throw ExceptionQVX("The MapInfo driver is not available");
    // The folder must take the table: a probe file under the temporary name.
    const std::string probe = temp_ + (tab_ ? ".tab" : ".mif");
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) throw ExceptionQVX("Can't create " + FileName);
    std::fclose(f);
    std::remove(probe.c_str());
}

RTABHandls::~RTABHandls() { Release(); }

// Serves both the destructor and a failed Close. The dataset is closed before the files are
// removed, because closing it can still write to them. Both sets of extensions are tried, as
// removing a file that isn't there does no harm.
void RTABHandls::Release() {
    if (dataset_) GDALClose(dataset_);
    dataset_ = nullptr;
    layer_ = nullptr;
    if (done_) return;
    for (const char* e : kTabFiles) std::remove((temp_ + e).c_str());
    for (const char* e : kMifFiles) std::remove((temp_ + e).c_str());
}

// Creates the dataset from the features gathered by Write, then moves its files over the target.
// An exception on the way leaves done_ false, so the temporary files go when the object is
// destroyed. Once it has succeeded, a second call does nothing.
void RTABHandls::Close() {
    if (done_) return;
    // the texts beyond ASCII alone choose the charset
    std::vector<std::string> texts;
    for (const Feature& f : features_)
        for (const std::string& v : f.Values)
            if (BeyondAscii(v)) texts.push_back(v);
    // The charset has to suit every text in the table and is fixed when the layer is created. This
    // is why Write only stores features and nothing reaches the driver before this point.
    const TMapInfoCharset charset = MapInfoTableCharsetFor(texts, GdalMapInfoTakesUtf8());
    const std::string encoding = "ENCODING=" + charset.Encoding;
    GDALDriverH drv = GDALGetDriverByName("MapInfo File");
    // The driver writes TAB unless told otherwise, so the option list is passed for MIF alone.
    const char* options[] = {"FORMAT=MIF", nullptr};
    dataset_ = GDALCreate(drv, (temp_ + (tab_ ? ".tab" : ".mif")).c_str(), 0, 0, 0, GDT_Unknown,
                          tab_ ? nullptr : const_cast<char**>(options));
    if (!dataset_) throw ExceptionQVX("Can't create " + FileName);
    OGRSpatialReferenceH srs = static_cast<OGRSpatialReferenceH>(NewMapInfoSrs(system_ ? system_ : Coords.CoordSys));
    std::string b;
    // Bounds with a minimum above the maximum mean that no extent is known, and the BOUNDS option
    // is then left out.
    if (bounds_[0] <= bounds_[2] && bounds_[1] <= bounds_[3]) {
        // A tenth of the extent is added on each side, so x from 0 to 100 becomes -10 to 110. The
        // floor of 1e-6 keeps a width or height above zero when all objects share one coordinate,
        // as a single point does.
        const double mx = std::max(1e-6, (bounds_[2] - bounds_[0]) * 0.1), my = std::max(1e-6, (bounds_[3] - bounds_[1]) * 0.1);
        b = "BOUNDS=" + DotNumber(bounds_[0] - mx, 9) + "," + DotNumber(bounds_[1] - my, 9) + "," +
            DotNumber(bounds_[2] + mx, 9) + "," + DotNumber(bounds_[3] + my, 9);
    }
    // The list holds bare pointers into encoding and b, so both strings must live until the layer
    // is created. The null at the end marks the end of the list for GDAL.
    std::vector<const char*> lopts{encoding.c_str()};
    if (!b.empty()) lopts.push_back(b.c_str());
    lopts.push_back(nullptr);
    layer_ = GDALDatasetCreateLayer(dataset_, "Layers", srs, wkbUnknown, const_cast<char**>(lopts.data()));
    // Drops the reference held here whether or not the layer was created, so it must come before
    // the check that throws.
    if (srs) OSRRelease(srs);
    if (!layer_) {
        Release();
        throw ExceptionQVX("Can't create " + FileName);
    }
    for (const char* c : kTabColumns) {
        OGRFieldDefnH d = OGR_Fld_Create(c, OFTString);
        // 254 is the widest text column a DBF file can describe in its one-byte width for text.
        OGR_Fld_SetWidth(d, 254);
        OGR_L_CreateField(layer_, d, TRUE);
        OGR_Fld_Destroy(d);
    }
    for (const Feature& s : features_) {
        OGRGeometryH g = nullptr;
        // Write has made sure of the least number of vertices for each kind, so the first and last
        // vertex can be read here without a check. A point uses its first vertex only.
        if (s.Kind == 0) {
            g = OGR_G_CreateGeometry(wkbPoint);
            OGR_G_SetPoint_2D(g, 0, s.Vertices[0][0], s.Vertices[0][1]);
        } else if (s.Kind == 1) {
            g = OGR_G_CreateGeometry(wkbLineString);
            for (const Vec3& v : s.Vertices) OGR_G_AddPoint_2D(g, v[0], v[1]);
        } else {
            g = OGR_G_CreateGeometry(wkbPolygon);
            OGRGeometryH ring = OGR_G_CreateGeometry(wkbLinearRing);
            for (const Vec3& v : s.Vertices) OGR_G_AddPoint_2D(ring, v[0], v[1]);
            // A ring must end where it starts. Only x and y are compared because only these are
            // written; a ring that is already closed gets no second closing point.
            if (s.Vertices.front()[0] != s.Vertices.back()[0] || s.Vertices.front()[1] != s.Vertices.back()[1])
                OGR_G_AddPoint_2D(ring, s.Vertices[0][0], s.Vertices[0][1]);
            // The "Directly" calls hand over ownership: the polygon owns the ring, then the
            // feature owns the geometry, and OGR_F_Destroy frees them all. Neither g nor ring may
            // be destroyed separately.
            OGR_G_AddGeometryDirectly(g, ring);
        }
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer_));
        for (int i = 0; i < 8; ++i) OGR_F_SetFieldString(f, i, MapInfoText(s.Values[static_cast<size_t>(i)], charset).c_str());
        if (!s.Style.empty()) OGR_F_SetStyleString(f, s.Style.c_str());
        OGR_F_SetGeometryDirectly(f, g);
        const OGRErr err = OGR_L_CreateFeature(layer_, f);
        OGR_F_Destroy(f);
        // A feature MapInfo refuses is left out; the export goes on.
        (void)err;
    }
    // Closing makes the driver write out what it still holds, so it must come before the files are
    // moved.
    GDALClose(dataset_);
    dataset_ = nullptr;
    layer_ = nullptr;
    // Each file goes in place whole and synced over its older namesake; an
    // older companion the new table lacks (or one of the other case) goes
    // after, so that no stale one is read with the new ones.
    for (const char* e : tab_ ? std::vector<const char*>(std::begin(kTabFiles), std::end(kTabFiles))
                              : std::vector<const char*>(std::begin(kMifFiles), std::end(kMifFiles))) {
        const std::string from = temp_ + e, to = base_ + e;
        std::error_code ec;
        // A missing ".id" is normal and only means that an older one must go. Files are moved one
        // by one, so an error midway leaves those already moved in place.
        if (std::filesystem::exists(from, ec)) {
            if (!durable::MoveIntoPlace(from, to, ec)) throw ExceptionQVX("Can't write " + to + ": " + ec.message());
        } else if (std::string(e) != ".id") {
            throw ExceptionQVX("Can't write " + to);
        } else {
            std::remove(to.c_str());
        }
        if (text::ToUpperAscii(e) != e) std::remove((base_ + text::ToUpperAscii(e)).c_str());
    }
    // Set before the message is shown, so that the export counts as finished while the user reads
    // it. The notice is empty when the charset loses nothing worth telling.
    done_ = true;
    const std::string notice = MapInfoLossNotice(FileName, charset);
    if (!notice.empty()) MessageBoxFmt("%s", {notice}, MsgDlgType::Warning, {MsgDlgBtn::OK});
}

// Checks and copies one object; nothing is written until Close. Objects with too few vertices, and
// calls after a finished Close, are ignored without an error.
void RTABHandls::Write(const TExportShape& s) {
    // A line needs two vertices and a region three; MapInfo refuses less.
    const size_t least = s.Kind == 0 ? 1 : s.Kind == 1 ? 2 : 3;
    if (done_ || s.Vertices.size() < least) return;
    // Height is not tested because the table stores x and y only; the shapefile exporter, which
    // stores z, tests all three.
    for (const Vec3& v : s.Vertices)
        if (std::isnan(v[0]) || std::isnan(v[1])) throw ExceptionWide("Can't convert coordinates");
    const auto text = [&](const char* name) {
        const std::string* v = FindAttribute(s, name);
        return v ? *v : std::string();
    };
    Feature f;
    f.Kind = s.Kind;
    f.Vertices = s.Vertices;
    f.Values = {std::to_string(s.ID),  s.Name,       text("GeodeticType"), text("DataDictionary"),
                text("RecognizeText"), text("Time"), text("CodeNum"),      text("Code")};
    if (s.Style) f.Style = MapInfoStyle(*s.Style, s.Kind);
    features_.push_back(std::move(f));
}

// ---- Shapefiles ----

namespace {

// The suffixes and types are indexed by TExportShape::Kind, as files_ and Counters are: 0 point, 1
// line, 2 polygon. One shapefile holds one type of geometry, hence three sets of files for each
// export.
const char* const kShapeSuffix[3] = {"_Point", "_Polyline", "_Polygon"};
const int kShapeTypes[3] = {shape::kPointZ, shape::kArcZ, shape::kPolygonZ};
// The same columns as in the MapInfo table but without Time. The order must match the values array
// in RSHPHandls::Write, which writes by index.
const char* const kShapeColumns[7] = {"ID", "Caption", "Comment", "CommentData", "RecognizeText", "CodeNum", "Code"};
const char* const kShapeFiles[5] = {".shp", ".shx", ".dbf", ".cpg", ".prj"};

}  // namespace

RSHPHandls::RSHPHandls(const std::string& base) : Base(base) {
    // A name beside the target that no other export uses.
    temp_ = base + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(this) % 1000000);
    for (int k = 0; k < 3; ++k) {
        File& f = files_[static_cast<size_t>(k)];
        const std::string name = temp_ + kShapeSuffix[k];
        f.shp = std::make_unique<shape::ShapeWriter>();
        f.dbf = std::make_unique<shape::TableWriter>();
        if (!f.shp->Create(name + ".shp", kShapeTypes[k]) || !f.dbf->Create(name + ".dbf", "UTF-8")) {
            // When a constructor throws, the destructor does not run, so the files created so far
            // have to be removed here.
            Release();
            throw ExceptionQVX("Can't create " + base + kShapeSuffix[k] + ".shp");
        }
        // Text columns of 254 throughout, so that ids of any length and long
        // captions and comments are kept whole.
        for (const char* c : kShapeColumns) f.dbf->AddField(c, shape::FieldType::Text, 254);
    }
}

RSHPHandls::~RSHPHandls() { Release(); }

// Applies to the tables that are open now; after Close or Release there are none left and the call
// does nothing.
void RSHPHandls::SetTableByteLimit(int64_t bytes) {
    for (File& f : files_)
        if (f.dbf) f.dbf->SetByteLimit(bytes);
}

void RSHPHandls::Release() {
    // Dropping the writers first lets go of their files before these are removed.
    for (File& f : files_) f = {};
    if (!done_)
        for (const char* suffix : kShapeSuffix)
            for (const char* ext : kShapeFiles) std::remove((temp_ + suffix + ext).c_str());
}

// Finishes the three pairs of writers, adds the .prj files and moves everything over the target
// names. All three sets are written even if a kind had no objects, since the constructor created
// them all.
void RSHPHandls::Close() {
    if (done_) return;
    std::string failed;
    for (size_t k = 0; k < files_.size(); ++k) {
        File& f = files_[k];
        // Both writers are closed before either result is looked at, and the loop goes on after a
        // failure. The message names the first set that failed.
        const bool shapes = !f.shp || f.shp->Close();
        const bool table = !f.dbf || f.dbf->Close();
        if ((!shapes || !table) && failed.empty()) failed = Base + kShapeSuffix[k] + ".shp";
        f = {};
    }
    // The temporary files go with the object; older files keep their names.
    if (!failed.empty()) throw ExceptionQVX("Can't write " + failed);
    // The .prj names the system the values are in; swapped or negated axes
    // are in none, so they get none.
    if (!Coords.ToggleXY && !Coords.Inverse)
        for (const char* suffix : kShapeSuffix) WriteShapePrj(temp_ + suffix, Coords.CoordSys);
    for (const char* suffix : kShapeSuffix)
        for (const char* ext : kShapeFiles) {
            const std::string from = temp_ + suffix + ext, to = Base + suffix + ext;
            // Without its .shp, .shx or .dbf a shapefile can't be read, so a missing one is an
            // error. The other two only describe the encoding and the coordinate system.
            const bool optional = std::string(ext) == ".cpg" || std::string(ext) == ".prj";
            std::error_code ec;
            if (std::filesystem::exists(from, ec)) {
                if (!durable::MoveIntoPlace(from, to, ec)) throw ExceptionQVX("Can't write " + to + ": " + ec.message());
            } else if (!optional) {
                throw ExceptionQVX("Can't write " + to);
            } else {
                // no stale .prj of an older export stays beside the new files
                std::remove(to.c_str());
            }
        }
    done_ = true;
}

void RSHPHandls::Write(const TExportShape& s) {
    // Kind is used as an index below, so one outside 0 to 2 is turned away first. After Close the
    // writers are gone, and the next check makes later calls do nothing.
    if (s.Kind < 0 || s.Kind > 2 || s.Vertices.empty()) return;
    File& f = files_[static_cast<size_t>(s.Kind)];
    if (!f.shp) return;
    shape::Shape record;
    record.ShapeType = kShapeTypes[s.Kind];
    for (const Vec3& v : s.Vertices) {
        if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2])) throw ExceptionWide("Can't convert coordinates");
        record.X.push_back(v[0]);
        record.Y.push_back(v[1]);
        record.Z.push_back(v[2]);
    }
    // Closes an open polygon. The z of the first vertex is repeated too, as the three lists must
    // stay equally long.
    if (s.Kind == 2 && (record.X.front() != record.X.back() || record.Y.front() != record.Y.back())) {
        record.X.push_back(record.X.front());
        record.Y.push_back(record.Y.front());
        record.Z.push_back(record.Z.front());
    }
    // Polygon rings in the format's order (outer rings clockwise).
    const int n = f.shp->Append(record, s.Kind == 2);
    const auto text = [&](const char* name) {
        const std::string* v = FindAttribute(s, name);
        return v ? *v : std::string();
    };
    const std::string values[7] = {std::to_string(s.ID),  s.Name,          text("GeodeticType"), text("DataDictionary"),
                                   text("RecognizeText"), text("CodeNum"), text("Code")};
    // A shape and its table row belong together by position alone, so the row number is the one
    // Append returned. A negative number means the shape was not written, and then no row is
    // started.
    bool ok = n >= 0;
    for (int i = 0; ok && i < 7; ++i) ok = f.dbf->WriteText(n, i, values[i]);
    // Each row has one deletion flag and seven columns of 254 bytes, 1779 bytes in all, so 2 GB is
    // full after about 1.2 million objects. The limit is tested first to give the user advice in
    // place of the plain write error.
    if (!ok && f.dbf->LimitReached())
        throw ExceptionQVX("Can't write " + Base + kShapeSuffix[s.Kind] +
                           ".dbf: its table would pass the 2 GB a dBASE table holds after " +
                           std::to_string(f.dbf->RecordCount()) + " objects (each takes " + std::to_string(7 * 254 + 1) +
                           " bytes); export fewer objects at a time, by layers or an area");
    if (!ok) throw ExceptionQVX("Can't write " + Base + kShapeSuffix[s.Kind] + ".shp");
    // Counted only after both the shape and its row were accepted.
    ++Counters[static_cast<size_t>(s.Kind)];
}

// ---- Text ----

namespace {

// Numbers are formatted with a point and changed only for a template that asks for another
// separator. Each point in the text is replaced, so it should be given a bare number.
std::string WithSeparator(std::string number, char separator) {
    if (separator != '.')
        for (char& c : number)
            if (c == '.') c = separator;
    return number;
}

// Whole degrees, then decimal minutes (form 1) or whole minutes and decimal
// seconds (form 2) of an angle; form 0 leaves it in decimal degrees.
void AngleParts(double deg, int form, std::string& degrees, std::string& minutes, std::string& seconds) {
    // Minutes and seconds stay empty in the forms that don't use them, so a template column for
    // them comes out blank.
    minutes.clear();
    seconds.clear();
    if (form == 0) {
        degrees = DotNumber(deg, 9);
        return;
    }
    // The sign is kept apart and the parts are taken from the absolute value. This keeps it for
    // angles between -1 and 0: -0.5 in form 1 gives "-0" and "30.000000", where a plain number
    // would print 0 without a sign.
    const bool negative = deg < 0;
    double a = std::fabs(deg);
    double d = std::floor(a);
    double m = (a - d) * 60;
    if (form == 1) {
        // The test is made on the rounded text, as that is what gets printed. 10.999999999 has
        // 59.99999994 minutes, which would print as "60.000000"; it is carried over to give 11
        // degrees and 0 minutes.
        if (std::stod(DotNumber(m, 6)) >= 60) {
            d += 1;
            m = 0;
        }
        degrees = (negative ? "-" : "") + DotNumber(d, 0);
        minutes = DotNumber(m, 6);
        return;
    }
    double mi = std::floor(m);
    double sec = (m - mi) * 60;
    // The same carry for seconds, which can run on into minutes and degrees. -10.99999999 splits
    // into 10, 59 and 59.999964; the seconds round to 60.0000, the minutes reach 60, and the
    // result is "-11", "0" and "0.0000".
    if (std::stod(DotNumber(sec, 4)) >= 60) {
        sec = 0;
        if (++mi >= 60) {
            mi = 0;
            d += 1;
        }
    }
    degrees = (negative ? "-" : "") + DotNumber(d, 0);
    minutes = DotNumber(mi, 0);
    seconds = DotNumber(sec, 4);
}

}  // namespace

RTXTFile::RTXTFile(const std::string& path, const TQVX_CoordTemplate* tmpl) : Template(tmpl), path_(path) {
    // Fails now, naming the file, rather than after the whole export.
    std::ofstream probe(path, std::ios::binary | std::ios::app);
    if (!probe) throw ExceptionQVX("Can't create " + path);
}

// Nothing is written here: text that was not passed on by Close is dropped with the object.
RTXTFile::~RTXTFile() = default;

// Writes one line for each vertex, so a line or region gives several lines with the same name and
// attributes. An object without a name goes by its ID.
void RTXTFile::Write(const TExportShape& s) {
    const std::string name = s.Name.empty() ? std::to_string(s.ID) : s.Name;
    for (const Vec3& v : s.Xyz) {
        ++Counter;
        ExportTextLine(name, s, v[0], v[1], v[2]);
    }
}

// Converts one point and adds its line to text_. Without a template the line has a number, three
// coordinates and the quoted name; with one, the template's fields decide which columns there are
// and their order.
void RTXTFile::ExportTextLine(const std::string& name, const TExportShape& s, double X, double Y, double Z) {
    const Vec3 c = Coords.System(X, Y, Z);
    // Has to come before any formatting, because DotNumber would turn a failed conversion into a
    // plausible "0".
    if (std::isnan(c[0]) || std::isnan(c[1]) || std::isnan(c[2])) throw ExceptionWide("Can't convert coordinates");
    const bool geodetic = Coords.Geodetic();
    // Lengths in the system's own unit (metres but for plane systems in another).
    const double k = Coords.UnitScale();
    const auto length = [&](double v) { return DotNumber(k * v, 4); };
    std::array<std::string, 3> t;
    std::string latMin, latSec, lonMin, lonSec;
    // In a geodetic system the first two values are latitude and longitude in degrees, which the
    // unit scale must not touch; only the height is a length. In other systems all three are
    // lengths.
    if (geodetic) {
        AngleParts(c[0], Template ? Template->LatitudeForm : 0, t[0], latMin, latSec);
        AngleParts(c[1], Template ? Template->LongitudeForm : 0, t[1], lonMin, lonSec);
        t[2] = length(c[2]);
    } else {
        t = {length(c[0]), length(c[1]), length(c[2])};
    }
    const auto attr = [&](const char* n) {
        const std::string* v = FindAttribute(s, n);
        return v ? *v : std::string();
    };
    std::string line;
    if (!Template) {
        // A quote inside the quoted name is doubled (RFC 4180).
        std::string quoted = "\"";
        for (char ch : name) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        quoted += '"';
        line = std::to_string(Counter + 1) + "," + t[0] + "," + t[1] + "," + t[2] + "," + quoted;
    } else {
        const char dec = Template->DecimalSeparator;
        // The separator follows each field, the last one included. Field 0 gives an empty column,
        // while an unknown field gives no column at all.
        for (const TQVX_FiducialFieldRec& f : Template->Fields) {
            std::string v;
            switch (f.DestID) {
                case 0:
                    break;
                case 1:
                    v = name;
                    break;
                case 2:
                case 3:
                case 4:
                    // Fields 2, 3 and 4 are the three coordinates, t[0] to t[2]. In a geodetic
                    // system with split angles they hold the whole degrees, and fields 16 to 19
                    // hold the minutes and seconds.
                    v = WithSeparator(t[static_cast<size_t>(f.DestID - 2)], dec);
                    break;
                case 15:
                    v = attr("GeodeticType");
                    break;
                case 16:
                    v = WithSeparator(latMin, dec);
                    break;
                case 17:
                    v = WithSeparator(latSec, dec);
                    break;
                case 18:
                    v = WithSeparator(lonMin, dec);
                    break;
                case 19:
                    v = WithSeparator(lonSec, dec);
                    break;
                case 24:
                    v = std::to_string(Counter + 1);
                    break;
                case 25:
                    v = attr("RecognizeText");
                    break;
                case 26:
                    v = attr("DataDictionary");
                    break;
                case 28:
                    v = attr("Code");
                    break;
                case 31:
                    v = attr("Time");
                    break;
                case 32:
                    v = attr("CodeNum");
                    break;
                default:
                    continue;  // no value, not even the separator
            }
            line += v + Template->Separator;
        }
    }
    text_ += line + "\r\n";
}

// Writes the gathered text in one go. closed_ is set only on success, so after an error the text
// is still held and the call can be repeated.
void RTXTFile::Close() {
    if (closed_) return;
    std::error_code ec;
    if (!durable::ReplaceFileContents(path_, text_, ec)) throw ExceptionQVX("Can't write " + path_ + ": " + ec.message());
    closed_ = true;
}

// ---- KML and the exchange document ----

namespace {

// Shared by the whole program and read by ExchangeHeader. It is empty until
// SetExchangeCoordSystemsWriter is called.
ExchangeCoordSystemsWriter g_coordSystems;

// Names in exchange placemarks: "&" becomes "_" (the field software reads
// names so); the writer escapes the rest.
std::string PlacemarkName(const TExportShape& s) {
    std::string name = s.Name.empty() ? std::to_string(s.ID) : s.Name;
    for (char& c : name)
        if (c == '&') c = '_';
    return name;
}

// The exchange document's text form: tabs, CR LF, laid out line by line.
const xml::Layout kExchangeLayout{"\t", "\r\n", false, xml::EmptyElement::Pair};

}  // namespace

// Adds one placemark as one entry in lines. An object without geographic coordinates is left out.
// A point names its style with the "p" prefix here, while for other kinds the plain number is
// passed on together with a flag that is true for a line.
void AppendKmlPlacemark(std::vector<std::string>& lines, const TExportShape& s) {
    if (s.Geographic.empty()) return;
    const std::string style = std::to_string(s.StyleID);
    if (s.Kind == 0) {
        const Vec3& g = s.Geographic[0];
        lines.push_back(kml::KmlPointPlacemark(s.Name, "p" + style, "", g[0], g[1], g[2], ""));
    } else {
        lines.push_back(kml::KmlShapePlacemark(s.Name, style, kml::GeneralCoordinates(s.Geographic), "", "", s.Kind == 1));
    }
}

// Returns the styles of one layer in a fixed order: point "p", line "l", region "g", each followed
// by the style number. AppendMissingKmlStyles picks from the result by position, so the order must
// be kept. With a folder and a symbol it also writes an icon file.
std::vector<std::string> KmlStyleFragments(const TXNV_LayerProps& style, const std::string& iconFolder) {
    const std::string id = std::to_string(style.StyleID);
    std::string icon;
    int width = 16;
    if (!style.Symbol.isNull() && !iconFolder.empty()) {
        // Larger symbols are reduced to fit 32 by 32 with their proportions kept, so 64 by 48
        // becomes 32 by 24; smaller ones are never enlarged.
        const QImage fitted = style.Symbol.width() > 32 || style.Symbol.height() > 32
                                  ? style.Symbol.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  : style.Symbol;
        // Saved beside the document and named relative to it, so the file
        // and its icons can move together.
        icon = "1" + id + ".png";
        // The two parts are joined as they are, so iconFolder must end with a path separator.
        const std::string file = iconFolder + icon;
        if (!fitted.save(QString::fromStdString(file), "PNG")) throw ExceptionQVX("Can't write " + file);
        width = fitted.width();
    }
    return {kml::KmlIconStyle("p" + id, icon, width), kml::KmlLineStyle("l" + id, style.LineColor, 0xFFFFFF, style.LineWidth + 1),
            kml::KmlLineStyle("g" + id, style.RegionBorderColor, style.FillColor, style.RegionBorderWidth)};
}

// Gathers the style ids that placemarks refer to and those that are defined, and inserts a default
// style for each one without a definition. Call it once all placemarks are in lines, as later
// references are not seen.
void AppendMissingKmlStyles(std::vector<std::string>& lines, size_t at) {
    std::set<std::string> used, defined;
    static const std::regex url("<styleUrl>#([plg][0-9]+)</styleUrl>"), style("<Style id=\"([^\"]*)\"");
    for (const std::string& l : lines) {
        for (auto it = std::sregex_iterator(l.begin(), l.end(), url); it != std::sregex_iterator(); ++it) used.insert((*it)[1]);
        for (auto it = std::sregex_iterator(l.begin(), l.end(), style); it != std::sregex_iterator(); ++it)
            defined.insert((*it)[1]);
    }
    std::vector<std::string> added;
    for (const std::string& id : used) {
        if (defined.count(id)) continue;
        // Default properties with just the number set. The empty folder name means that no icon
        // file is written.
        TXNV_LayerProps st;
        st.StyleID = std::stoi(id.substr(1));
        const std::vector<std::string> f = KmlStyleFragments(st, "");
        // The id's prefix picks the matching fragment, so "l7" adds only the line style of number
        // 7. The sets hold each id once, so no style is added twice.
        added.push_back(f[id[0] == 'p' ? 0 : id[0] == 'l' ? 1 : 2]);
    }
    // A position past the end puts the styles before the last line, which keeps a closing line
    // last. An empty list just takes them at its end.
    const auto where = at < lines.size() ? lines.begin() + static_cast<std::ptrdiff_t>(at)
                       : lines.empty()   ? lines.end()
                                         : lines.end() - 1;
    lines.insert(where, added.begin(), added.end());
}

// An HTML table of two rows, names above values. Both loops run over the same list, so each value
// stands under its name.
std::string AttributesTable(const ARFieldNameAndValue& attributes) {
    std::string out = "<TABLE cellPadding=4 cellSpacing=2><TR>";
    for (const auto& a : attributes) out += "<TD>" + a.Name + "</TD>";
    out += "</TR><TR>";
    for (const auto& a : attributes) out += "<TD>" + AttributeText(a.Value) + "</TD>";
    return out + "</TR></TABLE>";
}

namespace {

// Element names come from attribute names: anything XML does not take in a
// name becomes "_".
std::string ElementName(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        // Bytes from 0x80 up are kept, so letters beyond ASCII in UTF-8 come through whole and are
        // not cut into several "_".
        const bool ok = std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80;
        out += ok ? static_cast<char>(c) : '_';
    }
    // XML names can't start with a digit, "-" or "." and can't be empty. The attribute "2nd name"
    // becomes "_2nd_name", and an empty name becomes "_".
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0])) || out[0] == '-' || out[0] == '.') out.insert(0, "_");
    return out;
}

// Splits at CR LF, a lone CR or a lone LF. A break at the end gives one more empty line, so
// "a\r\nb\n" gives "a", "b" and ""; the caller skips lines that are empty.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t at = text.find_first_of("\r\n", from);
        out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + (text.compare(at, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
}

}  // namespace

namespace {

void WriteAttributeElements(xml::Writer& w, const std::string& indent, const ARFieldNameAndValue& attributes) {
    const auto element = [&](const std::string& lead, const std::string& name, const std::string& text) {
        w.Text(lead).Element(name, text).Break();
    };
    for (const auto& a : attributes) {
        const std::string value = AttributeText(a.Value);
        // DataDictionary holds a small table as text, one row to a line with name and value parted
        // by a tab. It becomes nested DataLine elements, while other attributes become one element
        // each.
        if (a.Name != "DataDictionary") {
            element(indent, ElementName(a.Name), value);
            continue;
        }
        w.Text(indent).Start("DataDictionary").Break();
        for (const std::string& line : SplitLines(value)) {
            const size_t tab = line.find('\t');
            const std::string field = line.substr(0, tab);
            // Skips blank lines only. A line that starts with a tab has an empty field but still
            // carries a value, so it is kept.
            if (field.empty() && tab == std::string::npos) continue;
            w.Text(indent + "\t").Start("DataLine").Break();
            element(indent + "\t\t", "Field", field);
            if (tab != std::string::npos) {
                const size_t next = line.find('\t', tab + 1);
                // The value ends at the second tab and later columns are left out: a line of
                // "Height", "12" and "m" gives the field "Height" and the value "12".
                element(indent + "\t\t", "Value", line.substr(tab + 1, next == std::string::npos ? next : next - tab - 1));
            }
            w.Text(indent + "\t").End().Break();
        }
        w.Text(indent).End().Break();
    }
}

}  // namespace

// The same elements as inside an exchange placemark, returned as text of their own.
std::string AttributeElements(const std::string& indent, const ARFieldNameAndValue& attributes) {
    std::string out;
    xml::Writer w(out, kExchangeLayout);
    WriteAttributeElements(w, indent, attributes);
    return out;
}

// Adds one object to the exchange text, indented by depth tabs. Objects without geographic
// coordinates are left out. Kind indexes the table of names below, so it must be 0, 1 or 2, and
// depth must not be negative.
void AppendExchangePlacemark(std::string& out, const TExportShape& s, int depth) {
    if (s.Geographic.empty()) return;
    const std::string L(static_cast<size_t>(depth), '\t');
    static const char* kinds[3] = {"Point", "Polyline", "Polygon"};
    const ARFieldNameAndValue none;
    const ARFieldNameAndValue& attributes = s.Attributes ? *s.Attributes : none;
    xml::Writer w(out, kExchangeLayout);
    w.Text(L);
    kml::StartExchangePlacemark(w, kinds[s.Kind], s.Guid);
    w.Break().Text(L + "\t").Element("name", PlacemarkName(s)).Break();
    WriteAttributeElements(w, L + "\t", attributes);
    // The attribute table is HTML, given as the element's text.
    w.Text(L + "\t").Element("description", AttributesTable(attributes)).Break();
    kml::ExchangeGeometry(w, s.Kind, std::to_string(s.StyleID), s.Geographic, L);
    w.Text(L).End().Break();
}

// Writes a folder element and calls children once to fill it. children must hold a callable and
// append to the same string as out, or its output won't land inside the folder. Negative levels
// count as 0.
void AppendExchangeFolder(std::string& out, int level, const std::vector<std::pair<std::string, std::string>>& attributes,
                          const std::string& name, const std::function<void()>& children) {
    const std::string tabs(static_cast<size_t>(std::max(level, 0)), '\t');
    // The children append to the same text between the two tags.
    xml::Writer w(out, kExchangeLayout);
    w.Text(tabs).Start("Folder");
    for (const auto& [key, value] : attributes) w.Attribute(key, value);
    w.Break().Text(tabs + "\t").Element("name", name).Break();
    children();
    w.Text(tabs).End().Break();
}

// Set it before ExchangeHeader is called for it to have an effect. An empty writer brings back the
// empty CoordinateSystems element.
void SetExchangeCoordSystemsWriter(ExchangeCoordSystemsWriter writer) { g_coordSystems = std::move(writer); }

// Builds the start of the exchange document: the fixed header, three styles for each layer, then
// the coordinate systems. With a folder given it also saves the layers' icons, so it can throw on
// a disk error. ExchangeFooter supplies the matching end.
std::string ExchangeHeader(const std::vector<const TXNV_LayerProps*>& styles, const std::string& iconFolder) {
    std::string out = kml::GetKmlExchangeHeader() + "\r\n";
    for (const TXNV_LayerProps* st : styles)
        for (const std::string& f : KmlStyleFragments(*st, iconFolder)) out += "\t" + f + "\r\n";
    if (g_coordSystems) {
        for (const std::string& line : g_coordSystems()) out += line + "\r\n";
    } else {
        xml::Writer(out, kExchangeLayout).Text("\t").Start("CoordinateSystems").Break(1).End().Break();
    }
    return out;
}

std::string ExchangeFooter() { return kml::GetKmlFooter() + std::string("\r\n"); }

// Joins the lines with CR LF, the last one included, and replaces the file's contents in a single
// call.
void WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    std::error_code ec;
    if (!durable::ReplaceFileContents(path, text, ec)) throw ExceptionQVX("Can't write " + path + ": " + ec.message());
}

}  // namespace qvx
