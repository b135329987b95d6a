/*
 * Turns coordinate systems into QCS XML and reads such XML back into the tree and the parameter
 * database. Export walks a node recursively, appending to one string that is written to disk at
 * the end, and returns the captions of the systems it had to leave out. Import goes the other way
 * in two stages: the text is first parsed and checked as a QcsDocument, then applied as nodes and
 * rows inside one transaction. The recursive readers share one XmlScanner, and each consumes its
 * element up to the end tag, so the caller goes on with the next sibling.
 */
#include "coordsys/QcsFiles.h"
#include "utils/Text.h"

#include "coordsys/AngleInput.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/TransformListReaders.h"
#include "coordsys/XmlScanner.h"
#include "coordsys/YQVCoordSys.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Wgs84Texts.h"
#include "gnss/models/Geodesy.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "utils/DurableReplace.h"
#include "utils/XmlWriter.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>

namespace qvx {

namespace {

constexpr const char* kCrLf = "\r\n";
// Tabs and CR LF, an element a line.
const xml::Layout kQcsLayout{"\t", "\r\n", false, xml::EmptyElement::Pair};

// A leading XML declaration cannot stand inside a datum element.
std::string WithoutDeclaration(const std::string& definition) {
    // Control characters and the space count as blank. The cast to unsigned keeps UTF-8 bytes
    // above 127 from comparing as negative and being skipped.
    size_t b = 0;
    while (b < definition.size() && static_cast<unsigned char>(definition[b]) <= ' ') ++b;
    // For an empty or blank text b equals the size here; compare accepts that position and finds
    // no match.
    if (definition.compare(b, 5, "<?xml") == 0) {
        const size_t e = definition.find("?>", b);
        if (e != std::string::npos) {
            b = e + 2;
            while (b < definition.size() && static_cast<unsigned char>(definition[b]) <= ' ') ++b;
            return definition.substr(b);
        }
    }
    // A text with no declaration, or with one that is never closed, comes back unchanged, leading
    // blanks included.
    return definition;
}

std::string NewGuidText() { return GuidToText(NewGUID()); }

// The icon of a tree node doubles as its kind. Any other icon, such as the folder's 7, gives
// nullptr, and WriteSystem then passes the node over.
const char* KindOfIcon(int icon) {
    switch (icon) {
        case 0:
            return "ECEF";
        case 1:
            return "GEODETIC";
        case 2:
            return "GRID";
        case 3:
            return "LOCAL";
        default:
            return nullptr;
    }
}

// Reverse of KindOfIcon. ECEF needs no test because it shares 0 with unknown and empty kinds. The
// match is exact in case, which works because ReadSystem upper-cases the kind first: "Grid" in a
// file becomes "GRID" and gives 2.
int IconOfImportedKind(const std::string& kind) {
    if (kind == "GEODETIC") return 1;
    if (kind == "GRID") return 2;
    if (kind == "LOCAL") return 3;
    return 0;
}

// --- writing ---

void WriteNode(std::string& out, TCrsTreeNode& node, int depth, const std::function<void(TCrsTreeNode&)>& expand,
               std::vector<std::string>& leftOut);

// The definition is tested here, before CoordSysToXml does the same cleaning, so that a malformed
// one is reported by its caption instead of being written as an empty datum.
void WriteSystem(std::string& out, const TCrsTreeNode& node, int depth, std::vector<std::string>& leftOut) {
    const char* kind = KindOfIcon(node.Icon);
    if (!kind) return;
    const std::string definition = WithoutDeclaration(node.Text());
    if (SanitizeDefinitionXml(definition).empty()) {
        leftOut.push_back(node.Caption);
        return;
    }
    // A tree node brings no GUID of its own, so every export gives the system a fresh one.
    // CoordSysToXml ends without a line break, hence the one added after it.
    out += CoordSysToXml(NewGuidText(), node.Caption, kind, definition, std::string(static_cast<size_t>(depth), '\t'));
    out += kCrLf;
}

void WriteNode(std::string& out, TCrsTreeNode& node, int depth, const std::function<void(TCrsTreeNode&)>& expand,
               std::vector<std::string>& leftOut) {
    // The callback may fill in children on demand, so it has to run before HasChildren is asked.
    if (expand) expand(node);
    // A node without children is written as a system itself. An empty folder also ends up here,
    // but its icon has no kind, so inside its Folder element only the name appears.
    if (!node.HasChildren()) {
        WriteSystem(out, node, depth, leftOut);
        return;
    }
    const std::string indent(static_cast<size_t>(depth), '\t');
    for (auto& child : node.Children) {
        if (child->Icon == 7) {
            // The folder's systems append to the same text between its tags.
            xml::Writer w(out, kQcsLayout);
            // With depth 2 the Folder tag gets two tabs, its name three, and the systems inside
            // are written by the recursive call at depth 3. The End call must follow that
            // recursion, or the contents would land outside the folder.
            w.Text(indent).Start("Folder").Break().Text(indent + "\t").Element("name", child->Caption).Break();
            WriteNode(out, *child, depth + 1, expand, leftOut);
            w.Text(indent).End().Break();
        } else {
            WriteSystem(out, *child, depth, leftOut);
        }
    }
}

// --- reading ---

using ImportSystem = QcsImportSystem;
using ImportFolder = QcsImportFolder;

// Expects the scanner on the start tag of the system and leaves it on the matching end tag. The
// children may come in any order. Version 0 means the datum holds its definition as CDATA, any
// other version as embedded markup.
ImportSystem ReadSystem(XmlScanner& s, int version) {
    ImportSystem sys;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        // Every child is consumed whole by its reader, so an end tag met in this loop can only
        // belong to the system itself.
        if (p.kind == XmlPart::EndTag) break;
        if (p.kind != XmlPart::StartTag) continue;
        if (p.Is("name"))
            XmlReadContent(s, sys.Name);
        else if (p.Is("type")) {
            XmlReadContent(s, sys.Kind);
            sys.Kind = text::ToUpperAscii(sys.Kind);
        } else if (p.Is("datum"))
            XmlReadTransformList(s, version != 0, sys.Definition);
        else
            XmlSkipElement(s);
    }
    return sys;
}

// Serves both the CoordinateSystems element and the folders nested in it. Only a real folder may
// take a name; in the outer element a name is skipped like any unknown child.
void ReadFolderContent(XmlScanner& s, int version, ImportFolder& folder, bool isFolder) {
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::EndTag) break;
        if (p.kind != XmlPart::StartTag) continue;
        if (p.Is("CoordSys"))
            folder.Systems.push_back(ReadSystem(s, version));
        else if (p.Is("Folder")) {
            // The new folder is added first and filled in place. The reference stays valid because
            // the recursion grows only the lists inside that folder, not the list that holds it.
            folder.Folders.emplace_back();
            ReadFolderContent(s, version, folder.Folders.back(), true);
        } else if (isFolder && p.Is("name")) {
            // HasName tells an empty name from an absent one, for which ApplyFolder puts in a
            // resource string.
            XmlReadContent(s, folder.Name);
            folder.HasName = true;
        } else
            XmlSkipElement(s);
    }
}

