#include "MapExports.h"

#include "ProjectLists.h"
#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/GeoRoutines.h"
#include "project/MapServices.h"
#include "project/ObjectList.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

namespace qvx {

namespace fs = std::filesystem;

namespace {

// Numbers with '.' whatever the locale, 16 significant digits.
std::string Num(double v) {
    if (!std::isfinite(v)) v = 0;
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 16);
    return std::string(buf, r.ptr);
}

std::string Group(int code, const std::string& value) {
    std::string c = std::to_string(code);
    return std::string(c.size() < 3 ? 3 - c.size() : 0, ' ') + c + "\r\n" + value + "\r\n";
}

class DxfWriter : public TQVX_DxfExporter {
public:
    DxfWriter(std::ofstream& tables, std::ofstream& entities) : tables_(tables), entities_(entities) { layers_.insert("0"); }

    void Point(int32_t id, const std::string& name, const std::string& layer, double x, double y, double z) override {
        Layer(layer);
        double lon, lat, h;
        ToGeodetic(x, y, z, lon, lat, h);
        entities_ << Group(0, "POINT") << Group(8, layer) << Group(10, Num(lon)) << Group(20, Num(lat))
                  << Group(30, Num(h));
        entities_ << Group(0, "TEXT") << Group(8, layer) << Group(10, Num(lon)) << Group(20, Num(lat))
                  << Group(30, Num(h)) << Group(40, "0.00001") << Group(1, name.empty() ? std::to_string(id) : name);
    }
    void Vertex(double x, double y, double z) override {
        double lon, lat, h;
        ToGeodetic(x, y, z, lon, lat, h);
        entities_ << Group(0, "VERTEX") << Group(8, current_) << Group(10, Num(lon)) << Group(20, Num(lat))
                  << Group(30, Num(h)) << Group(70, "32");
    }
    void WriteText(const std::string& dxfText) override {
        // A polyline head names the layer its vertices belong to.
        const size_t at = dxfText.find("POLYLINE\r\n  8\r\n");
        if (at != std::string::npos) {
            const size_t from = at + 15;
            current_ = dxfText.substr(from, dxfText.find("\r\n", from) - from);
            Layer(current_);
        }
        entities_ << dxfText;
    }
    void ExportList(const std::vector<TQVX_Feature*>& objects) override {
        for (TQVX_Feature* f : objects) f->ExportToDXF(*this);
    }
    void Layer(const std::string& name) {
        if (layers_.insert(name).second) tables_ << DxfLayerEntry(name);
    }

private:
    // WGS 84 latitude and longitude in degrees.
    static void ToGeodetic(double x, double y, double z, double& lon, double& lat, double& h) {
        XYZToBLH(x, y, z, nullptr, lat, lon, h);
    }
    std::ofstream& tables_;
    std::ofstream& entities_;
    std::set<std::string> layers_;
    std::string current_ = "0";
};

void Check(const std::ofstream& f, const std::string& path) {
    if (!f) throw ExceptionQVX("Can't write " + path);
}

}  // namespace

std::string DxfHeader(const TBounds& e) {
    const bool ok = e.Valid && std::isfinite(e.MinLon) && std::isfinite(e.MaxLat);
    return Group(0, "SECTION") + Group(2, "HEADER") + Group(9, "$ACADVER") + Group(1, "AC1009") + Group(9, "$EXTMIN") +
           Group(10, Num(ok ? e.MinLon : 0)) + Group(20, Num(ok ? e.MinLat : 0)) + Group(9, "$EXTMAX") +
           Group(10, Num(ok ? e.MaxLon : 0)) + Group(20, Num(ok ? e.MaxLat : 0)) + Group(0, "ENDSEC") +
           Group(0, "SECTION") + Group(2, "TABLES") + Group(0, "TABLE") + Group(2, "LAYER") + Group(70, "0") +
           DxfLayerEntry("0");
}

std::string DxfLayerEntry(const std::string& layer) {
    return Group(0, "LAYER") + Group(2, layer) + Group(70, "0") + Group(62, "7") + Group(6, "CONTINUOUS");
}

std::string DxfBeginEntities() { return Group(0, "ENDTAB") + Group(0, "ENDSEC") + Group(0, "SECTION") + Group(2, "ENTITIES"); }

std::string DxfEndOfFile() { return Group(0, "ENDSEC") + Group(0, "EOF"); }

void ExportMapToDXF(const TQVX_ProjectLists& lists, TBounds extent, const std::string& fileName) {
    if (!extent.Valid) extent = lists.VisibleBounds();
    const std::string folder = CreateTempDir();
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() { DeleteDirTree(path, true); }
    } guard{folder};
    const std::string temp = folder + "temp.dxf";
    {
        std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
        std::ofstream entities(temp, std::ios::binary | std::ios::trunc);
        Check(out, fileName);
        Check(entities, temp);
        out << DxfHeader(extent);
        DxfWriter writer(out, entities);
        for (int k = 0; k < TQVX_ProjectLists::kLists; ++k) {
            TQVX_ObjectList* l = lists.List(k);
            if (!l || !l->Count() || !l->Style->Visible) continue;
            writer.Layer(l->GetName());
            l->ExportAllToDXF(writer);
        }
        out << DxfBeginEntities();
        entities << DxfEndOfFile();
        entities.close();
        Check(entities, temp);
        std::ifstream in(temp, std::ios::binary);
        out << in.rdbuf();
        out.close();
        Check(out, fileName);
    }
}

}  // namespace qvx

namespace qvx {

void ExportMapToFolder(const TQVX_ProjectLists& lists, const std::string& folder, const std::string& format,
                       const std::string& projectName) {
    for (int k = 0; k < TQVX_ProjectLists::kLists; ++k) {
        TQVX_ObjectList* l = lists.List(k);
        // Lists without a table of their own (the record sets) have no export files.
        if (!l || !l->Count() || !l->Style->Visible || l->KindTable.empty()) continue;
        if (format == "shp")
            l->ExportShape(folder, projectName);
        else
            l->ExportMITAB(folder, format);
    }
}

}  // namespace qvx
