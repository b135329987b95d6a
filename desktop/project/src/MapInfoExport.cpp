// MapInfo tables (TAB and MIF) of the object lists through GDAL's MapInfo
// driver. Kept apart from the objects, which write their features through
// MapInfoLayer, so that only a program that writes MapInfo tables links GDAL.
#include "project/MapInfoLayer.h"
#include "project/ObjectList.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "project/Feature.h"
#include "project/MapServices.h"

#include "ExportFiles.h"

#include <gdal/gdal.h>
#include <gdal/ogr_api.h>
#include <gdal/ogr_srs_api.h>
#include <gdal/cpl_conv.h>
#include <gdal/cpl_error.h>
#include <gdal/cpl_vsi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace qvx {

using namespace exportfiles;

namespace {

class OgrFeature : public MapInfoFeature {
public:
    OgrFeature(OGRFeatureH f, const TMapInfoCharset& charset) : f_(f), charset_(charset) {}
    int FieldCount() const override { return OGR_F_GetFieldCount(f_); }
    void SetInteger(int field, int32_t value) override { OGR_F_SetFieldInteger(f_, field, value); }
    void SetString(int field, const std::string& value) override {
        OGR_F_SetFieldString(f_, field, MapInfoText(value, charset_).c_str());
    }

private:
    OGRFeatureH f_;
    const TMapInfoCharset& charset_;
};

// The table's x and y of a point given as longitude, latitude and height:
// the values themselves without a system, else the system's own values.
class TableCoordinates {
public:
    explicit TableCoordinates(const TQVX_DisplayCoordSys* system) : system_(system) {}
    std::pair<double, double> operator()(const std::array<double, 3>& lonLatH) const {
        if (!system_) return {lonLatH[0], lonLatH[1]};
        double X, Y, Z;
        BLHToXYZ(lonLatH[1], lonLatH[0], lonLatH[2], &kWGS84, X, Y, Z);
        const Vec3 c = FileCoordinates(*system_, X, Y, Z);
        if (!std::isfinite(c[0]) || !std::isfinite(c[1])) throw ExceptionWide("Can't convert coordinates");
        return {c[0], c[1]};
    }

private:
    const TQVX_DisplayCoordSys* system_;
};

// A first pass over the objects: the bounds of their points in the table's values.
class BoundsLayer : public MapInfoLayer {
public:
    explicit BoundsLayer(const TableCoordinates& to) : to_(to) {}
    void Write(Shape, const std::vector<std::array<double, 3>>& points, const std::string&,
               const std::function<void(MapInfoFeature&)>&, const std::string&) override {
        for (const auto& p : points) {
            const auto [x, y] = to_(p);
            Valid = true;
            MinX = std::min(MinX, x), MaxX = std::max(MaxX, x), MinY = std::min(MinY, y), MaxY = std::max(MaxY, y);
        }
    }
    bool Valid = false;
    double MinX = 1e308, MaxX = -1e308, MinY = 1e308, MaxY = -1e308;

private:
    const TableCoordinates& to_;
};

class OgrLayer : public MapInfoLayer {
public:
    OgrLayer(OGRLayerH layer, const TableCoordinates& to, const TMapInfoCharset& charset)
        : layer_(layer), to_(to), charset_(charset) {}
    void Write(Shape shape, const std::vector<std::array<double, 3>>& points, const std::string& style,
               const std::function<void(MapInfoFeature&)>& fill, const std::string& what) override {
        std::vector<std::pair<double, double>> xy;
        for (const auto& p : points) xy.push_back(to_(p));
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer_));
        OGRGeometryH g = nullptr;
        switch (shape) {
            case Shape::Point:
                g = OGR_G_CreateGeometry(wkbPoint);
                if (!xy.empty()) OGR_G_SetPoint_2D(g, 0, xy[0].first, xy[0].second);
                break;
            case Shape::MultiPoint:
                g = OGR_G_CreateGeometry(wkbMultiPoint);
                for (const auto& [x, y] : xy) {
                    OGRGeometryH p = OGR_G_CreateGeometry(wkbPoint);
                    OGR_G_SetPoint_2D(p, 0, x, y);
                    OGR_G_AddGeometryDirectly(g, p);
                }
                break;
            case Shape::LineString:
                g = OGR_G_CreateGeometry(wkbLineString);
                for (size_t i = 0; i < xy.size(); ++i) OGR_G_SetPoint_2D(g, static_cast<int>(i), xy[i].first, xy[i].second);
                break;
        }
        OGR_F_SetGeometryDirectly(f, g);
        if (!style.empty()) OGR_F_SetStyleString(f, style.c_str());
        OgrFeature attributes(f, charset_);
        try {
            if (fill) fill(attributes);
        } catch (...) {
            OGR_F_Destroy(f);
            throw;
        }
        const OGRErr err = OGR_L_CreateFeature(layer_, f);
        OGR_F_Destroy(f);
        if (err != OGRERR_NONE) throw ExceptionQVX("Can't write a MapInfo object of " + what);
    }

