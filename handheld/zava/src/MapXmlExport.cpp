#include "MapXmlExport.h"

#include "MapTextExport.h"

#include "base/FullMapInfo.h"
#include "records/Layer.h"
#include "records/Shape.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>
#include <utils/ValueConversion.h>
#include <xml/DomWriter.h>

#include <pugixml.hpp>

#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

namespace zava {

using namespace q7kdatabase;

namespace {

std::string Utf8(const std::u16string& s) { return Util::Utf16ToUtf8(s); }
std::string Braced(const boost::uuids::uuid& id) { return "{" + IdText(id) + "}"; }

void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}

DBRes Save(pugi::xml_document& doc, const std::u16string& path) {
    auto decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    return xml::SaveDom(doc, Util::Utf16ToUtf8(path), {"    ", false, true}) ? dbres::Ok : dbres::Failure;
}

// NULL or a blob shorter than 16 bytes reads as the null id.
boost::uuids::uuid IdOf(const sqlbridge::Statement& st, int column) {
    boost::uuids::uuid id{};
    if (st.Type(column) == SQLITE_BLOB && st.Bytes(column) >= 16) std::memcpy(id.data, st.BlobData(column), 16);
    return id;
}

DBRes WriteClassifierXml(FieldMapDB& map, const std::u16string& folder, pugi::xml_node classifier) {
    classifier.append_attribute("version") = "1.0";
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Document");
    root.append_attribute("id") = "QCL";
    map.DropTable("Classifier");
    if (DBRes r = map.RunScript("CREATE TABLE [Classifier]([ID] BLOB(16) NOT NULL PRIMARY KEY,[Number] INT NOT "
                                "NULL, [Code] VARCHAR NOT NULL, [Description] VARCHAR NULL,[Category] VARCHAR NULL)");
        r != dbres::Ok)
        return r;
    sqlbridge::Statement insert(map.GetDB(), "INSERT INTO Classifier VALUES(?1,?2,?3,?4,?5)");
    sqlbridge::Statement query(map.GetDB(),
                               "SELECT DISTINCT CodeCategory,CodeID,CodeName,CodeDescription FROM GeometryObjects "
                               "ORDER BY CodeCategory,CodeID,CodeName,CodeDescription");
    if (!insert || !query) return dbres::Failure;
    pugi::xml_node category;
    std::string current;
    bool first = true;
    while (query.Row()) {
        const std::string cat = query.Text(0);
        const int number = query.Int(1);
        const std::string code = query.Text(2), description = query.Text(3);
        const boost::uuids::uuid id = Util::RandomUuid();
        if (first || cat != current) {
            current = cat;
            if (cat.empty()) {
                category = pugi::xml_node();
            } else {
                category = classifier.append_child("Folder");
                category.append_attribute("type") = "Category";
                AddText(category, "Name", cat);
            }
            first = false;
        }
        pugi::xml_node parent = category ? category : classifier;
        pugi::xml_node mark = parent.append_child("Placemark");
        mark.append_attribute("type") = "Code";
        mark.append_attribute("guid") = Braced(id).c_str();
        AddText(mark, "Number", std::to_string(number));
        AddText(mark, "Code", code);
        AddText(mark, "Description", description);
        insert.Reset();
        if (insert.Bind({std::span<const uint8_t>(id.data, 16), number, code, description, cat}) == SQLITE_OK) insert.Step();
    }
    root.append_copy(classifier);
    return Save(doc, JoinLocalPath(folder, u"Classifier.xml"));
}

DBRes AddCodedPoints(FieldMapDB& map, pugi::xml_node parent) {
    // The Classifier rows hold '' where the objects hold NULL: compare both
    // sides with NULL read as '' (and as 0 for the number), so that points
    // without a code keep their entry. A NULL and an empty text give two
    // equal entries: each point takes the first, so it is written once.
    sqlbridge::Statement join(map.GetDB(),
                              "SELECT g.ID, (SELECT c.ID FROM Classifier AS c WHERE "
                              "IFNULL(g.CodeID,0)=c.Number AND IFNULL(g.CodeName,'')=c.Code AND "
                              "IFNULL(g.CodeDescription,'')=IFNULL(c.Description,'') AND "
                              "IFNULL(g.CodeCategory,'')=IFNULL(c.Category,'') ORDER BY c.rowid LIMIT 1), "
                              "g.CodeComment, EXISTS(SELECT 1 FROM GeomObjectInfo AS i WHERE "
                              "i.ObjID=g.ID) FROM GeometryObjects AS g WHERE g.OType = 1");
    if (!join) return dbres::Failure;
    while (join.Row()) {
        if (join.Type(1) != SQLITE_BLOB) continue;
        const boost::uuids::uuid pointId = IdOf(join, 0);
        pugi::xml_node mark = parent.append_child("Placemark");
        mark.append_attribute("type") = "Point";
        mark.append_attribute("guid") = Braced(pointId).c_str();
        mark.append_child("Code").append_attribute("guid") = Braced(IdOf(join, 1)).c_str();
        std::vector<ObjectTextData> texts;
        if (join.Int(3) != 0) map.GetObjectTextData(&texts, pointId);
        if (!texts.empty()) {
            pugi::xml_node attributes = mark.append_child("Attributes");
            for (const auto& datum : texts) {
                pugi::xml_node a = attributes.append_child("Attribute");
                AddText(a, "name", Utf8(datum.Name));
                AddText(a, "Value", Utf8(datum.Value));
            }
        }
        if (const std::string comment = join.Text(2); !comment.empty()) AddText(mark, "Comment", comment);
    }
    return dbres::Ok;
}

const char* MemberType(int type) {
    switch (type) {
        case 1:
            return "Point";
        case 5:
            return "Parcel-Polyline";
        case 15:
            return "Polyline";
        case 22:
            return "Curve";
        default:
            return "";
    }
}

DBRes AddCompositeFolders(FieldMapDB& map, const boost::uuids::uuid& layer, pugi::xml_node parent) {
    std::vector<MapObjectBase> list;
    for (int type : {23, 27, 29}) map.GetObjectsList(type, list, nullptr, &layer, 1, DBListSortOrder());
    if (list.empty()) return dbres::NotFound;
    for (const auto& entry : list) {
        Shape shape;
        if (map.GetShape(shape, entry.GetID(), false, true, false, false) != dbres::Ok) continue;
        pugi::xml_node folder = parent.append_child("Folder");
        const int type = int(entry.GetObjectType());
        if (type == 23) {
            folder.append_attribute("ShowLines") = shape.GetShowTrajWithoutLines() ? "0" : "1";
            folder.append_attribute("type") = "CompositeTrajectory";
        } else if (type == 27) {
            folder.append_attribute("Closed") = shape.GetClosed() ? "1" : "0";
            folder.append_attribute("type") = "CompositePolyline";
        } else {
            folder.append_attribute("type") = "CompositePointSet";
        }
        folder.append_attribute("guid") = Braced(shape.GetID()).c_str();
        if (!shape.GetNameString().empty()) AddText(folder, "name", Utf8(shape.GetNameString()));
        for (const auto& member : shape.GetObjectsList()) {
            pugi::xml_node mark = folder.append_child("Placemark");
            mark.append_attribute("type") = MemberType(member.OType);
            mark.append_attribute("guid") = Braced(member.ObjID).c_str();
        }
    }
    return dbres::Ok;
}

DBRes AddLayerFolders(FieldMapDB& map, pugi::xml_node parent) {
    QueryObject cursor;
    Layer layer;
    DBRes r = map.GetFirstLayer(cursor, layer, true);
    for (; r == dbres::Ok; r = map.GetNextLayer(cursor, layer)) {
        if (layer.GetID().is_nil()) continue;
        pugi::xml_node folder = parent.append_child("Folder");
        folder.append_attribute("type") = "Layer";
        folder.append_attribute("guid") = Braced(layer.GetID()).c_str();
        AddText(folder, "name", Utf8(layer.GetNameString()));
        AddText(folder, "Number", std::to_string(layer.GetNumber()));
        AddCompositeFolders(map, layer.GetID(), folder);
    }
    return r == dbres::NotFound ? dbres::Ok : r;
}

DBRes BuildReceiverFolder(FieldMapDB& map, pugi::xml_node folder) {
    folder.set_name("Folder");
    folder.append_attribute("type") = "Receiver";
    auto usable = [](DBRes r, const std::string& v) { return r == dbres::Ok && !v.empty() && v != "Unknown"; };
    std::string value;
    if (usable(map.GetSystemID(value), value)) folder.append_attribute("id") = value.c_str();
    if (usable(map.GetReceiverName(value), value)) AddText(folder, "name", value);
    if (usable(map.GetOrganization(value), value)) AddText(folder, "Organization", value);
    if (usable(map.GetDivision(value), value)) AddText(folder, "Division", value);
    if (usable(map.GetOperator(value), value)) AddText(folder, "Operator", value);
    pugi::xml_node mapFolder = folder.append_child("Folder");
    mapFolder.append_attribute("type") = "Map";
    AddText(mapFolder, "name", Utf8(map.GetName()));
    const DBRes points = AddCodedPoints(map, mapFolder);
    const DBRes layers = AddLayerFolders(map, mapFolder);
    return points != dbres::Ok ? points : layers;
}

}  // namespace

DBRes WriteMapDataXml(FieldMapDB& map, const std::u16string& folder) {
    if (!map.Connected()) return dbres::NotOpen;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Document");
    root.append_attribute("id") = "YQV";
    root.append_attribute("version") = "1.1";
    pugi::xml_document scratchDoc;
    pugi::xml_node scratch = scratchDoc.append_child("Classifier");
    if (DBRes r = WriteClassifierXml(map, folder, scratch); r != dbres::Ok) return r;
    pugi::xml_node receiver = scratchDoc.append_child("Folder");
    if (DBRes r = BuildReceiverFolder(map, receiver); r != dbres::Ok) return r;
    root.append_copy(receiver);
    return Save(doc, JoinLocalPath(folder, u"MapData.xml"));
}

}  // namespace zava
