#include "maps/Exports.h"

#include "core/Exceptions.h"
#include "maps/DynamicLayers.h"
#include "utils/XmlEscape.h"

#include <gdal/gdal.h>
#include <gdal/ogr_api.h>
#include <gdal/ogr_srs_api.h>
#include <shapefil.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace qvx {

std::string DotNumber(double v, int decimals) {
    if (!std::isfinite(v)) return "0";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string AttributeText(const TAttributeValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

std::string XmlEscape(const std::string& s) { return xml::Escape(s); }

namespace {

// Columns the writers fill themselves; an attribute of such a name is not
// given a second column.
bool IsFixedColumn(const std::string& n) { return n == "ID" || n == "Name" || n == "StyleID" || n == "GUID"; }

const std::string* FindAttribute(const TExportShape& s, const std::string& name) {
    if (!s.Attributes) return nullptr;
    for (const auto& a : *s.Attributes)
        if (a.Name == name) {
            static thread_local std::string text;
            text = AttributeText(a.Value);
            return &text;
        }
    return nullptr;
}

}  // namespace

std::vector<std::string> AttributeColumns(const std::vector<TQMV_ID*>& objects) {
    std::vector<std::string> names;
    for (TQMV_ID* o : objects)
        if (const auto* din = dynamic_cast<const TDinObject*>(o))
            for (const auto& a : din->Attributes)
                if (!IsFixedColumn(a.Name) && std::find(names.begin(), names.end(), a.Name) == names.end()) names.push_back(a.Name);
    return names;
}

// ---- MapInfo ----

RTABHandls::RTABHandls(const std::string& path, const std::string& format, bool addSystemInfo,
                       const std::array<double, 4>& bounds, const std::vector<std::string>& columns)
    : columns_(columns) {
    const bool tab = format != "mif";
    FileName = path + (tab ? ".tab" : ".mif");
    GDALAllRegister();
    GDALDriverH drv = GDALGetDriverByName("MapInfo File");
    if (!drv) throw ExceptionQVX("The MapInfo driver is not available");
    const char* options[] = {"FORMAT=MIF", nullptr};
    dataset_ = GDALCreate(drv, FileName.c_str(), 0, 0, 0, GDT_Unknown, tab ? nullptr : const_cast<char**>(options));
    if (!dataset_) throw ExceptionQVX("Can't create " + FileName);
    OGRSpatialReferenceH srs = nullptr;
    if (addSystemInfo) {
        srs = OSRNewSpatialReference(nullptr);
        OSRSetWellKnownGeogCS(srs, "WGS84");
        OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    }
    std::string b;
    if (bounds[0] <= bounds[2] && bounds[1] <= bounds[3]) {
        const double mx = std::max(1e-6, (bounds[2] - bounds[0]) * 0.1), my = std::max(1e-6, (bounds[3] - bounds[1]) * 0.1);
        b = "BOUNDS=" + DotNumber(bounds[0] - mx, 9) + "," + DotNumber(bounds[1] - my, 9) + "," + DotNumber(bounds[2] + mx, 9) + "," +
            DotNumber(bounds[3] + my, 9);
    }
    const char* lopts[] = {b.c_str(), nullptr};
    layer_ = GDALDatasetCreateLayer(dataset_, "Layers", srs, wkbUnknown, b.empty() ? nullptr : const_cast<char**>(lopts));
    if (srs) OSRRelease(srs);
    if (!layer_) {
        GDALClose(dataset_);
        dataset_ = nullptr;
        throw ExceptionQVX("Can't create " + FileName);
    }
    const auto field = [&](const std::string& name, OGRFieldType t, int width) {
        OGRFieldDefnH d = OGR_Fld_Create(name.c_str(), t);
        OGR_Fld_SetWidth(d, width);
        OGR_L_CreateField(layer_, d, TRUE);
        OGR_Fld_Destroy(d);
    };
    field("ID", OFTInteger, 10);
    field("Name", OFTString, 100);
    field("StyleID", OFTInteger, 10);
    field("GUID", OFTString, 38);
    for (const auto& c : columns_) field(c, OFTString, 254);
}

RTABHandls::~RTABHandls() { Close(); }

void RTABHandls::Close() {
    if (dataset_) GDALClose(dataset_);
    dataset_ = nullptr;
    layer_ = nullptr;
}

void RTABHandls::Write(const TExportShape& s) {
    // A line needs two vertices and a region three; MapInfo refuses less.
    const size_t least = s.Kind == 0 ? 1 : s.Kind == 1 ? 2 : 3;
    if (!layer_ || s.Vertices.size() < least) return;
    OGRGeometryH g = nullptr;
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
        OGR_G_AddPoint_2D(ring, s.Vertices[0][0], s.Vertices[0][1]);
        OGR_G_AddGeometryDirectly(g, ring);
    }
    OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer_));
    OGR_F_SetFieldInteger(f, 0, s.ID);
    OGR_F_SetFieldString(f, 1, s.Name.c_str());
    OGR_F_SetFieldInteger(f, 2, s.StyleID);
    OGR_F_SetFieldString(f, 3, s.Guid.c_str());
    for (size_t i = 0; i < columns_.size(); ++i)
        if (const std::string* v = FindAttribute(s, columns_[i])) OGR_F_SetFieldString(f, static_cast<int>(4 + i), v->c_str());
    OGR_F_SetGeometryDirectly(f, g);
    const OGRErr err = OGR_L_CreateFeature(layer_, f);
    OGR_F_Destroy(f);
    if (err != OGRERR_NONE) throw ExceptionQVX("Can't write " + FileName);
}

