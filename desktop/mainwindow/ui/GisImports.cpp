#include "GisImports.h"
#include "utils/Text.h"
#include "WaitCursor.h"

#include "fieldexchange/FieldKmlServices.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "gisformats/DrawingConversion.h"
#include "gisformats/DxfImport.h"
#include "gisformats/KmlFile.h"
#include "ExportChoosers.h"
#include "maps/DinLayers.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace qvx {

namespace {

std::string LowerExtension(const std::string& path) {
    std::string e = fs::path(path).extension().string();
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// The first line of an exchange document begins with "<" (after a UTF-8 mark).
bool LooksLikeXml(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    head.resize(static_cast<size_t>(in.gcount()));
    text::EraseUtf8Bom(head);
    const size_t at = head.find_first_not_of(" \t\r\n");
    return at != std::string::npos && head[at] == '<';
}

fs::path FreshFolder() {
    std::random_device rd;
    for (int i = 0; i < 100; ++i) {
        const fs::path p = fs::temp_directory_path() / ("dwgconv_" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) return p;
    }
    throw ExceptionQVX("Can't create a temporary folder");
}

// The program's default object style, the base of the styles an import makes.
TXNV_LayerProps BaseStyle() {
    if (TStylePool* pool = StylePool())
        if (const TXNV_LayerProps* s = pool->DefaultStyle()) return *s;
    return TXNV_LayerProps("YQV");
}

}  // namespace

int GisImportKind(const std::string& selectedFilter, const std::vector<std::string>& files) {
    if (selectedFilter.rfind("YQV", 0) == 0) return 5;
    if (selectedFilter.rfind("Kml", 0) == 0) return 6;
    if (selectedFilter.rfind("DWG", 0) == 0) return 7;
    if (!selectedFilter.empty() || files.empty()) return 0;
    const std::string e = LowerExtension(files.front());
    if (e == ".yqv") return 5;
    if (e == ".kml" || e == ".kmz") return 6;
    if (e == ".dwg" || e == ".dxf") return 7;
    return 0;
}

size_t ImportKmlFiles(const TGisImportPlace& place, const std::vector<std::string>& files) {
    if (!place.Project) return 0;
    // The project's field coordinate systems and reference points when the manager is given.
    struct Shown : TKmlServices {
        const TGisImportPlace* place = nullptr;
        std::unique_ptr<TFieldKmlServices> field;
        const TQVX_YQVCoordSys* CoordSysByGuid(const std::string& braced) override {
            return field ? field->CoordSysByGuid(braced) : nullptr;
        }
        std::string AddCoordSys(const std::string& name, const std::string& type, const std::string& definition,
                                const std::string& braced) override {
            return field ? field->AddCoordSys(name, type, definition, braced) : braced;
        }
        int32_t AddReferencePoint(const std::string& name, double x, double y, double z) override {
            return field ? field->AddReferencePoint(name, x, y, z) : 0;
        }
        void Message(const std::string& text) override {
            if (place->ShowError) place->ShowError(text);
        }
    } shown;
    shown.place = &place;
    if (place.Manager) shown.field = std::make_unique<TFieldKmlServices>(*place.Manager);
    TKmlContext context;
    context.Project = place.Project;
    context.Parameters = place.Parameters;
    context.ProjectFolder = place.ProjectFolder;
    context.BaseStyle = BaseStyle();
    context.Services = &shown;
    size_t written = 0;
    WaitCursor busy;
    for (const std::string& f : files) {
        if (LowerExtension(f) == ".yqv" && !LooksLikeXml(f)) {
            if (place.ShowError) place.ShowError(f + " is not a project exchange document");
            continue;
        }
        try {
            TKmlFile kml({f}, context);
            kml.Parse();
            written += kml.Result().PointIDs.size();
        } catch (const std::exception& e) {
            if (place.ShowError) place.ShowError(e.what());
        }
    }
    return written;
}

size_t ImportDrawingFilesIn(const TGisImportPlace& place, const std::vector<std::string>& files, const TQVX_YQVCoordSys& system,
                            bool toggleXY, bool inverse) {
    if (!place.Project || !place.DinLayers) return 0;
    const fs::path folder = FreshFolder();
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{folder};
    size_t read = 0;
    WaitCursor busy;
    for (const std::string& f : files) {
        const std::string conv = (folder / "conv.dxf").string();
        if (!ConvertDwgToDxf(f, conv)) {
            if (place.ShowError) place.ShowError("Dwg file can't convert: " + f);
            continue;
        }
        try {
            TDXFImport reader(conv, 0);
            TDxfMapTarget target;
            target.Layers = place.DinLayers;
            target.Project = place.Project;
            target.BaseStyle = BaseStyle();
            if (place.DinLayers->Map())
                target.LayerAdded = [&place](TQVX_ObjectListNew* layer) { place.DinLayers->Map()->AddLayer(layer, true); };
            reader.Target = &target;
            reader.KeepXY = toggleXY;
            reader.Scale = inverse ? -1 : 1;
            reader.Convert = [&system](double a, double b, double c, double& x, double& y, double& z) {
                system.FromDisplayUnits(a, b, c, true);
                system.ToXYZ(a, b, c, x, y, z);
            };
            reader.ReadFile();
            read += reader.Points + reader.Texts + reader.Lines + reader.Polylines + reader.Polygons;
        } catch (const std::exception& e) {
            if (place.ShowError) place.ShowError(fs::path(f).filename().string() + ": " + e.what());
        }
    }
    return read;
}

size_t ImportDrawingFiles(const TGisImportPlace& place, const std::vector<std::string>& files) {
    bool toggleXY = true, inverse = false;
    TQVX_YQVCoordSys* system = ChooseExportCoordSysOptions(toggleXY, inverse, "Select a coordinate system", "Toggle XY",
                                                           "Inverse", nullptr, place.Owner);
    if (!system) return 0;
    return ImportDrawingFilesIn(place, files, *system, toggleXY, inverse);
}

}  // namespace qvx