// Several CoordinateSystems elements are allowed; their systems and folders all gather in the same
// top folder.
void ReadContainer(XmlScanner& s, int version, ImportFolder& top) {
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::EndTag) break;
        if (p.kind != XmlPart::StartTag) continue;
        if (p.Is("CoordinateSystems"))
            ReadFolderContent(s, version, top, false);
        else
            XmlSkipElement(s);
    }
}

// The nine values of an LP element; every one must be a number.
LocalizationValues ReadLp(XmlScanner& s, const std::string& fileName) {
    // A value the element does not mention keeps the default of LocalizationValues; only values
    // that are present get checked.
    LocalizationValues v;
    struct Slot {
        const char* name;
        double* target;
    } slots[] = {{"DN", &v.DN},     {"DE", &v.DE}, {"ANGLE", &v.Angle}, {"SCALE", &v.Scale}, {"LAT0", &v.Lat0},
                 {"LON0", &v.Lon0}, {"AH", &v.AH}, {"BH", &v.BH},       {"CH", &v.CH}};
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind == XmlPart::EndTag) break;
        if (p.kind != XmlPart::StartTag) continue;
        Slot* slot = nullptr;
        for (auto& sl : slots)
            if (p.Is(sl.name)) slot = &sl;
        if (!slot) {
            XmlSkipElement(s);
            continue;
        }
        // Copied now because reading the content moves the scanner on, while the name is still
        // needed for the message.
        const std::string name = p.name;
        std::string text;
        XmlReadContent(s, text);
        double d = 0;
        // Numbers are written with '.'; a value that is no number refuses the whole file.
        if (text.find(',') != std::string::npos || !TryStrToFloatAnySep(text, d))
            throw ExceptionQVX("Bad value of " + name + " in \"" + fileName + "\": \"" + text + "\"");
        *slot->target = d;
    }
    return v;
}