private:
    OGRLayerH layer_;
    const TableCoordinates& to_;
    const TMapInfoCharset& charset_;
};

}  // namespace

bool GdalMapInfoTakesUtf8() {
    // Asked once of the driver itself: a MIF header written with the
    // encoding in memory says whether it took it.
    static const bool takes = [] {
        GDALAllRegister();
        GDALDriverH drv = GDALGetDriverByName("MapInfo File");
        if (!drv) return false;
        CPLPushErrorHandler(CPLQuietErrorHandler);
        const std::string dir = "/vsimem/mapinfo-utf8-probe-" + std::to_string(reinterpret_cast<uintptr_t>(&drv));
        const char* options[] = {"FORMAT=MIF", nullptr};
        bool utf8 = false;
        if (GDALDatasetH ds = GDALCreate(drv, (dir + "/probe.mif").c_str(), 0, 0, 0, GDT_Unknown, const_cast<char**>(options))) {
            const char* lopts[] = {"ENCODING=UTF-8", nullptr};
            GDALDatasetCreateLayer(ds, "probe", nullptr, wkbPoint, const_cast<char**>(lopts));
            GDALClose(ds);
            if (VSILFILE* f = VSIFOpenL((dir + "/probe.mif").c_str(), "rb")) {
                char head[512] = {};
                VSIFReadL(head, 1, sizeof head - 1, f);
                VSIFCloseL(f);
                utf8 = std::string(head).find("Charset \"UTF-8\"") != std::string::npos;
            }
        }
        VSIRmdirRecursive(dir.c_str());
        CPLPopErrorHandler();
        return utf8;
    }();
    return takes;
}

namespace {

// The datum number of a clause ("Earth Projection 8, 104, ..."), -1 when none.
int ClauseDatum(const std::string& clause) {
    const size_t at = clause.find("Earth Projection");
    if (at == std::string::npos) return -1;
    const size_t comma = clause.find(',', at);
    return comma == std::string::npos ? -1 : std::atoi(clause.c_str() + comma + 1);
}

std::string MiClause(OGRSpatialReferenceH srs) {
    char* text = nullptr;
    std::string clause;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    if (OSRExportToMICoordSys(srs, &text) == OGRERR_NONE && text && *text) clause = text;
    CPLPopErrorHandler();
    CPLFree(text);
    return clause;
}

// GDAL's MapInfo writer names a datum missing from MapInfo's list (JGD2011,
// RDN2008) WGS 84 (datum 104) and drops its ellipsoid. Such a datum is
// written as MapInfo's own custom datum (9999: the ellipsoid and the shift to
// WGS 84 of the EPSG transformation), so that the table says what the grid
// stands on; a datum without a known shift keeps GDAL's clause.
void SpellOutUnlistedDatum(OGRSpatialReferenceH srs) {
    const char* datum = OSRGetAuthorityCode(srs, "DATUM");
    const char* authority = OSRGetAuthorityName(srs, "DATUM");
    if (!datum || !authority || std::string(authority) != "EPSG" || std::string(datum) == "6326") return;
    if (ClauseDatum(MiClause(srs)) != 104) return;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    OSRAddGuessedTOWGS84(srs);
    CPLPopErrorHandler();
}

}  // namespace