// ---- Shapefiles ----

RSHPHandls::RSHPHandls(const std::string& base, const std::vector<std::string>& columns) : Base(base), columns_(columns) {
    static const char* suffix[3] = {"_Point", "_Polyline", "_Polygon"};
    static const int types[3] = {SHPT_POINTZ, SHPT_ARCZ, SHPT_POLYGONZ};
    for (int k = 0; k < 3; ++k) {
        File& f = files_[static_cast<size_t>(k)];
        const std::string name = base + suffix[k];
        f.shp = SHPCreate((name + ".shp").c_str(), types[k]);
        f.dbf = f.shp ? DBFCreate((name + ".dbf").c_str()) : nullptr;
        if (!f.dbf) {
            Close();
            throw ExceptionQVX("Can't create " + name + ".shp");
        }
        DBFHandle dbf = static_cast<DBFHandle>(f.dbf);
        DBFAddField(dbf, "ID", FTInteger, 10, 0);
        DBFAddField(dbf, "Name", FTString, 100, 0);
        DBFAddField(dbf, "StyleID", FTInteger, 10, 0);
        DBFAddField(dbf, "GUID", FTString, 38, 0);
        for (const auto& c : columns_) DBFAddField(dbf, c.substr(0, 10).c_str(), FTString, 254, 0);
    }
}

RSHPHandls::~RSHPHandls() { Close(); }

void RSHPHandls::Close() {
    for (File& f : files_) {
        if (f.shp) SHPClose(static_cast<SHPHandle>(f.shp));
        if (f.dbf) DBFClose(static_cast<DBFHandle>(f.dbf));
        f = {};
    }
}

void RSHPHandls::Write(const TExportShape& s) {
    if (s.Kind < 0 || s.Kind > 2 || s.Vertices.empty()) return;
    File& f = files_[static_cast<size_t>(s.Kind)];
    if (!f.shp) return;
    std::vector<double> x, y, z;
    for (const Vec3& v : s.Vertices) {
        x.push_back(v[0]);
        y.push_back(v[1]);
        z.push_back(v[2]);
    }
    if (s.Kind == 2 && (x.front() != x.back() || y.front() != y.back())) {
        x.push_back(x.front());
        y.push_back(y.front());
        z.push_back(z.front());
    }
    static const int types[3] = {SHPT_POINTZ, SHPT_ARCZ, SHPT_POLYGONZ};
    SHPObject* o = SHPCreateSimpleObject(types[s.Kind], static_cast<int>(x.size()), x.data(), y.data(), z.data());
    // shapelib orders polygon rings itself (outer rings clockwise).
    if (s.Kind == 2) SHPRewindObject(static_cast<SHPHandle>(f.shp), o);
    const int n = SHPWriteObject(static_cast<SHPHandle>(f.shp), -1, o);
    SHPDestroyObject(o);
    DBFHandle dbf = static_cast<DBFHandle>(f.dbf);
    bool ok = n >= 0 && DBFWriteIntegerAttribute(dbf, n, 0, s.ID) && DBFWriteStringAttribute(dbf, n, 1, s.Name.c_str()) &&
              DBFWriteIntegerAttribute(dbf, n, 2, s.StyleID) && DBFWriteStringAttribute(dbf, n, 3, s.Guid.c_str());
    for (size_t i = 0; ok && i < columns_.size(); ++i) {
        const std::string* v = FindAttribute(s, columns_[i]);
        ok = v ? DBFWriteStringAttribute(dbf, n, static_cast<int>(4 + i), v->c_str()) : DBFWriteNULLAttribute(dbf, n, static_cast<int>(4 + i));
    }
    if (!ok) throw ExceptionQVX("Can't write " + Base);
    ++f.records;
}

// ---- Text ----

