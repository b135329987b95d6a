// The globe-viewer export as a package: a .kmz holds doc.kml and the icons
// its styles name by relative paths, read back with Python's zipfile and
// xmllint; a .kml gets its icons beside it, named the same way.
#include "gisformats/GoogleKML.h"

#include "GisTestApp.h"
#include "ManagerFixture.h"
#include "PppTrack.h"

#include "mztest/IsolatedFolder.h"
#include "core/GeoRoutines.h"
#include "maps/DynamicLayers.h"
#include "project/MapServices.h"
#include "project/ObservationRecordset.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Command(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

TEST(KmlExport, KmzCarriesTheIconsItsStylesName) {
    GisTestApp();
    mztest::IsolatedFolder folder("kmlexport");
    setenv("MZ_TEMP_DIR", folder.Path().c_str(), 1);
    TXNV_LayerProps style("Survey");
    style.StyleID = 3;
    style.Symbol = QImage(40, 20, QImage::Format_ARGB32);
    style.Symbol.fill(Qt::red);
    TKmlProject project;
    project.Styles = {&style};
    project.ProjectFolder = (folder.Path() / "elsewhere").string() + "/";
    fs::create_directories(project.ProjectFolder);

    const std::string kmz = (folder.Path() / "Map.kmz").string();
    TQVX_GoogleKML::ExportToFile(project, kmz, nullptr);
    const std::string members = Command(
        "/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
        "print(' '.join(z.namelist())); open(sys.argv[2],'wb').write(z.read('doc.kml'))\" '" +
        kmz + "' '" + (folder.Path() / "doc.kml").string() + "'");
    EXPECT_EQ(members, "doc.kml 13.png\n");
    EXPECT_EQ(Command("xmllint --noout '" + (folder.Path() / "doc.kml").string() + "'"), "");
    std::ifstream in(folder.Path() / "doc.kml");
    std::stringstream doc;
    doc << in.rdbuf();
    EXPECT_NE(doc.str().find("<href>13.png</href>"), std::string::npos) << doc.str();
    // Nothing is left in the project folder or beside the package.
    EXPECT_TRUE(fs::is_empty(project.ProjectFolder));

    const std::string kml = (folder.Path() / "Map.kml").string();
    TQVX_GoogleKML::ExportToFile(project, kml, nullptr);
    EXPECT_TRUE(fs::exists(folder.Path() / "13.png"));
    unsetenv("MZ_TEMP_DIR");
}

// Project.kml of objects without a style of their own (they refer to
// style 0, which the style list lacks) and of a style without a picture:
// xmllint finds every style a placemark names defined in the document and
// no icon without a file; GDAL's KML driver reads each placemark with its
// style resolved.
TEST(KmlExport, ProjectKmlDefinesEveryStyleItsPlacemarksUse) {
    GisTestApp();
    mztest::IsolatedFolder folder("projectkml");
    TXNV_LayerProps style("Survey");
    style.StyleID = 3;  // no symbol picture
    TQVX_ObjectListNew layer(nullptr, nullptr, "Field");
    double x, y, z;
    BLHToXYZ(0.6, 0.2, 100, nullptr, x, y, z);
    layer.AddPoint("P1", x, y, z, false);
    auto line = std::make_unique<TQMV_DinPolyline>(&layer, nullptr);
    line->Name = "Fence";
    auto area = std::make_unique<TQMV_DinPolygon>(&layer, nullptr);
    area->Name = "Field";
    for (int i = 0; i < 4; ++i) {
        BLHToXYZ(0.6 + 1e-5 * (i & 1), 0.2 + 1e-5 * (i >> 1), 100, nullptr, x, y, z);
        line->AddVertex(x, y, z);
        area->AddVertex(x, y, z);
    }
    layer.Add(std::move(line));
    layer.Add(std::move(area));
    TKmlProject project;
    project.Styles = {&style};
    project.FieldObjects = &layer;
    project.ProjectFolder = folder.Path().string() + "/";
    const std::string kml = TQVX_GoogleKML::WriteProjectKml(project);
    EXPECT_EQ(Command("xmllint --noout '" + kml + "'"), "");
    const auto xpath = [&](const std::string& expression) {
        return Command("xmllint --xpath \"" + expression + "\" '" + kml + "'");
    };
    std::set<std::string> used, defined;
    {
        std::istringstream in(xpath("//*[local-name()='styleUrl']/text()"));
        for (std::string l; std::getline(in, l);) used.insert(l.substr(1));
        std::istringstream ids(xpath("//*[local-name()='Style']/@id"));
        for (std::string l; std::getline(ids, l);) {
            const size_t q = l.find('"');
            if (q != std::string::npos) defined.insert(l.substr(q + 1, l.rfind('"') - q - 1));
        }
    }
    EXPECT_EQ(used, (std::set<std::string>{"g0", "l0", "p0"}));
    for (const std::string& id : used) EXPECT_TRUE(defined.count(id)) << id << "\n" << ReadAll(kml);
    EXPECT_EQ(xpath("count(//*[local-name()='href'][not(normalize-space())])"), "0\n") << ReadAll(kml);
    // The styles come before the folders.
    EXPECT_LT(ReadAll(kml).find("<Style id=\"p0\">"), ReadAll(kml).find("<Folder>"));
    // ogrinfo resolving the styles (LIBKML): three placemarks, each with a
    // style of its own; one it cannot find stays a reference "@id".
    const std::string info = Command("ogrinfo -ro -al --config LIBKML_RESOLVE_STYLE YES '" + kml + "'");
    EXPECT_NE(info.find("Feature Count: 3"), std::string::npos) << info;
    size_t styled = 0;
    for (size_t at = info.find("  Style = "); at != std::string::npos; at = info.find("  Style = ", at + 1)) {
        ++styled;
        EXPECT_NE(info.compare(at + 10, 1, "@"), 0) << info.substr(at, 40);
    }
    EXPECT_EQ(styled, 3u) << info;
}

}  // namespace

// A receiver positioned alone by kinematic PPP: its track's epochs go to the
// project KML as placemarks, read back by ogrinfo. The first and last epochs
// as PROJ gives them:
//   echo 3582104.8052 532590.2289 5232755.1562 | cs2cs -f %.10f +proj=geocent +datum=WGS84 +to +proj=latlong +datum=WGS84
TEST(KmlExport, TrackOfAReceiverPositionedAlone) {
    GisTestApp();
    managertest::Fixture f;
    const ppptrack::StoredTrack stored = ppptrack::StoreTrack(*f.db.project);
    ASSERT_EQ(stored.Epochs.size(), 11u);
    TKmlProject project;
    project.ReceiverTracks = SingleReceiverTracks(*f.db.project, f.db.param.get());
    const std::string path = f.db.File("track.kml");
    TQVX_GoogleKML::ExportToFile(project, path, nullptr);
    const std::string s = Command("ogrinfo -ro -al " + path);
    if (s.find("not found") != std::string::npos) GTEST_SKIP() << "ogrinfo is not installed";
    size_t points = 0;
    for (size_t at = s.find("POINT Z ("); at != std::string::npos; at = s.find("POINT Z (", at + 1)) ++points;
    EXPECT_EQ(points, stored.Epochs.size()) << s;
    EXPECT_NE(s.find("POINT Z (8.456830306 55.493567565 59.53"), std::string::npos) << s;
    EXPECT_NE(s.find("POINT Z (8.4568303386 55.4935675533"), std::string::npos) << s;
}