// Searches the whole subtree. Nodes whose Data is an int, such as folders, have no definition to
// compare, but their children are still visited.
bool DefinitionUnderFavorites(const TCrsTreeNode& node, const std::string& definition) {
    for (const auto& c : node.Children) {
        // A stored definition may carry the library's XML declaration, a file's never does.
        if (!std::holds_alternative<int>(c->Data) &&
            SameDefinitionText(WithoutDeclaration(c->Text()), WithoutDeclaration(definition)))
            return true;
        if (DefinitionUnderFavorites(*c, definition)) return true;
    }
    return false;
}

// Rows directly under the favorites root use 0 as their parent; any other folder node carries its
// own GroupID as its integer.
int FolderIdOf(const TCrsTreeNode& node, const TCrsTree& tree) {
    if (&node == tree.FindRootNode(2)) return 0;
    return node.Integer();
}

TXNV_Database* ParamDatabaseOrRaise() {
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (!db) throw ExceptionQVX("No parameter database");
    return db;
}

// A system counts as known by its definition, not its name: the same definition under another name
// is dropped silently, while an equal name with a different definition is added. The search runs
// on the live tree, so when the target lies under the favorites, a definition that occurs twice in
// one file is added once.
void AddImportedSystem(TCoordinateSystemDB& db, TCrsTree& tree, TCrsTreeNode& parent, const ImportSystem& sys) {
    TCrsTreeNode* favorites = tree.FindRootNode(2);
    if (favorites && DefinitionUnderFavorites(*favorites, sys.Definition)) return;
    parent.Add(sys.Name, IconOfImportedKind(sys.Kind), db.StoreText(sys.Definition));
    WriteFavoriteRow(sys.Name, sys.Definition, FolderIdOf(parent, tree), "", 2);
}

// Creates the row first and the node second, because the node must carry the new GroupID:
// FolderIdOf hands it to the systems and subfolders as their parent. An existing folder of the
// same name is not looked for.
void ApplyFolder(TCoordinateSystemDB& db, TCrsTree& tree, TCrsTreeNode& parent, const ImportFolder& folder) {
    TXNV_Database* pdb = ParamDatabaseOrRaise();
    auto rs = pdb->OpenRecordset("SELECT * FROM Groups WHERE GroupID = 0");
    rs->AddNew();
    const int id = rs->GetInteger("GroupID");
    rs->SetValue("Type", 1);
    rs->SetValue("ParentGID", FolderIdOf(parent, tree));
    rs->SetValue("Name", folder.HasName ? folder.Name : TQVX_ResStrings::Instance().GetStr(155));
    rs->Update();
    TCrsTreeNode* node = parent.Add(folder.HasName ? folder.Name : TQVX_ResStrings::Instance().GetStr(155), 7, id);
    for (const auto& sys : folder.Systems) AddImportedSystem(db, tree, *node, sys);
    for (const auto& sub : folder.Folders) ApplyFolder(db, tree, *node, sub);
}

// IsWellFormedXml answers 0 for good XML. One system with a missing or malformed datum, at any
// depth, refuses the whole document.
void CheckDefinitions(const ImportFolder& folder, const std::string& fileName) {
    for (const auto& sys : folder.Systems)
        if (sys.Definition.empty() || IsWellFormedXml(sys.Definition) != 0)
            throw ExceptionQVX("Bad coordinate system \"" + sys.Name + "\" in \"" + fileName + "\"");
    for (const auto& sub : folder.Folders) CheckDefinitions(sub, fileName);
}

}  // namespace

// The result ends right after the closing tag, with no line break, so callers add their own. A
// definition that is not well formed leaves the datum without content.
std::string CoordSysToXml(const std::string& guid, const std::string& name, const std::string& kind,
                          const std::string& definition, const std::string& indent) {
    std::string t;
    xml::Writer w(t, kQcsLayout);
    w.Text(indent).Start("CoordSys").Attribute("guid", text::ToUpperAscii(guid)).Break();
    w.Text(indent + "\t").Element("name", name).Break();
    w.Text(indent + "\t").Element("type", kind).Break();
    // The definition, checked and cleaned, kept as markup on lines of its own.
    w.Text(indent + "\t").Start("datum").Break().Raw(SanitizeDefinitionXml(WithoutDeclaration(definition))).Break();
    w.Text(indent + "\t").End().Break();
    w.Text(indent).End();
    return t;
}

// Unlike the tree export, this keeps the GUID the system already has.
std::string WriteCoordSysXml(const TQVX_YQVCoordSys& system, const std::string& indent) {
    return CoordSysToXml(GUIDToString(system.SysGuid), system.Name, system.Kind, system.GetDefinition(), indent);
}

