/*
 * Collects a project's map as KML text lines and writes them to Project.kml, to a chosen .kml or
 * into a .kmz package. Both exports fill one vector of lines between the KML header and footer
 * with styles, layers and the optional dynamic and field objects, then add styles that are still
 * missing. Icons are saved in ProjectFolder while the layers are walked, and the text names them
 * by file name alone. The folder must therefore be settled before the first layer is exported, and
 * must end with a separator because names are appended to it directly. Showing the result goes
 * through a replaceable opener.
 */
#include "gisformats/GoogleKML.h"
#include "utils/DurableReplace.h"

#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/GeoRoutines.h"
#include "kml/Writer.h"
#include "maps/DinLayers.h"
#include "maps/Exports.h"
#include "project/Feature.h"
#include "project/Line.h"
#include "project/ObjectList.h"

#include <platform/Process.h>
#include <zip.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <QImage>

#include <algorithm>

namespace qvx {

namespace {

// The opener lives in a function-local static, created on first use and returned by reference, so
// that SetOpener can replace it for all later calls. The default counts a started xdg-open as
// success and does not look at what the viewer does afterwards.
TQVX_GoogleKML::Opener& OpenerHook() {
    static TQVX_GoogleKML::Opener opener = [](const std::string& path) {
        return platform::StartProcess("xdg-open", {path}, platform::SW_SHOWNORMAL).has_value();
    };
    return opener;
}

// The picture fitted into 32 x 32 pixels, saved as name in the folder; its
// path and width, or an empty path without a picture.
std::pair<std::string, int> SaveIcon(const QImage& picture, const std::string& folder, const std::string& name) {
    if (picture.isNull() || folder.empty()) return {std::string(), 16};
    // Pictures are only ever shrunk: 64 x 16 becomes 32 x 8 with width 32, while 16 x 16 is saved
    // as it is. The width returned is that of the saved picture, not of the original.
    const QImage fitted = picture.width() > 32 || picture.height() > 32
                              ? picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : picture;
    const std::string path = folder + name;
    if (!fitted.save(QString::fromStdString(path), "PNG")) throw ExceptionQVX("Can't write " + path);
    // Named relative to the document beside it.
    return {name, fitted.width()};
}

// File names from layer names stay inside the folder.
std::string SafeFileName(const std::string& name) {
    std::string out;
    // The cast to unsigned char keeps UTF-8 bytes from 0x80 up from looking like control
    // characters where char is signed. "A/B:1" becomes "A_B_1".
    for (char c : name) out += (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

// Swaps the order of the results: XYZToBLH gives latitude first, while the KML placemark calls
// below take longitude first.
void Geodetic(const Vec3& xyz, double& lon, double& lat, double& h) { XYZToBLH(xyz[0], xyz[1], xyz[2], nullptr, lat, lon, h); }

void WriteStyles(std::vector<std::string>& lines, const TKmlProject& project) {
    for (const TXNV_LayerProps* st : project.Styles)
        for (std::string& f : KmlStyleFragments(*st, project.ProjectFolder)) lines.push_back(std::move(f));
}

// The index in Layers is the layer's kind and goes into style ids and icon file names, so an
// absent layer is a null slot and the others keep their places. Receiver tracks go out as kind 3.
void WriteLayers(std::vector<std::string>& lines, const TKmlProject& project) {
    for (int k = 0; k <= 6 && k < static_cast<int>(project.Layers.size()); ++k)
        if (project.Layers[static_cast<size_t>(k)])
            TQVX_GoogleKML::ExportLayer(lines, *project.Layers[static_cast<size_t>(k)], k, project.ProjectFolder);
    if (project.ReceiverTracks) TQVX_GoogleKML::ExportLayer(lines, *project.ReceiverTracks, 3, project.ProjectFolder);
}

void Save(const std::string& path, const std::vector<std::string>& lines) { WriteTextLines(path, lines); }

// A KMZ: doc.kml first, then the icons of the folder, in one zip written
// under a temporary name and put in place by the durable replacement (which
// replaces only a regular file).
void WriteKmz(const std::string& path, const std::string& folder) {
    std::optional<durable::Replacement> part;
    try {
        // Built inside the try so that a system_error becomes the ExceptionQVX used everywhere
        // else here; the optional lets the object outlive that block until Commit.
        part.emplace(path, false);
    } catch (const std::system_error& e) {
        throw ExceptionQVX(std::string("Can't write ") + e.what());
    }
    const std::string temp = part->Path().string();
    int error = 0;
    // ZIP_TRUNCATE drops whatever the temporary file already holds, so the archive starts empty.
    zip_t* z = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw ExceptionQVX("Can't create " + path);
    std::vector<std::string> names{"doc.kml"};
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename() != "doc.kml") names.push_back(e.path().filename().string());
    for (const std::string& name : names) {
        // The source takes the whole file, but libzip reads it only in zip_close, so the folder
        // must stay in place until then.
        zip_source_t* src = zip_source_file(z, (folder + name).c_str(), 0, -1);
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // The archive owns a source once zip_file_add succeeds. After a failed add it still
            // belongs to the caller and has to be freed here.
            if (src) zip_source_free(src);
            zip_discard(z);
            throw ExceptionQVX("Can't write " + path);
        }
    }
    if (zip_close(z) != 0) {
        // A failed zip_close leaves the archive open, so it must still be discarded to release it.
        zip_discard(z);
        throw ExceptionQVX("Can't write " + path);
    }
    std::error_code ec;
    // Commit comes only after zip_close has written the whole archive; earlier it would put an
    // incomplete file at the target path.
    if (!part->Commit(ec)) throw ExceptionQVX("Can't write " + path + ": " + ec.message());
}

}  // namespace

void TQVX_GoogleKML::SetOpener(Opener opener) { OpenerHook() = std::move(opener); }

// The first item decides how the layer is read, as lines or as points; items of another type fail
// the cast and are skipped. Style ids begin with the kind: the second distinct picture of kind 1
// is "1T1" in Kind1T1.png, kind 3 points use "3" and track vertices "3K". The flags record which
// styles were used, so only those are defined after the folder.
void TQVX_GoogleKML::ExportLayer(std::vector<std::string>& lines, const TQVX_ObjectList& layer, int kind,
                                 const std::string& iconFolder) {
    if (layer.Count() == 0 || !layer.Style || !layer.Style->Visible) return;
    const std::string k = std::to_string(kind);
    lines.push_back(kml::KmlFolderStart(layer.GetName()));
    bool lineStyle = false, iconStyle = false, vertexStyle = false;
    // The distinct pictures of the points of kinds 0 to 2 (their types').
    std::vector<QImage> pictures;
    TQVX_Feature* first = layer.Items(0);
    if (first && first->IsLine()) {
        for (int i = 0; i < layer.Count(); ++i) {
            const auto* l = dynamic_cast<const TQVX_Line*>(layer.Items(i));
            if (!l || !l->GetBounds().Valid) continue;
            if (l->Points.size() != 2) {
                // Tracks of many vertices as points; a single vertex likewise,
                // having no second point for a segment.
                vertexStyle = true;
                for (size_t v = 0; v < l->Points.size(); ++v) {
                    if (!l->VertexHasPosition(v)) continue;
                    double lon, lat, h;
                    Geodetic(l->PointXYZ(v), lon, lat, h);
                    lines.push_back(kml::KmlPointPlacemark("", k + "K", "", lon, lat, h, ""));
                }
            } else {
                lineStyle = true;
                double lon1, lat1, h1, lon2, lat2, h2;
                Geodetic(l->PointXYZ(0), lon1, lat1, h1);
                Geodetic(l->PointXYZ(1), lon2, lat2, h2);
                lines.push_back(kml::KmlSegmentPlacemark(l->GetName(), k, lon1, lat1, h1, lon2, lat2, h2));
            }
        }
    } else {
        for (int i = 0; i < layer.Count(); ++i) {
            const auto* p = dynamic_cast<const TQVX_Point*>(layer.Items(i));
            if (!p || !HasPosition(p->GetX(), p->GetY(), p->GetZ())) continue;
            double lon, lat, h;
            Geodetic({p->GetX(), p->GetY(), p->GetZ()}, lon, lat, h);
            // The point's picture is its type's: one icon style a distinct picture.
            std::string style = k;
            if (kind <= 2) {
                const QImage picture = p->GetImage();
                // QImage compares by content, so equal pictures held by different objects share
                // one style. The index in the vector is the number in the style id, hence new
                // pictures are only appended.
                auto it = std::find(pictures.begin(), pictures.end(), picture);
                if (it == pictures.end()) it = pictures.insert(pictures.end(), picture);
                style = k + "T" + std::to_string(it - pictures.begin());
            } else {
                iconStyle = true;
            }
            lines.push_back(kml::KmlPointPlacemark(p->GetName(), style, "", lon, lat, h, ""));
        }
    }
    lines.push_back(kml::KmlFolderEnd());
    // The layer's styles after its folder.
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::string id = k + "T" + std::to_string(i);
        // Distinct file names by layer kind, so that no set overwrites another.
        const auto [path, width] = SaveIcon(pictures[i], iconFolder, "Kind" + id + ".png");
        lines.push_back(kml::KmlIconStyle(id, path, width));
    }
    if (lineStyle) lines.push_back(kml::KmlLineStyle(k, layer.Style->LineColor, 0xFFFFFF, layer.Style->LineWidth));
    if (iconStyle || vertexStyle) {
        const auto [path, width] = SaveIcon(layer.Style->Symbol, iconFolder, "Layer" + SafeFileName(layer.GetName()) + ".png");
        if (iconStyle) lines.push_back(kml::KmlIconStyle(k, path, width));
        if (vertexStyle) lines.push_back(kml::KmlIconStyle(k + "K", path, width));
    }
}