RTXTFile::RTXTFile(const std::string& path) : out_(path, std::ios::binary | std::ios::trunc), path_(path) {
    if (!out_) throw ExceptionQVX("Can't create " + path);
}

void RTXTFile::Write(const TExportShape& s) {
    // Objects.Comment travels as the attribute GeodeticType.
    const std::string* comment = FindAttribute(s, "GeodeticType");
    const std::string description = comment ? *comment : std::string();
    const std::string name = s.Name.empty() ? std::to_string(s.ID) : s.Name;
    const bool geodetic = !Coords.CoordSys || Coords.CoordSys->Kind() == 'G';
    const int decimals = geodetic ? 9 : 4;
    for (const Vec3& v : s.Vertices) {
        out_ << name << ',' << DotNumber(v[1], decimals) << ',' << DotNumber(v[0], decimals) << ',' << DotNumber(v[2], 4) << ','
             << description << "\r\n";
        ++Count;
    }
    if (!out_) throw ExceptionQVX("Can't write " + path_);
}

void RTXTFile::Close() {
    if (out_.is_open()) {
        out_.flush();
        const bool ok = static_cast<bool>(out_);
        out_.close();
        if (!ok) throw ExceptionQVX("Can't write " + path_);
    }
}

// ---- KML and the exchange document ----

namespace {

std::string KmlCoordinates(const std::vector<Vec3>& g, bool close) {
    std::string out;
    for (size_t i = 0; i < g.size(); ++i)
        out += (i ? " " : "") + DotNumber(g[i][0], 9) + "," + DotNumber(g[i][1], 9) + "," + DotNumber(g[i][2], 3);
    if (close && !g.empty() && g.front() != g.back())
        out += " " + DotNumber(g[0][0], 9) + "," + DotNumber(g[0][1], 9) + "," + DotNumber(g[0][2], 3);
    return out;
}

std::string KmlGeometry(const TExportShape& s) {
    if (s.Kind == 0) return "<Point><coordinates>" + KmlCoordinates(s.Geographic, false) + "</coordinates></Point>";
    if (s.Kind == 1) return "<LineString><coordinates>" + KmlCoordinates(s.Geographic, false) + "</coordinates></LineString>";
    return "<Polygon><outerBoundaryIs><LinearRing><coordinates>" + KmlCoordinates(s.Geographic, true) +
           "</coordinates></LinearRing></outerBoundaryIs></Polygon>";
}

std::string ExtendedData(const TExportShape& s) {
    if (!s.Attributes || s.Attributes->empty()) return {};
    std::string out = "<ExtendedData>";
    for (const auto& a : *s.Attributes)
        out += "<Data name=\"" + XmlEscape(a.Name) + "\"><value>" + XmlEscape(AttributeText(a.Value)) + "</value></Data>";
    return out + "</ExtendedData>";
}

}  // namespace

void AppendKmlPlacemark(std::vector<std::string>& lines, const TExportShape& s) {
    if (s.Geographic.empty()) return;
    lines.push_back("<Placemark><name>" + XmlEscape(s.Name) + "</name>" + ExtendedData(s) + KmlGeometry(s) + "</Placemark>");
}

std::string KmlHeader(const std::string& documentName) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n<Document><name>" +
           XmlEscape(documentName) + "</name>";
}

std::string KmlFooter() { return "</Document>\r\n</kml>"; }

void AppendExchangePlacemark(std::string& out, const TExportShape& s, int depth) {
    if (s.Geographic.empty()) return;
    static const char* kinds[3] = {"Point", "Line", "Area"};
    out += std::string(static_cast<size_t>(depth), '\t') + "<Placemark type=\"" + kinds[s.Kind] + "\" GUID=\"" + XmlEscape(s.Guid) +
           "\" id=\"" + std::to_string(s.ID) + "\"><name>" + XmlEscape(s.Name) + "</name><styleUrl>#S" + std::to_string(s.StyleID) +
           "</styleUrl>" + ExtendedData(s) + KmlGeometry(s) + "</Placemark>\r\n";
}

std::string ExchangeHeader(const std::vector<int32_t>& styleIDs) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Document version=\"1.0\" id=\"YQV\">\r\n";
    for (int32_t id : styleIDs) out += "\t<Style id=\"S" + std::to_string(id) + "\"/>\r\n";
    out += "\t<CoordSys name=\"WGS 84\" type=\"Geodetic\"/>\r\n";
    return out;
}

std::string ExchangeFooter() { return "</Document>\r\n"; }

void WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw ExceptionQVX("Can't create " + path);
    for (const auto& l : lines) out << l << "\r\n";
    if (!out.flush()) throw ExceptionQVX("Can't write " + path);
}

}  // namespace qvx