std::string WriteCoordSysXmlNamed(const TQVX_YQVCoordSys& system, const std::string& name, const std::string& indent) {
    return CoordSysToXml(GUIDToString(system.SysGuid), name, system.Kind, system.GetDefinition(), indent);
}

// Text that cannot be loaded gives an empty result, not an exception. CoordSys has to be the
// outermost element, since any other element is skipped with everything in it; a full QCS document
// therefore yields nothing. The datum is read as embedded markup, the form CoordSysToXml writes.
CoordSysXml ReadCoordSysXml(std::string_view text) {
    CoordSysXml result;
    XmlScanner s;
    if (!s.Load(text)) return result;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind != XmlPart::StartTag) continue;
        if (!p.Is("CoordSys")) {
            XmlSkipElement(s);
            continue;
        }
        // A later element overwrites an earlier one.
        const ImportSystem sys = ReadSystem(s, 1);
        result = {sys.Name, sys.Kind, sys.Definition};
    }
    return result;
}

// The version written here is read back as 11, which is not 0, so ReadSystem expects embedded
// definitions.
std::string QcsDocumentHeader() {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kCrLf +
           "<Document id=\"QCS\" xmlns =\"QCS\" version=\"1.1\">" + kCrLf + "\t<name>Morvex Zava</name>";
}

std::string QcsDocumentFooter() { return "</Document>"; }

// The callback has to end its text with a line break, because the closing tag is put directly
// after it with its own tab.
void AppendCoordinateSystems(std::string& out, const std::function<void()>& systems) {
    // The systems append to the same text between the two tags.
    xml::Writer w(out, kQcsLayout);
    w.Text("\t").Start("CoordinateSystems").Break();
    systems();
    w.Text("\t").End();
}

void WriteSingleSystemQcs(const TQVX_YQVCoordSys& system, const std::string& fileName) {
    std::string text = QcsDocumentHeader();
    AppendCoordinateSystems(text, [&] {
        text += WriteCoordSysXml(system, "\t\t");
        if (text.back() != '\n') text += kCrLf;
    });
    text += kCrLf;
    text += QcsDocumentFooter();
    durable::Replacement file(fileName);
    {
        // The inner block closes the stream before Commit, since Windows may refuse to move or
        // replace a file that is still open.
        std::ofstream out(file.Path(), std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) throw ExceptionWide("Can't write file " + fileName);
    }
    std::error_code ec;
    if (!file.Commit(ec)) throw ExceptionWide("Can't write file " + fileName);
}

std::vector<std::pair<std::string, std::string>> SystemsOfQcs(const std::string& text, const std::string& marker) {
    std::vector<std::pair<std::string, std::string>> out;
    const QcsDocument doc = ReadQcsDocument(text, "", "");
    // The walk calls itself, so it needs a named std::function captured by reference. A folder's
    // own systems come before those of its subfolders.
    std::function<void(const QcsImportFolder&)> walk = [&](const QcsImportFolder& f) {
        for (const auto& s : f.Systems)
            if (s.Definition.find(marker) != std::string::npos) out.emplace_back(s.Name, s.Definition);
        for (const auto& sub : f.Folders) walk(sub);
    };
    walk(doc.Top);
    return out;
}

// All or nothing: the text comes back unchanged or empty, and callers take empty as a refusal.
std::string SanitizeDefinitionXml(const std::string& definition) {
    return IsWellFormedXml(definition) == 0 ? definition : std::string();
}

// The text is complete before the file is opened, so an exception thrown while walking or
// expanding leaves an existing file untouched. Depth 2 matches the CoordinateSystems tag, which
// stands at one tab.
std::vector<std::string> ExportQcsFile(TCrsTreeNode& node, const std::string& fileName,
                                       const std::function<void(TCrsTreeNode&)>& expand) {
    std::vector<std::string> leftOut;
    if (fileName.empty()) return leftOut;
    std::string out = QcsDocumentHeader() + kCrLf;
    AppendCoordinateSystems(out, [&] { WriteNode(out, node, 2, expand, leftOut); });
    out += kCrLf;
    out += QcsDocumentFooter() + kCrLf;
    std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
    if (!f) throw ExceptionQVX("Can't create file " + fileName);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!f.flush()) throw ExceptionQVX("Can't write file " + fileName);
    return leftOut;
}