void* NewMapInfoSrs(const TQVX_DisplayCoordSys* system) {
    const TQVX_GeographicWGS84 wgs84;
    const std::string id = (system ? system : &wgs84)->CrsIdentifier();
    if (id.empty()) return nullptr;
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    if (OSRSetFromUserInput(srs, id.c_str()) != OGRERR_NONE) {
        OSRRelease(srs);
        return nullptr;
    }
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    SpellOutUnlistedDatum(srs);
    return srs;
}

std::string MapInfoCoordSysClause(const TQVX_DisplayCoordSys* system) {
    if (!system) return {};
    OGRSpatialReferenceH srs = static_cast<OGRSpatialReferenceH>(NewMapInfoSrs(system));
    if (!srs) return {};
    const std::string text = MiClause(srs);
    OSRRelease(srs);
    return text.empty() ? std::string() : "CoordSys " + text;
}

namespace {

// The items of a CoordSys clause (after "CoordSys"), numbers as numbers.
std::vector<std::string> ClauseItems(const std::string& clause) {
    std::string body = clause;
    if (const size_t at = body.find("CoordSys"); at != std::string::npos) body = body.substr(at + 8);
    std::vector<std::string> items;
    std::string item;
    for (char c : body + ",") {
        if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!item.empty()) items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    return items;
}

bool SameClause(const std::string& a, const std::string& b) {
    const auto x = ClauseItems(a), y = ClauseItems(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        char* ex = nullptr;
        char* ey = nullptr;
        const double u = std::strtod(x[i].c_str(), &ex), v = std::strtod(y[i].c_str(), &ey);
        const bool numbers = ex && !*ex && ey && !*ey;
        if (numbers ? std::fabs(u - v) > 1e-9 * std::max(1.0, std::fabs(u)) : x[i] != y[i]) return false;
    }
    return true;
}

}  // namespace

std::string CrsIdentifierOfMapInfoClause(const std::string& clause) {
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    std::string identifier;
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    if (OSRImportFromMICoordSys(srs, clause.c_str()) == OGRERR_NONE) {
        int count = 0;
        int* confidence = nullptr;
        OGRSpatialReferenceH* matches = OSRFindMatches(srs, nullptr, &count, &confidence);
        // A candidate counts when GDAL writes the very clause for it.
        for (int i = 0; i < count && identifier.empty(); ++i) {
            const char* authority = OSRGetAuthorityName(matches[i], nullptr);
            const char* code = OSRGetAuthorityCode(matches[i], nullptr);
            if (!authority || !code) continue;
            // as the tables are written
            OGRSpatialReferenceH candidate = OSRClone(matches[i]);
            SpellOutUnlistedDatum(candidate);
            const std::string text = MiClause(candidate);
            OSRRelease(candidate);
            if (!text.empty() && SameClause(clause, text)) identifier = std::string(authority) + ":" + code;
        }
        OSRFreeSRSArray(matches);
        CPLFree(confidence);
    }
    OSRRelease(srs);
    CPLPopErrorHandler();
    return identifier;
}