std::string TQVX_GoogleKML::WriteProjectKml(const TKmlProject& project) {
    // Without a project folder there is no place for it (never the working folder).
    if (project.ProjectFolder.empty()) throw ExceptionQVX("No project folder for Project.kml");
    const std::string path = project.ProjectFolder + "Project.kml";
    std::vector<std::string> lines{kml::GetKmlHeader()};
    WriteStyles(lines, project);
    const size_t stylesEnd = lines.size();
    WriteLayers(lines, project);
    if (project.DinLayers) project.DinLayers->ExportKML(lines, nullptr);
    if (project.FieldObjects) project.FieldObjects->ExportKML(lines);
    lines.push_back(kml::GetKmlFooter());
    // Objects without a style of their own name style 0: it joins the styles.
    AppendMissingKmlStyles(lines, stylesEnd);
    Save(path, lines);
    return path;
}

// An empty opener gives false here; calling an empty std::function would throw instead.
bool TQVX_GoogleKML::Open(const std::string& path) { return OpenerHook() && OpenerHook()(path); }

std::string TQVX_GoogleKML::CreateAndShow(const TKmlProject& project) {
    const std::string path = WriteProjectKml(project);
    if (!Open(path)) throw ExceptionQVX("Can't open " + path);
    return path;
}

// With a selection only the dynamic layers are exported, narrowed to it; without one every part of
// the project goes out. The project is copied because its folder is redirected to where the icons
// must go.
void TQVX_GoogleKML::ExportToFile(const TKmlProject& given, const std::string& path, const TQMV_IDList* selection) {
    // The icons go beside the document (into the package of a .kmz), so
    // that their relative names resolve wherever the files are moved.
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The extension is compared in lower case, so "Map.KMZ" is a package too, while the path
    // itself keeps its case. A path of just ".kmz" has no stem and is written as plain KML.
    const bool kmz = lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".kmz") == 0;
    TKmlProject project = given;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::string package;
    if (kmz) {
        package = CreateTempDir();
        project.ProjectFolder = package;
    } else {
        project.ProjectFolder = parent.empty() ? std::string() : parent.string() + "/";
    }
    // Removes the temporary package when the function ends, also by an exception. The error_code
    // overload keeps the destructor from throwing, and an empty folder name, as for plain KML,
    // removes nothing.
    struct RemovePackage {
        std::string folder;
        ~RemovePackage() {
            std::error_code ec;
            if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        }
    } removePackage{package};
    std::vector<std::string> lines{kml::GetKmlHeader()};
    if (selection) {
        if (project.DinLayers) project.DinLayers->ExportKML(lines, selection);
    } else {
        WriteLayers(lines, project);
        if (project.DinLayers) project.DinLayers->ExportKML(lines, nullptr);
        if (project.FieldObjects) project.FieldObjects->ExportKML(lines);
    }
    WriteStyles(lines, project);
    lines.push_back(kml::GetKmlFooter());
    AppendMissingKmlStyles(lines);
    if (!kmz) {
        Save(path, lines);
        return;
    }
    Save(package + "doc.kml", lines);
    WriteKmz(path, package);
}

}  // namespace qvx