// Degrees become radians and the scale factor becomes its difference from 1: a Lat0 of 45 is
// written as about 0.785398, a Scale of 1 as 0.
std::string LocalizationDefinition(const std::string& systemName, const LocalizationValues& v) {
    constexpr double kPi = 3.1415926535897932385;
    const std::string body =
        "\t\t<MDL_GEODETIC_LOCALIZATION  PAR_LATITUDE_OFFSET=\"" + ShortestNumber(v.Lat0 * kPi / 180) +
        "\" PAR_LONGITUDE_OFFSET=\"" + ShortestNumber(v.Lon0 * kPi / 180) +
        "\" PAR_ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES=\"" + ShortestNumber(v.Angle * kPi / 180) +
        "\" PAR_SCALE_DIFFERENCE=\"" + ShortestNumber(v.Scale - 1) + "\" PAR_ORDINATE_1_OF_EVALUATION_POINT=\"" +
        ShortestNumber(v.DN) + "\" PAR_ORDINATE_2_OF_EVALUATION_POINT=\"" + ShortestNumber(v.DE) + "\" PAR_VERTICAL_OFFSET=\"" +
        ShortestNumber(v.AH) + "\" PAR_INCLINATION_IN_NORTHING=\"" + ShortestNumber(v.BH) + "\" PAR_INCLINATION_IN_EASTING=\"" +
        ShortestNumber(v.CH) + "\" PAR_SEMI_MAJOR_AXIS_SOURCE=\"" + std::string(kWgs84SemiMajorAxisFullText) +
        "\" PAR_FLATTENING_SOURCE=\"" + std::string(kWgs84FlatteningFullText) +
        "\" "
        "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE=\"0\" PAR_SEMI_MAJOR_AXIS_TARGET=\"-1\" "
        "PAR_FLATTENING_TARGET=\"-1\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET=\"0\" forward=\"true\"/>\r\n";
    return BuildTransformListXml("WGS84 to " + systemName, "CSL_" + systemName, "", "", body);
}

// The file name serves only the messages; the system name goes to the systems built from LP
// elements, which have no name of their own.
QcsDocument ReadQcsDocument(std::string_view text, const std::string& fileName, const std::string& systemName) {
    XmlScanner s;
    if (!s.Load(text))
        throw ExceptionQVX("\"" + fileName + "\" is not a valid file: " + s.Error() + " at byte " +
                           std::to_string(s.ErrorPosition()));
    QcsDocument doc;
    std::vector<LocalizationValues> localizations;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.kind != XmlPart::StartTag) continue;
        if (p.Is("LP")) {
            localizations.push_back(ReadLp(s, fileName));
        } else if (p.Is("QCS") || p.Is("Document")) {
            if (p.Is("Document") && p.Attribute("id") == "QCS" && p.HasAttribute("version")) {
                double v = 0;
                if (!TryStrToFloatAnySep(p.Attribute("version"), v) || v < 0 || v > 1000)
                    throw ExceptionQVX("Bad version \"" + p.Attribute("version") + "\" in \"" + fileName + "\"");
                // Kept in tenths and rounded, because 1.1 * 10 is not exactly 11 in binary. The
                // limit of 1000 keeps the result within 10000.
                doc.Version = static_cast<int>(std::lround(v * 10));
            }
            ReadContainer(s, doc.Version, doc.Top);
        } else {
            XmlSkipElement(s);
        }
    }
    // Must run before the localizations are appended: the check is meant for definitions taken
    // from the file, while those below are generated.
    CheckDefinitions(doc.Top, fileName);
    for (const auto& values : localizations)
        doc.Top.Systems.push_back({systemName, "LOCAL", LocalizationDefinition(systemName, values)});
    return doc;
}

void ImportQcsFile(TCoordinateSystemDB& db, TCrsTree& tree, TCrsTreeNode& target, const std::string& fileName) {
    if (fileName.empty()) return;
    std::ifstream f(fileName, std::ios::binary);
    if (!f) throw ExceptionQVX("Can't open file " + fileName);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Read whole first: the import begins only when every part was understood.
    const QcsDocument doc = ReadQcsDocument(text, fileName, WExtractFileNameNoExt(fileName));
    // One transaction spans all systems and folders, so a failure in any of them undoes the rows
    // already written through this database, and the exception still reaches the caller.
    TXNV_Database* pdb = ParamDatabaseOrRaise();
    pdb->BeginTrans();
    try {
        for (const auto& sys : doc.Top.Systems) AddImportedSystem(db, tree, target, sys);
        for (const auto& folder : doc.Top.Folders) ApplyFolder(db, tree, target, folder);
        pdb->CommitTrans();
    } catch (...) {
        pdb->Rollback();
        throw;
    }
}

}  // namespace qvx