void TQVX_ObjectList::ExportMITAB(const std::string& folder, const std::string& format, const TQVX_DisplayCoordSys* system) {
    const TBounds b = GetBounds();
    if (!b.Valid) return;
    CheckExportName(KindTable);
    CheckFolder(folder);
    // Geographic WGS 84 is the table's own values: no conversion.
    const TQVX_GeographicWGS84 wgs84;
    if (system && system->Kind() == 'G' && system->CrsIdentifier() == wgs84.CrsIdentifier()) system = nullptr;
    const TableCoordinates to(system);
    BoundsLayer extent(to);
    for (const auto& o : objects_) o->ExportMITAB(extent, *Style);
    if (!extent.Valid) return;
    const bool tab = format == "tab";
    const std::string target = (fs::path(folder) / KindTable).string();
    const std::string tmp = TempBase(folder);
    static const std::vector<const char*> tabFiles{".TAB", ".DAT", ".MAP", ".ID", ".IND"}, mifFiles{".MIF", ".MID"};
    const std::vector<const char*>& exts = tab ? tabFiles : mifFiles;
    GDALAllRegister();
    GDALDriverH drv = GDALGetDriverByName("MapInfo File");
    if (!drv) throw ExceptionQVX("The MapInfo driver is not available");
    const char* options[] = {"FORMAT=MIF", nullptr};
    const std::string fileName = tmp + (tab ? ".TAB" : ".MIF");
    GDALDatasetH ds = GDALCreate(drv, fileName.c_str(), 0, 0, 0, GDT_Unknown, tab ? nullptr : const_cast<char**>(options));
    if (!ds) throw ExceptionQVX("Can't create " + target + (tab ? ".TAB" : ".MIF"));
    TMapInfoCharset charset;
    try {
        OGRSpatialReferenceH srs = static_cast<OGRSpatialReferenceH>(NewMapInfoSrs(system));
        char bounds[160];
        // MapInfo stores coordinates as integers over the bounds and clamps
        // what lies outside: a margin keeps the extreme vertices (and a lone
        // point) exact after the bounds are printed rounded. A hundredth of
        // a microdegree or of a millimetre keeps the integer steps far below
        // the values' own precision.
        const double margin = system && system->Kind() != 'G' ? 1e-3 : 1e-6;
        std::snprintf(bounds, sizeof bounds, "BOUNDS=%.9f,%.9f,%.9f,%.9f", extent.MinX - margin, extent.MinY - margin,
                      extent.MaxX + margin, extent.MaxY + margin);
        // The table's Charset: one that holds its names and comments.
        std::vector<std::string> texts;
        for (const auto& o : objects_) {
            texts.push_back(o->GetName());
            if (const auto* p = dynamic_cast<const TQVX_Point*>(o.get())) texts.push_back(p->Comment);
        }
        charset = MapInfoTableCharsetFor(texts, GdalMapInfoTakesUtf8());
        const std::string encoding = "ENCODING=" + charset.Encoding;
        const char* lopts[] = {bounds, encoding.c_str(), nullptr};
        OGRLayerH layer = GDALDatasetCreateLayer(ds, KindTable.c_str(), srs, wkbUnknown, const_cast<char**>(lopts));
        if (srs) OSRRelease(srs);
        if (!layer) throw ExceptionQVX("Can't create " + target);
        const auto field = [&](const char* name, OGRFieldType t, int width) {
            OGRFieldDefnH d = OGR_Fld_Create(name, t);
            OGR_Fld_SetWidth(d, width);
            OGR_L_CreateField(layer, d, TRUE);
            OGR_Fld_Destroy(d);
        };
        field("ID", OFTInteger, 4);
        field("Caption", OFTString, 50);
        if (Kind <= 2) {
            field("Comment", OFTString, 50);
            field("GUID", OFTString, 50);
            field("VertexID", OFTInteger, 4);
        }
        // Without a width a real is MapInfo's Float: a width makes it a Decimal of no decimals.
        if (Kind == 0)
            for (const char* n : {"Ratio", "SXX", "SYY", "SZZ", "CXY", "CXZ", "CYZ"}) field(n, OFTReal, 0);
        OgrLayer sink(layer, to, charset);
        for (const auto& o : objects_) o->ExportMITAB(sink, *Style);
        GDALClose(ds);
    } catch (...) {
        GDALClose(ds);
        RemoveWithExtensions(tmp, exts);
        throw;
    }
    RemoveWithExtensions(target, exts);
    MoveFiles(tmp, target, exts);
    const std::string notice = MapInfoLossNotice(target + (tab ? ".TAB" : ".MIF"), charset);
    if (!notice.empty()) MessageBoxFmt("%s", {notice}, MsgDlgType::Warning, {MsgDlgBtn::OK});
}

}  // namespace qvx
