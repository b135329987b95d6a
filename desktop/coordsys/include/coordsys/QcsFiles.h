// User coordinate-system files (".qcs"), the CoordSys element that carries
// one system in files and records, and the import of localization files
// (".lp"). A file is read whole before anything is imported: a damaged file
// imports nothing.
#pragma once

#include "coordsys/CoordinateSystemDB.h"

#include <functional>
#include <string>
#include <string_view>

namespace qvx {

class TQVX_YQVCoordSys;

// The element with the given indentation; name and kind are XML-escaped,
// the definition is written as raw XML (an empty datum when it is not well-formed).
std::string CoordSysToXml(const std::string& guid, const std::string& name, const std::string& kind,
                          const std::string& definition, const std::string& indent);
std::string WriteCoordSysXml(const TQVX_YQVCoordSys& system, const std::string& indent);
std::string WriteCoordSysXmlNamed(const TQVX_YQVCoordSys& system, const std::string& name, const std::string& indent);

struct CoordSysXml {
    std::string Name, Kind, Definition;
};
// From the last top-level CoordSys element of the text; empty when it has none
// or when the text is not well-formed.
CoordSysXml ReadCoordSysXml(std::string_view text);

std::string QcsDocumentHeader();
std::string QcsDocumentFooter();
// Appends the <CoordinateSystems> element one tab in, on a line of its own,
// its systems' elements as `systems` appends them to out between the tags;
// no line end after the end tag.
void AppendCoordinateSystems(std::string& out, const std::function<void()>& systems);
// The definition itself when it is well-formed XML, else empty: a damaged
// definition is left out, never repaired by deleting characters.
std::string SanitizeDefinitionXml(const std::string& definition);

// Writes the subtree of node as a QCS document. expand fills a node's lazy
// children before it is written (the chooser's expansion); the names of
// systems left out because their definitions are not well-formed are returned.
std::vector<std::string> ExportQcsFile(TCrsTreeNode& node, const std::string& fileName,
                                       const std::function<void(TCrsTreeNode&)>& expand);

// What a .qcs or .lp file holds, read whole and checked before anything is
// imported; raises ExceptionQVX naming the file when it is not XML, is
// truncated or holds bad values.
struct QcsImportSystem {
    std::string Name, Kind, Definition;
};
struct QcsImportFolder {
    std::string Name;
    bool HasName = false;
    std::vector<QcsImportFolder> Folders;
    std::vector<QcsImportSystem> Systems;
};
struct QcsDocument {
    int Version = 0;
    QcsImportFolder Top;  // systems and folders of CoordinateSystems, then those of .lp elements
};
// systemName: the name of a localization file's system (its file name without extension).
QcsDocument ReadQcsDocument(std::string_view text, const std::string& fileName, const std::string& systemName);
// One system as a whole QCS document, put in place only when complete;
// raises "Can't write file ..." when it cannot be written.
void WriteSingleSystemQcs(const TQVX_YQVCoordSys& system, const std::string& fileName);
// Name and definition of every system of a QCS text, in any folder, whose
// definition holds the marker (for instance "<Localization").
std::vector<std::pair<std::string, std::string>> SystemsOfQcs(const std::string& text, const std::string& marker);

// Imports a .qcs or .lp file under target (the favourites root or one of its
// folders) of tree: folders into Groups, systems into FavoritesCoordSys.
// Raises ExceptionQVX naming the file when it is not XML, is truncated or
// holds bad values; nothing is imported then.
void ImportQcsFile(TCoordinateSystemDB& db, TCrsTree& tree, TCrsTreeNode& target, const std::string& fileName);

// The LOCAL definition of a localization file's nine values (degrees and a scale factor).
struct LocalizationValues {
    double DN = 0, DE = 0, Angle = 0, Scale = 1, Lat0 = 0, Lon0 = 0, AH = 0, BH = 0, CH = 0;
};
std::string LocalizationDefinition(const std::string& systemName, const LocalizationValues& v);

}  // namespace qvx
