// KML of the whole project for a globe viewer: "Project.kml" in the project
// folder opened at once with the program for .kml files, or a chosen file.
// The project layers 0 to 6 each become a folder of placemarks, then the
// tracks of receivers positioned alone (their epochs), then the
// dynamic layers and the field objects write theirs; the styles are those
// of the style list ("p", "l", "g" with the StyleID) and of the layers.
// Icons are PNG files beside the document. A file is written whole or not at
// all.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQMV_DinLayers;
class TQMV_ID;
class TQMV_IDList;
class TQVX_ObjectList;
class TXNV_LayerProps;

// What a project KML holds.
struct TKmlProject {
    // The project layers by kind (0 sites, 1 stops, 2 reference points, 4
    // net, 5 solutions, 6 vectors; 3 and missing ones null).
    std::vector<TQVX_ObjectList*> Layers;
    // Receivers positioned alone every epoch: a folder of their tracks'
    // epochs after the layers, as the GIS exports write them.
    std::shared_ptr<const TQVX_ObjectList> ReceiverTracks;
    TQMV_DinLayers* DinLayers = nullptr;
    TQMV_ID* FieldObjects = nullptr;
    // The processing manager's style list.
    std::vector<const TXNV_LayerProps*> Styles;
    // The project folder, with a trailing '/'.
    std::string ProjectFolder;
};

class TQVX_GoogleKML {
public:
    // Opens a document with the program associated with its kind; the main
    // window installs the desktop's handler of KML files, tests a recorder.
    // False when there is none or it cannot be started.
    using Opener = std::function<bool(const std::string& path)>;
    static void SetOpener(Opener opener);
    // The written file through the opener; false without one.
    static bool Open(const std::string& path);

    // Writes Project.kml and opens it; raises when the opener fails.
    static std::string CreateAndShow(const TKmlProject& project);
    // ProjectFolder + "Project.kml": styles, layers, dynamic layers, field objects.
    static std::string WriteProjectKml(const TKmlProject& project);
    // A chosen file: with a selection only those dynamic objects (the layer
    // tree's command), else everything; the styles after the objects.
    static void ExportToFile(const TKmlProject& project, const std::string& path, const TQMV_IDList* selection);
    // One project layer of that kind as a folder, its own styles after it.
    static void ExportLayer(std::vector<std::string>& lines, const TQVX_ObjectList& layer, int kind,
                            const std::string& iconFolder);
};

}  // namespace qvx
