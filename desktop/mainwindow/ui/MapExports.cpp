#include "MapExports.h"

#include "ProjectLists.h"
#include "core/Exceptions.h"
#include "maps/DinLayers.h"
#include "maps/DxfExport.h"
#include "maps/Exports.h"
#include "project/MapServices.h"
#include "processing/ProcessManager.h"
#include "project/ObjectList.h"
#include "project/ObservationRecordset.h"

namespace qvx {

namespace {

// The project's own objects write through the map objects' DXF routines.
class FeatureDxf : public TQVX_DxfExporter {
public:
    explicit FeatureDxf(RDXFParams& p) : p_(p) {}
    void Point(int32_t, const std::string& name, const std::string& layer, double x, double y, double z) override {
        ExportDXFPoint(p_, name, nullptr, layer, x, y, z);
    }
    void Polyline(int32_t id, const std::string& name, const std::string& layer, const std::vector<Vec3>& vertices,
                  bool open) override {
        ExportDXFPolyline(p_, vertices, open, layer, name, id);
    }
    void ExportList(const std::vector<TQVX_Feature*>& objects) override {
        for (TQVX_Feature* f : objects) f->ExportToDXF(*this);
    }

private:
    RDXFParams& p_;
};

// The project's own points write through the text file's line writer.
class FeatureText : public TQVX_GisTextExporter {
public:
    explicit FeatureText(RTXTFile& f) : f_(f) {}
    void Point(int32_t id, const std::string& name, double x, double y, double z) override {
        ++f_.Counter;
        TExportShape shape;
        shape.ID = id;
        f_.ExportTextLine(name, shape, x, y, z);
    }

private:
    RTXTFile& f_;
};

}  // namespace

void ExportMapToText(const TQVX_ProjectLists& lists, TQMV_DinLayers* dinLayers, RTXTFile& file) {
    FeatureText writer(file);
    for (int k = 0; k < TQVX_ProjectLists::kLists; ++k) {
        TQVX_ObjectList* l = lists.List(k);
        if (!l || !l->Count() || !l->Style->Visible) continue;
        l->ExportGISText(writer, nullptr);
    }
    if (dinLayers) dinLayers->ExportText(file);
}

void ExportMapToDXF(const TQVX_ProjectLists& lists, TQMV_DinLayers* dinLayers, RDXFParams& p, const std::string& fileName) {
    WriteDXFDocument(fileName, p, [&](RDXFParams& params) {
        FeatureDxf writer(params);
        for (int k = 0; k < TQVX_ProjectLists::kLists; ++k) {
            TQVX_ObjectList* l = lists.List(k);
            if (!l || !l->Count() || !l->Style->Visible) continue;
            l->ExportAllToDXF(writer);
        }
        if (dinLayers) dinLayers->ExportDXF(params);
    });
}

}  // namespace qvx

namespace qvx {

void ExportMapToFolder(const TQVX_ProjectLists& lists, const std::string& folder, const std::string& format,
                       const std::string& projectName, const TQVX_DisplayCoordSys* system, bool toggleXY, bool inverse) {
    for (int k = 0; k < TQVX_ProjectLists::kLists; ++k) {
        TQVX_ObjectList* l = lists.List(k);
        // Lists without a table of their own (the record sets) have no export files.
        if (!l || !l->Count() || !l->Style->Visible || l->KindTable.empty()) continue;
        if (format == "shp")
            l->ExportShape(folder, projectName, system, toggleXY, inverse);
        else
            l->ExportMITAB(folder, format, system);
    }
    // Receivers positioned alone: their tracks beside the baselines' ones.
    if (TXNV_Database* db = lists.Manager().ProjectDatabase()) {
        const std::unique_ptr<TQVX_ObjectList> tracks = SingleReceiverTracks(*db, lists.Manager().ParamDatabase());
        if (!tracks->Count()) return;
        if (format == "shp")
            tracks->ExportShape(folder, projectName, system, toggleXY, inverse);
        else
            tracks->ExportMITAB(folder, format, system);
    }
}

}  // namespace qvx
