// The georeference files of the raster layer: MapInfo raster TAB,
// OziExplorer MAP, GeoTIFF, KML/KMZ ground overlays and the plain TAB of the
// whole-world picture; TAB, MAP and TIFF writers.
#include "gisformats/TabFileManager.h"
#include "utils/Text.h"

#include "coordsys/ExportCoordSys.h"
#include "coordsys/YQVCoordSys.h"
#include "coordsys/legacy/LegacyBridges.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "kml/Document.h"
#include "utils/TempFolder.h"

#include <geotiff/geo_normalize.h>
#include <geotiff/geotiff.h>
#include <geotiff/geotiffio.h>
#include <geotiff/geovalues.h>
#include <geotiff/xtiffio.h>
#include <utils/DurableReplace.h>
#include <utils/Unzipper.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <optional>
#include <sstream>

namespace qvx {

namespace fs = std::filesystem;

namespace {

const char* const kChooseTitle = "Coordinate system not found, please choose";

// Reads in binary mode and strips one trailing carriage return itself, so files with CRLF and with
// LF endings give the same lines on every platform. An empty file gives an empty list, and a file
// that can't be opened throws.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ExceptionWide("Can't open file " + path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool Contains(const std::string& s, std::string_view what) { return s.find(what) != std::string::npos; }

std::string ExtensionUpper(const std::string& path) { return text::ToUpperAscii(fs::path(path).extension().string()); }

std::string WithExtension(const std::string& path, const std::string& ext) {
    return fs::path(path).replace_extension(ext).string();
}

// "0.##########": up to ten decimals, '.' always.
std::string Decimals10(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The dot ends the stripping above, so zeros of the whole part survive: 100 becomes
    // "100.0000000000", then "100." and finally "100", while 12.5 becomes "12.5".
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A tiny negative value such as -0.00000000001 rounds to "-0.0000000000" and would otherwise
    // be written as "-0".
    if (s == "-0") s = "0";
    return s;
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string PadLeft(const std::string& s, size_t width) { return s.size() >= width ? s : std::string(width - s.size(), ' ') + s; }

void WriteFile(const std::string& path, const std::string& text) {
    std::error_code ec;
    if (!durable::ReplaceFileContents(path, text, ec)) throw ExceptionWide("Can't write file " + path + ": " + ec.message());
}

// A Windows path as a file of this system: backslashes become slashes.
std::string LocalPath(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

// Makes the layer the owner of the system and points RasterCoordSys at it. The system owned before
// is destroyed here, so no pointer to it may be used afterwards. A null argument leaves
// RasterCoordSys null, which the OziExplorer loader relies on when a datum is unknown.
void TQVX_TabFileManager::TakeCoordSys(std::unique_ptr<TQVX_YQVCoordSys> system) {
    ownedCoordSys_ = std::move(system);
    RasterCoordSys = ownedCoordSys_.get();
}

// Names the layer after its file and marks the picture as not loaded: SaveOziMap and SaveTiff take
// a negative ImageWidth as the sign to call LoadImage. It therefore has to run before a loader's
// own LoadImage, not after it.
void TQVX_TabFileManager::FinishLoading(const std::string& layerFile) {
    name_ = fs::path(layerFile).filename().string();
    ImageWidth = -1;
}

// --- MapInfo raster TAB ------------------------------------------------------

namespace {

// The "!charset" of a TAB's head; empty without one.
std::string TabCharset(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        const std::string t = text::Trim(l);
        // The charset belongs to the head, so the search ends where the table definition starts.
        if (t.rfind("Definition Table", 0) == 0) break;
        // The length test asks for something after the eight characters of the keyword, which may
        // be in either case: "!charset WindowsLatin1" gives "WindowsLatin1".
        if (t.size() > 8 && text::ToUpperAscii(t.substr(0, 8)) == "!CHARSET") return text::Trim(t.substr(8));
    }
    return {};
}

// The picture a TAB's "File" names, in its charset; a name that the
// charset does not give as an existing file is taken as it stands (files
// written with UTF-8 names under another charset). Relative names are
// looked for beside the TAB.
std::string PictureName(const std::string& bytes, const std::vector<std::string>& lines, const std::string& tabPath) {
    const std::string raw = LocalPath(bytes);
    const std::string decoded = LocalPath(MapInfoDecodeText(bytes, TabCharset(lines)));
    // Names that decoding does not change, such as plain ASCII ones, need no look at the disk.
    if (decoded == raw) return raw;
    const auto exists = [&](const std::string& name) {
        std::error_code ec;
        const fs::path p(name);
        return fs::exists(p.is_absolute() ? p : fs::path(tabPath).parent_path() / p, ec);
    };
    // The raw bytes win only when they alone name an existing file. With both names present, or
    // neither, the decoded one is returned.
    return !exists(decoded) && exists(raw) ? raw : decoded;
}

}  // namespace

// Finds the picture name, then the CoordSys line, then reads the points between them and the style
// lines after them. The result is true when at least one point was read. Standard exceptions end
// in LastError instead of reaching the caller. A TAB without a CoordSys line still sets
// ImageFileName but returns false with LastError empty.
bool TQVX_TabFileManager::LoadTab(const std::string& path) {
    ClearControlPoints();
    TabFileName = path;
    LastError.clear();
    bool ok = false;
    try {
        const auto lines = ReadLines(path);
        size_t def = 0;
        while (def < lines.size() && !Contains(lines[def], "Definition Table")) ++def;
        // Covers both a missing definition, where def equals the line count, and a definition on
        // the last line, with no File line after it.
        if (def + 1 >= lines.size()) throw ExceptionWide("No \"Definition Table\" in " + path);
        const std::string& fileLine = lines[def + 1];
        // When the first quote is missing, q2 takes the not-found value too, so the single test
        // below covers both quotes.
        const size_t q1 = fileLine.find('"'), q2 = q1 == std::string::npos ? q1 : fileLine.find('"', q1 + 1);
        if (q2 == std::string::npos) throw ExceptionWide("No picture name in " + path);
        ImageFileName = PictureName(fileLine.substr(q1 + 1, q2 - q1 - 1), lines, path);
        size_t cs = 0;
        while (cs < lines.size() && !Contains(lines[cs], "CoordSys")) ++cs;
        if (cs == lines.size()) {
            FinishLoading(path);
            return false;
        }
        int unit = 7;
        const std::string clause = lines[cs].substr(lines[cs].find("CoordSys"));
        // Sources are tried in turn: the program's own tables, the CRS database, then the user
        // through the hook. Only the database's system is handed to TakeCoordSys; the other two
        // are kept as plain pointers. The unit read from the clause is stored only for a system
        // from the tables.
        TQVX_YQVCoordSys* system = CoordSysFromMapInfo(clause, false, unit);
        if (system) {
            system->LinearUnit = unit;
        } else if (auto known = SystemOfCrsIdentifier(CrsIdentifierOfMapInfoClause(clause))) {
            // A clause the program's tables lack that GDAL writes for a
            // system of the CRS database (its own unit, as the points are).
            TakeCoordSys(std::move(known));
            system = RasterCoordSys;
        } else if (RasterHooks().ChooseCoordSys) {
            system = RasterHooks().ChooseCoordSys(kChooseTitle);
        }
        // Also stores null when no source gave a system, so that a system from an earlier load is
        // not kept.
        RasterCoordSys = system;
        size_t styleFrom = 0;
        if (system) {
            const TQVX_RasterCoordSys markers(*system);
            size_t type = def + 2;
            // Points normally start after the Type line, but a TAB may lack it. With the
            // definition at index 4 and Type at 6, reading starts at 7; without Type it starts at
            // 6, right after the File line.
            if (type < lines.size() && !Contains(lines[type], "Type")) type = def + 1;
            for (size_t i = type + 1; i < cs; ++i) {
                auto p = std::make_unique<TQVX_MarkerPoint>(0, true);
                if (!p->ParseTabPoint(lines[i], markers)) continue;
                // The ID is the index of the line in the file, not a running count, so IDs need
                // not start at 1 and may have gaps.
                p->ID = static_cast<int32_t>(i);
                // ControlPoints holds raw pointers. The unique_ptr keeps the marker until it has
                // parsed, so a rejected line frees it on continue.
                ControlPoints.push_back(p.release());
            }
            // With a system, the style lines are looked for from the CoordSys line on; without
            // one, the whole file is searched.
            styleFrom = cs;
        }
        for (size_t i = styleFrom; i < lines.size(); ++i) {
            if (!Contains(lines[i], "RasterStyle")) continue;
            std::istringstream words(text::Trim(lines[i]));
            std::string keyword;
            int code = 0;
            long long value = 0;
            // A RasterStyle line without two numbers after the keyword is passed over, and the
            // setting keeps its value.
            if (!(words >> keyword >> code >> value)) continue;
            switch (code) {
                case 1:
                    // Clamped before the cast, because a plain cast to eight bits would wrap: 300
                    // would become 44 instead of 255.
                    Brightness = static_cast<uint8_t>(std::clamp<long long>(value, 0, 255));
                    break;
                case 2:
                    Contrast = static_cast<uint8_t>(std::clamp<long long>(value, 0, 255));
                    break;
                case 4:
                    TransparentColor = static_cast<int32_t>(value);
                    break;
                case 8:
                    Opacity = static_cast<uint8_t>(std::clamp<long long>(value, 0, 255));
                    break;
                default:
                    break;
            }
        }
        if (!system) LastError = "No coordinate system for " + path;
        ok = !ControlPoints.empty();
    } catch (const std::exception& e) {
        LastError = e.what();
        ok = false;
    }
    FinishLoading(path);
    return ok;
}

// Converts all points first, settles the target name, writes the picture if it exists only in
// memory, and builds the whole TAB as one string before writing it. Without a system and without a
// choice from the hook it returns silently and writes no file. Failures to convert or write are
// thrown, unlike in LoadTab.
void TQVX_TabFileManager::SaveTab(const std::string& path, TQVX_YQVCoordSys* system) {
    if (!path.empty()) TabFileName = path;
    bool withClause = true;
    if (system) {
        RasterCoordSys = system;
    } else if (RasterHooks().ChooseExportCoordSys) {
        system = RasterHooks().ChooseExportCoordSys("Select a coordinate system", withClause);
        if (!system) return;
        RasterCoordSys = system;
    } else {
        return;
    }
    // Every conversion first: nothing is written when one fails.
    const TQVX_RasterCoordSys markers(*system);
    std::vector<std::pair<double, double>> coords;
    for (const TQVX_MarkerPoint* p : ControlPoints) {
        double first = 0, second = 0;
        markers.FromWgs84(p->Latitude, p->Longitude, first, second);
        if (!std::isfinite(first) || !std::isfinite(second)) throw ExceptionWide("Can't convert coordinates");
        coords.emplace_back(first, second);
    }
    // An empty path puts the TAB beside the picture under the same base name, or keeps the present
    // TAB's name when there is no picture file. In each case the extension becomes .TAB.
    std::string target = path.empty() ? WithExtension(ImageFileName.empty() ? TabFileName : GetImageFileName(), ".TAB")
                                      : WithExtension(path, ".TAB");
    // A layer whose picture has no file gets one next to the TAB, because the TAB must name a
    // picture: for maps/a.TAB the picture is maps/a.bmp.
    if (ImageFileName.empty()) {
        ImageFileName = WithExtension(target, ".bmp");
        if (!Image.save(QString::fromStdString(ImageFileName), "BMP")) throw ExceptionWide("Can't write file " + ImageFileName);
    }
    const std::string unit = RasterHooks().DistanceUnitAbbrev ? RasterHooks().DistanceUnitAbbrev() : "m";
    std::string clause;
    if (withClause) {
        // GDAL's clause of the system's identity, whose units and false
        // origins are the system's own, as the coordinates below are; the
        // program's own clause for a system without one.
        const TQVX_ExportCoordSys display(*system);
        clause = display.CrsIdentifier().empty() ? std::string() : MapInfoCoordSysClause(&display);
        if (clause.empty()) clause = GetTabCoordSys(*system);
        // The two sources may give the clause with or without its keyword. The line needs it
        // exactly once, since LoadTab looks for "CoordSys" to find the clause.
        if (clause.rfind("CoordSys", 0) != 0) clause = "CoordSys " + clause;
    } else {
        // Plain plane coordinates with no earth system; the unit comes from the hook, or is "m"
        // without one.
        clause = "CoordSys NonEarth Units \"" + unit + "\"";
    }
    TabFileName = target;
    // The picture's name in a charset that holds it; a name none holds is
    // written as its own bytes under Neutral, so that it still names the file.
    const std::string picture = GetRelativeImageName();
    TMapInfoCharset charset = MapInfoCharsetFor({picture}, false);
    if (!charset.Missing.empty()) charset = {"", "Neutral", {}};
    const char* const crlf = "\r\n";
    std::string text;
    text += std::string("!table") + crlf + "!version 300" + crlf + "!charset " + charset.Charset + crlf + crlf;
    text += std::string("Definition Table") + crlf;
    text += "  File \"" + MapInfoEncodeText(picture, charset) + "\"" + crlf;
    text += std::string("  Type \"RASTER\"") + crlf;
    for (size_t i = 0; i < ControlPoints.size(); ++i) {
        const TQVX_MarkerPoint& p = *ControlPoints[i];
        // MapInfo wants x before y, while FromWgs84 gives the northing or latitude first, so the
        // pair is written in reverse. A comma follows each point except the last.
        text += "  (" + Decimals10(coords[i].second) + "," + Decimals10(coords[i].first) + ") (" + std::to_string(p.Column) +
                "," + std::to_string(p.Row) + ") Label \"Point " + std::to_string(i + 1) + "\"" +
                (i + 1 < ControlPoints.size() ? "," : "") + crlf;
    }
    text += clause + crlf;
    text += "RasterStyle 1 " + std::to_string(Brightness) + crlf;
    text += "RasterStyle 2 " + std::to_string(Contrast) + crlf;
    // A negative value means no transparent colour, and no style line is written for it.
    if (TransparentColor >= 0) text += "RasterStyle 4 " + std::to_string(TransparentColor) + crlf;
    text += "RasterStyle 8 " + std::to_string(Opacity) + crlf;
    WriteFile(target, text);
}

// Takes only the picture name from the TAB; control points and a coordinate system are not read.
bool TQVX_TabFileManager::LoadPlainTab(const std::string& path) {
    ClearControlPoints();
    TabFileName = path;
    try {
        const auto lines = ReadLines(path);
        size_t def = 0;
        while (def < lines.size() && !Contains(lines[def], "Definition Table")) ++def;
        if (def + 1 < lines.size()) {
            const std::string& f = lines[def + 1];
            const size_t q1 = f.find('"'), q2 = q1 == std::string::npos ? q1 : f.find('"', q1 + 1);
            if (q2 != std::string::npos) ImageFileName = LocalPath(f.substr(q1 + 1, q2 - q1 - 1));
        }
    } catch (const std::exception& e) {
        LastError = e.what();
    }
    // Must come before LoadImage: it sets ImageWidth to -1, which would mark the loaded picture as
    // missing.
    FinishLoading(path);
    WorldZoom = 1.0;
    LoadImage();
    return true;
}

// --- OziExplorer MAP -----------------------------------------------------------

bool TQVX_TabFileManager::LoadOziMap(const std::string& path) {
    ClearControlPoints();
    LastError.clear();
    bool ok = false;
    try {
        const auto lines = ReadLines(path);
        // The second line is read below without a further check, so at least two lines are needed;
        // the third is optional.
        if (lines.size() < 2) throw ExceptionWide("Not an OziExplorer map file: " + path);
        TabFileName = path;
        // Line 3 is the picture's full path on the machine that wrote the
        // file; when it is not here, the bare name of line 2 beside the MAP.
        ImageFileName = lines.size() > 2 ? LocalPath(text::Trim(lines[2])) : std::string();
        if (ImageFileName.empty() || !fs::exists(GetImageFileName()))
            ImageFileName = (fs::path(path).parent_path() / fs::path(LocalPath(text::Trim(lines[1]))).filename()).string();
        TQVX_YQVCoordSys* system = nullptr;
        bool datumRead = false, stopped = false;
        // Points can be converted only once the datum is known, so lines before "Map Code" are
        // skipped. An unknown datum goes to the user through the hook, and without an answer the
        // loop stops with LastError set.
        for (size_t i = 0; i < lines.size() && !stopped; ++i) {
            if (!datumRead && Contains(lines[i], "Map Code")) {
                if (i + 1 >= lines.size()) break;
                // The datum is the text up to the first comma of the line after "Map Code": "WGS
                // 84,WGS 84, 0.0000" gives "WGS 84". A line without a comma is taken whole.
                const std::string datum = lines[i + 1].substr(0, lines[i + 1].find(','));
                TakeCoordSys(CoordSysFromOziDatum(datum, false));
                system = RasterCoordSys;
                if (!system && RasterHooks().ChooseCoordSys) system = RasterCoordSys = RasterHooks().ChooseCoordSys(kChooseTitle);
                if (!system) {
                    LastError = "No coordinate system for the datum \"" + datum + "\"";
                    stopped = true;
                    break;
                }
                datumRead = true;
            }
            if (!datumRead) continue;
            auto p = std::make_unique<TQVX_MarkerPoint>(0, true);
            if (!p->ParseOziPoint(text::Split(lines[i], ","), TQVX_RasterCoordSys(*system))) continue;
            ControlPoints.push_back(p.release());
            // Numbered by the count after the insertion, so the IDs run 1, 2, 3 with no gaps, even
            // when lines in between were rejected.
            ControlPoints.back()->ID = static_cast<int32_t>(ControlPoints.size());
        }
        ok = !ControlPoints.empty();
        // Points alone are not enough here: a missing picture makes the load fail, though the
        // points read stay in ControlPoints.
        if (ok && !fs::exists(GetImageFileName())) {
            LastError = "File \"" + GetImageFileName() + "\" not exists";
            if (RasterHooks().ShowMessage) RasterHooks().ShowMessage(LastError);
            ok = false;
        }
    } catch (const std::exception& e) {
        LastError = e.what();
        ok = false;
    }
    FinishLoading(path);
    return ok;
}

// Builds the file's text from the control points, with the datum given as WGS 84 whatever
// RasterCoordSys is, since the points hold WGS 84 latitudes and longitudes. The size and the fit
// must be up to date when it is called; SaveOziMap sees to that.
std::string TQVX_TabFileManager::OziMapText() const {
    const char* const crlf = "\r\n";
    std::string t;
    const std::string image = GetImageFileName();
    t += std::string("OziExplorer Map Data File Version 2.2") + crlf;
    t += fs::path(image).filename().string() + crlf;
    t += image + crlf;
    t += std::string("1 ,Map Code,") + crlf;
    t += std::string("WGS 84,WGS 84,   0.0000,   0.0000,WGS 84") + crlf;
    t += std::string("Reserved 1") + crlf + "Reserved 2" + crlf;
    t += std::string("Magnetic Variation,,,E") + crlf;
    t += std::string("Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No") + crlf;
    const int n = static_cast<int>(ControlPoints.size());
    for (int i = 0; i < n; ++i) t += ControlPoints[static_cast<size_t>(i)]->FormatOziPoint(i + 1) + crlf;
    // Fills the point list up to 30 entries. With four control points, the empty entries run from
    // Point05 to Point30; with 30 or more, none is added.
    for (int i = n + 1; i <= 30; ++i) {
        std::string num = std::to_string(i);
        if (num.size() < 2) num = "0" + num;
        t += "Point" + num + ",xy,     ,     ,in, deg,    ,        , ,    ,        , , grid,   ,           ,           ," + crlf;
    }
    t += std::string("Projection Setup,,,,,,,,,,") + crlf;
    t += std::string("Map Feature = MF ; Map Comment = MC     These follow if they exist") + crlf;
    t += std::string("Track File = TF      These follow if they exist") + crlf;
    t += std::string("Moving Map Parameters = MM?    These follow if they exist") + crlf;
    t += std::string("MM0,Yes") + crlf;
    t += "MMPNUM," + std::to_string(n) + crlf;
    // The MMPXY and MMPLL lines are tied together by their number: entry i+1 of both lists is the
    // same control point, once in pixels and once in degrees.
    for (int i = 0; i < n; ++i) {
        const auto* p = ControlPoints[static_cast<size_t>(i)];
        t += "MMPXY," + std::to_string(i + 1) + "," + std::to_string(p->Column) + "," + std::to_string(p->Row) + crlf;
    }
    for (int i = 0; i < n; ++i) {
        const auto* p = ControlPoints[static_cast<size_t>(i)];
        t += "MMPLL," + std::to_string(i + 1) + "," + PadLeft(Fixed(p->Longitude, 6), 11) + "," +
             PadLeft(Fixed(p->Latitude, 6), 11) + crlf;
    }
    // The ground size of a pixel: the map-plane diagonal of the picture over
    // its diagonal in pixels.
    double mm1b = 0;
    // Without a picture size or a fit the value stays 0, which also avoids dividing by a zero
    // diagonal. For a picture of 3000 by 4000 pixels the pixel diagonal is 5000, so a map-plane
    // diagonal of 10000 gives 2.000000.
    if (ImageWidth > 0 && ImageHeight > 0 && MapFit.k != 0) {
        const QPointF a = ImageToMapPlane(0, 0), b = ImageToMapPlane(ImageWidth, ImageHeight);
        mm1b = std::hypot(a.x() - b.x(), a.y() - b.y()) / std::hypot(double(ImageWidth), double(ImageHeight));
    }
    t += "MM1B," + Fixed(mm1b, 6) + crlf;
    t += std::string("MOP,Map Open Position,0,0") + crlf;
    t += "IWH,Map Image Width/Height," + std::to_string(ImageWidth) + "," + std::to_string(ImageHeight) + crlf;
    return t;
}

bool TQVX_TabFileManager::SaveOziMap(const std::string& path) {
    try {
        // The order matters: loading gives the picture's size, the fit follows, and the text uses
        // both.
        if (ImageWidth < 0) LoadImage();
        FitMap();
        WriteFile(path, OziMapText());
        return true;
    } catch (const std::exception& e) {
        LastError = e.what();
        return false;
    }
}

// --- GeoTIFF ---------------------------------------------------------------------

namespace {
// Closes both handles on each way out of LoadGeoTiff, including its exceptions. The GTIF is freed
// first because it works on the open TIFF.
struct GeoTiffFile {
    TIFF* tif = nullptr;
    GTIF* gtif = nullptr;
    ~GeoTiffFile() {
        if (gtif) GTIFFree(gtif);
        if (tif) XTIFFClose(tif);
    }
};
}  // namespace

// Reads the tags and keys but no pixels, and makes control points of the four corner pixels. A
// file that can't be opened or converted throws, while a file without a known system returns false
// with LastError set.
bool TQVX_TabFileManager::LoadGeoTiff(const std::string& path) {
    ClearControlPoints();
    LastError.clear();
    GeoTiffFile f;
    // libtiff's handlers are global to the process; null turns its messages off for later uses of
    // the library as well.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    f.tif = XTIFFOpen(path.c_str(), "r");
    if (!f.tif) throw ExceptionWide("No correct format");
    f.gtif = GTIFNew(f.tif);
    GTIFDefn defn{};
    TQVX_YQVCoordSys* system = nullptr;
    if (f.gtif && GTIFGetDefn(f.gtif, &defn)) {
        // A system named by its EPSG code is the CRS database's own; the
        // keys' parameters serve the others.
        const int code = defn.Model == ModelTypeProjected ? defn.PCS : defn.Model == ModelTypeGeographic ? defn.GCS : 0;
        // A user-defined code names no entry in the database, so such a file goes on to the PROJ
        // definition built from its keys below.
        if (code > 0 && code != KvUserDefined) {
            if (auto known = SystemOfCrsIdentifier("EPSG:" + std::to_string(code))) {
                TakeCoordSys(std::move(known));
                system = RasterCoordSys;
            }
        }
    }
    if (!system && f.gtif && GTIFGetDefn(f.gtif, &defn)) {
        char* proj4 = GTIFGetProj4Defn(&defn);
        GeoTiffDefinition d;
        d.CTProjection = defn.CTProjection;
        // Ten is the size of libgeotiff's own parameter arrays, so the copy loop stays within
        // them.
        d.nParms = std::min(defn.nParms, 10);
        for (int i = 0; i < d.nParms; ++i) {
            d.ProjParmId[i] = defn.ProjParmId[i];
            d.ProjParm[i] = defn.ProjParm[i];
        }
        if (proj4) {
            system = CoordSysFromProj4(proj4, &d, false);
            // The string was allocated by libgeotiff and has to be released by its own function,
            // after CoordSysFromProj4 has used it.
            GTIFFreeMemory(proj4);
        }
    }
    if (!system && RasterHooks().ChooseCoordSys) system = RasterHooks().ChooseCoordSys(kChooseTitle);
    RasterCoordSys = system;
    uint32_t w = 0, h = 0;
    TIFFGetField(f.tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(f.tif, TIFFTAG_IMAGELENGTH, &h);
    ImageWidth = static_cast<int32_t>(w);
    ImageHeight = static_cast<int32_t>(h);
    if (system && f.gtif) {
        const TQVX_RasterCoordSys markers(*system);
        const double W = w, H = h;
        // The corners are pixel indices, hence the minus one. A picture of 100 by 50 gives (0,0),
        // (0,49), (99,49) and (99,0).
        for (auto [c, r] : {std::pair{0.0, 0.0}, {0.0, H - 1}, {W - 1, H - 1}, {W - 1, 0.0}}) {
            double x = c, y = r;
            // Converts in place: x and y go in as column and row and come out as coordinates of
            // the file's system.
            if (!GTIFImageToPCS(f.gtif, &x, &y)) throw ExceptionWide("Can't convert coordinates");
            auto p = std::make_unique<TQVX_MarkerPoint>(0, true);
            p->Column = static_cast<int32_t>(c);
            p->Row = static_cast<int32_t>(r);
            // The program's systems put the northing or latitude first, so y goes into the first
            // coordinate and x into the second.
            p->SystemCoord1 = y;
            p->SystemCoord2 = x;
            double lat = 0, lon = 0, hh = 0;
            markers.ToWgs84(y, x, lat, lon, hh);
            if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(hh)) {
                // One corner that can't be converted discards those already added, so no partial
                // set of points is left behind.
                ClearControlPoints();
                throw ExceptionWide("Can't convert coordinates");
            }
            p->Latitude = lat, p->Longitude = lon, p->Height = hh;
            ControlPoints.push_back(p.release());
        }
    }
    ImageFileName = path;
    // The TIFF is its own picture, while the layer is named after a TAB beside it: map.tif gives
    // map.tab. No such file is written here.
    TabFileName = WithExtension(path, ".tab");
    FinishLoading(TabFileName);
    if (!system) LastError = "No coordinate system for " + path;
    return ControlPoints.size() > 2;
}

namespace {

// Starting value for conversion results: if a conversion leaves its output untouched, the isfinite
// tests drop the point instead of taking it as zero.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Least squares of X = a0 c + a1 r + a2, Y = a3 c + a4 r + a5 over the
// pairs (column, row) -> (X, Y); exact through three points and through
// any number that an affine maps. False for fewer than three points or
// points on one line.
bool FitAffine(const std::vector<std::array<double, 4>>& pairs, std::array<double, 6>& affine) {
    if (pairs.size() < 3) return false;
    // Centred on the mean for conditioning.
    double mc = 0, mr = 0, mx = 0, my = 0;
    for (const auto& p : pairs) mc += p[0], mr += p[1], mx += p[2], my += p[3];
    const double n = static_cast<double>(pairs.size());
    mc /= n, mr /= n, mx /= n, my /= n;
    double scc = 0, scr = 0, srr = 0, scx = 0, srx = 0, scy = 0, sry = 0;
    for (const auto& p : pairs) {
        const double c = p[0] - mc, r = p[1] - mr, x = p[2] - mx, y = p[3] - my;
        scc += c * c, scr += c * r, srr += r * r;
        scx += c * x, srx += r * x, scy += c * y, sry += r * y;
    }
    const double det = scc * srr - scr * scr;
    // The limit grows with the spread of the points, and the negated form also rejects NaN. For
    // (0,0), (1,1) and (2,2) all three sums are 2, so det is 2*2 - 2*2 = 0 and the fit is refused.
    if (!(std::fabs(det) > 1e-9 * std::max(1.0, scc * srr))) return false;
    // Solves the two-by-two normal equations by determinants, once for X and once for Y. The
    // offsets then follow from the condition that the mean pixel maps to the mean coordinate.
    affine[0] = (scx * srr - srx * scr) / det;
    affine[1] = (srx * scc - scx * scr) / det;
    affine[3] = (scy * srr - sry * scr) / det;
    affine[4] = (sry * scc - scy * scr) / det;
    affine[2] = mx - affine[0] * mc - affine[1] * mr;
    affine[5] = my - affine[3] * mc - affine[4] * mr;
    for (double v : affine)
        if (!std::isfinite(v)) return false;
    return true;
}

// EPSG's codes of the linear units GeoTIFF names (0: left to the system's code).
int LinearUnitCode(const std::string& unitName) {
    // The names are compared exactly. For any other unit the 0 makes SaveTiff leave out the linear
    // unit key.
    if (unitName == "metre") return 9001;
    if (unitName == "foot") return 9002;
    if (unitName == "US survey foot") return 9003;
    return 0;
}

}  // namespace

// Chooses the system the file will name, converts the layer's control points to it and fits an
// affine from pixels to those coordinates. The layer is not changed. The code and the citation are
// filled in even when the fit fails; only Valid tells whether Affine may be used.
TiffGeoreference TiffGeoreferenceOf(const TQVX_TabFileManager& layer) {
    TiffGeoreference g;
    // The raster's own system when the CRS database knows its EPSG code,
    // else WGS 84 degrees.
    int code = 0;
    TCrsDescription d;
    std::optional<TQVX_ExportCoordSys> system;
    // An earth-centred system has no plane or degree coordinates for a picture, so such a layer is
    // written in WGS 84 degrees.
    if (layer.RasterCoordSys && !layer.RasterCoordSys->IsECEF()) {
        system.emplace(*layer.RasterCoordSys);
        const std::string id = system->CrsIdentifier();
        // The number starts after the five characters of "EPSG:", so "EPSG:32637" gives 32637.
        if (id.rfind("EPSG:", 0) == 0 && DescribeCrs(id, d)) code = std::atoi(id.c_str() + 5);
        // The key is stored as an unsigned 16-bit value, so a larger code can't be written and
        // falls back to WGS 84.
        if (code <= 0 || code > 65535) code = 0;
    }
    // Clearing the system switches toFile to plain longitude and latitude, which keeps the
    // coordinates in step with the code 4326 set below.
    if (!code) system.reset();
    g.Code = code ? code : 4326;
    g.Projected = code && !d.Geographic;
    g.Citation = code ? d.Name : "WGS 84";
    if (g.Projected) g.LinearUnitCode = LinearUnitCode(d.UnitName);
    // A control point in the file's coordinates: easting and northing in the
    // system's unit, or longitude and latitude in degrees.
    const double metresPerUnit = g.Projected && d.MetresPerUnit > 0 ? d.MetresPerUnit : 1.0;
    auto toFile = [&](double latitude, double longitude, double& x, double& y) {
        if (!system) {
            x = longitude, y = latitude;
            return;
        }
        const TQVX_YQVCoordSys& s = system->System();
        double a = kNoValue, b = kNoValue, c = kNoValue;
        // The first result is the northing or latitude and the second the easting or longitude, so
        // x is taken from b and y from a. For a geographic system both are radians and are turned
        // into degrees.
        s.FromBLH(latitude, longitude, 0, a, b, c);
        if (g.Projected) {
            x = b / metresPerUnit, y = a / metresPerUnit;
        } else {
            x = b * 180.0 / std::numbers::pi, y = a * 180.0 / std::numbers::pi;
        }
    };
    std::vector<std::array<double, 4>> pairs;
    for (const TQVX_MarkerPoint* p : layer.ControlPoints) {
        double x = 0, y = 0;
        toFile(p->Latitude, p->Longitude, x, y);
        // A point outside the range of the projection is left out, and the fit goes on with the
        // others.
        if (std::isfinite(x) && std::isfinite(y)) pairs.push_back({double(p->Column), double(p->Row), x, y});
    }
    // Fewer than three points: three corners of the layer's similarity fit.
    if (pairs.size() < 3 && layer.MapFit.k != 0 && layer.ImageWidth > 0 && layer.ImageHeight > 0) {
        pairs.clear();
        for (auto [c, r] : {std::pair{0.0, 0.0}, {double(layer.ImageWidth), 0.0}, {0.0, double(layer.ImageHeight)}}) {
            double lat = kNoValue, lon = kNoValue, x = kNoValue, y = kNoValue;
            layer.ImageToGeo(c, r, lat, lon);
            if (std::isfinite(lat) && std::isfinite(lon)) toFile(lat, lon, x, y);
            if (std::isfinite(x) && std::isfinite(y)) pairs.push_back({c, r, x, y});
        }
    }
    g.Valid = FitAffine(pairs, g.Affine);
    return g;
}

// Writes the picture as RGBA with a transformation matrix and GeoKeys when a georeference can be
// found, and as a plain TIFF otherwise. Failures are thrown as ExceptionWide.
void TQVX_TabFileManager::SaveTiff(const std::string& path) {
    if (ImageWidth < 0) LoadImage();
    if (Image.isNull()) throw ExceptionWide("No picture to write for " + name_);
    // Written beside its name and renamed over it when whole: a failed
    // write leaves the picture from before.
    std::optional<durable::Replacement> part;
    try {
        part.emplace(path);
    } catch (const std::system_error& e) {
        throw ExceptionWide("Can't write file " + path + ": " + e.what());
    }
    std::error_code ec;
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = XTIFFOpen(part->Path().c_str(), "w");
    if (!tif) throw ExceptionWide("Can't write file " + path);
    // This format holds the bytes in the order R, G, B, A with alpha not multiplied in, which is
    // what four samples per pixel and EXTRASAMPLE_UNASSALPHA declare.
    const QImage rgba = Image.convertToFormat(QImage::Format_RGBA8888);
    const uint32_t w = static_cast<uint32_t>(rgba.width()), h = static_cast<uint32_t>(rgba.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    // Has to precede TiffGeoreferenceOf, which falls back on this fit when there are fewer than
    // three usable points.
    FitMap();
    const TiffGeoreference g = TiffGeoreferenceOf(*this);
    GTIF* gtif = nullptr;
    if (g.Valid) {
        // The matrix is stored row by row: X = m[0] c + m[1] r + m[3] and Y = m[4] c + m[5] r +
        // m[7]. With an affine of {2, 0, 500000, 0, -2, 4100000}, column 10 and row 20 give X
        // 500020 and Y 4099960.
        double m[16] = {g.Affine[0], g.Affine[1], 0, g.Affine[2], g.Affine[3], g.Affine[4], 0, g.Affine[5],
                        0,           0,           0, 0,           0,           0,           0, 1};
        TIFFSetField(tif, TIFFTAG_GEOTRANSMATRIX, 16, m);
        gtif = GTIFNew(tif);
        if (gtif) {
            GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
            if (g.Projected) {
                GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
                GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, g.Code);
                if (g.LinearUnitCode) GTIFKeySet(gtif, ProjLinearUnitsGeoKey, TYPE_SHORT, 1, g.LinearUnitCode);
            } else {
                GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeGeographic);
                GTIFKeySet(gtif, GeographicTypeGeoKey, TYPE_SHORT, 1, g.Code);
                GTIFKeySet(gtif, GeogAngularUnitsGeoKey, TYPE_SHORT, 1, Angular_Degree);
            }
            if (!g.Citation.empty()) GTIFKeySet(gtif, GTCitationGeoKey, TYPE_ASCII, 0, g.Citation.c_str());
            // Moves the keys into the TIFF's tags, so it must come before the file is closed.
            GTIFWriteKeys(gtif);
        }
    }
    bool ok = true;
    // Rows go out from top to bottom, as a compressed strip requires, and the first failure stops
    // the loop.
    for (uint32_t y = 0; y < h && ok; ++y)
        ok = TIFFWriteScanline(tif, const_cast<uchar*>(rgba.constScanLine(static_cast<int>(y))), y, 0) >= 0;
    if (gtif) GTIFFree(gtif);
    // Closing writes the remaining data and the directory, so it must come before Commit puts the
    // file in place. The check of ok follows it, so a failed write does not leave the handle open.
    XTIFFClose(tif);
    if (!ok) throw ExceptionWide("Can't write file " + path);
    if (!part->Commit(ec)) throw ExceptionWide("Can't write file " + path + ": " + ec.message());
}

// --- KML and KMZ ground overlays ---------------------------------------------------

namespace {

// Looks at direct children only. The walk runs on after a match, and the test of found keeps the
// first one; without a match the returned element is empty.
kml::Element Child(const kml::Element& node, const char* upperName) {
    kml::Element found;
    node.ForChildren([&](const kml::Element& c) {
        if (!found && c.Is(upperName)) found = c;
    });
    return found;
}

std::string ChildText(const kml::Element& node, const char* upperName) { return Child(node, upperName).Text(); }

// The href joined to the KML's folder; empty when it leaves that folder or
// names another machine.
std::string ResolveHref(const std::string& folder, std::string href) {
    href = LocalPath(href);
    // A colon marks a web address or a drive letter, neither of which can lie in the KML's folder.
    if (href.find(':') != std::string::npos) return {};
    while (!href.empty() && href.front() == '/') href.erase(0, 1);
    const fs::path base = fs::path(folder).lexically_normal();
    // Leading slashes had to go first, because joining an absolute path would replace the base.
    // Under /data/kml, "images\a.png" becomes /data/kml/images/a.png, while "../a.png" starts with
    // ".." relative to the base and is refused.
    const fs::path joined = (base / href).lexically_normal();
    const auto rel = joined.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return {};
    return joined.string();
}

void Message(const std::string& text) {
    if (RasterHooks().ShowMessage) RasterHooks().ShowMessage(text);
}

// Fills the layer step by step and may return false with it half filled, so the caller must drop
// it then. The reasons are shown through Message, except for a picture that does not load.
bool ReadOverlay(const kml::Element& overlay, const std::string& kmlFolder, TQVX_TabFileManager& layer) {
    const std::string name = ChildText(overlay, "NAME");
    const std::string href = ChildText(Child(overlay, "ICON"), "HREF");
    if (href.empty()) {
        Message("Raster file not exists");
        return false;
    }
    const std::string file = ResolveHref(kmlFolder, href);
    std::error_code missing;
    if (file.empty() || !fs::is_regular_file(file, missing)) {
        Message("Raster file not exists");
        return false;
    }
    layer.TabFileName = file;
    layer.ImageFileName = file;
    layer.SetName(name.empty() ? fs::path(file).filename().string() : name);
    // The picture is loaded before the box is used, because the corner points need its size. A
    // width still negative after this means that loading failed.
    layer.LoadImage();
    if (layer.ImageWidth < 0) return false;
    const kml::Element box = Child(overlay, "LATLONBOX");
    double north = 0, south = 0, east = 0, west = 0;
    try {
        north = StrToFloatAnySep(ChildText(box, "NORTH"));
        south = StrToFloatAnySep(ChildText(box, "SOUTH"));
        east = StrToFloatAnySep(ChildText(box, "EAST"));
        west = StrToFloatAnySep(ChildText(box, "WEST"));
    } catch (const std::exception&) {
        Message("Not correct format");
        return false;
    }
    const int w = layer.ImageWidth, h = layer.ImageHeight;
    // The box edges are tied to the corner pixels: for 200 by 100 pixels, north and west belong to
    // (0,0), south and east to (199,99). IDs and labels run from 0 to 3.
    const struct {
        int column, row;
        double lat, lon;
    } corners[] = {{0, 0, north, west}, {0, h - 1, south, west}, {w - 1, h - 1, south, east}, {w - 1, 0, north, east}};
    for (int i = 0; i < 4; ++i) {
        auto& p = layer.AddControlPoint(i, corners[i].column, corners[i].row, corners[i].lat, corners[i].lon);
        p.Label = std::to_string(i);
    }
    return true;
}

// Walks the whole element tree and hands each overlay that could be read to add, which takes
// ownership. The result is that of the last overlay met, so layers may have been added even when
// it is false; it is also false without any overlay.
bool LoadKmlFile(const std::string& path, const std::function<void(std::unique_ptr<TQVX_TabFileManager>)>& add) {
    std::string bytes, error;
    std::optional<kml::Document> doc;
    try {
        if (!text::ReadWholeFile(path, bytes, error)) throw kml::Error(error);
        doc.emplace(bytes);
    } catch (const kml::Error&) {
        Message("Not correct format");
        return false;
    }
    const std::string folder = fs::path(path).parent_path().string();
    bool last = false;
    std::function<void(const kml::Element&)> walk = [&](const kml::Element& node) {
        if (node.Is("GROUNDOVERLAY")) {
            auto layer = std::make_unique<TQVX_TabFileManager>();
            last = ReadOverlay(node, folder, *layer);
            if (last) add(std::move(layer));
        } else {
            // Descends through containers of any kind, so overlays nested in folders are found; an
            // overlay's own children are not searched. The walk is a std::function because it
            // calls itself by name.
            node.ForChildren(walk);
        }
    };
    walk(doc->Root());
    return last;
}

}  // namespace

// Any extension but .KMZ, in either case, is read as plain KML. A KMZ is unpacked into a temporary
// folder first, and its KML is then read from there in the same way.
bool LoadKmlOrKmz(const std::string& path, const std::function<void(std::unique_ptr<TQVX_TabFileManager>)>& add) {
    if (ExtensionUpper(path) != ".KMZ") return LoadKmlFile(path, add);
    // Declared outside the try blocks so that the folder lives until the function returns:
    // LoadKmlFile loads the pictures from it.
    std::optional<utils::TempFolder> unpacked;
    try {
        unpacked.emplace(fs::temp_directory_path(), "kmz-");
    } catch (const std::exception&) {
        Message("Not correct *.kmz file");
        return false;
    }
    const fs::path& dir = unpacked->Path();
    bool ok = false;
    try {
        // An archive from outside: a bound on what it may unpack to.
        microzip::Unzipper::Limits limits{std::uint64_t{2} << 30, 200};
        const int rc = microzip::Unzipper::Unzip(path, dir.string(), 0, limits);
        std::vector<fs::path> kmls;
        // A failed unpacking leaves the list empty and so ends in the message below. Only the top
        // folder of the archive is searched.
        if (rc == 0)
            for (const auto& e : fs::directory_iterator(dir))
                if (e.is_regular_file() && ExtensionUpper(e.path().string()) == ".KML") kmls.push_back(e.path());
        // Directory order is unspecified, so sorting makes the choice repeatable. The last name is
        // the one loaded: of a.kml and doc.kml it is doc.kml.
        std::sort(kmls.begin(), kmls.end());
        if (kmls.empty()) {
            Message("Not correct *.kmz file");
        } else {
            ok = LoadKmlFile(kmls.back().string(), add);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    return ok;
}

}  // namespace qvx
