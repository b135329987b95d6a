// Classifier imports: a classifier package (.qcl, a ZIP of buf.xml with PNG pictures and DWG/DXF symbols),
// a folder tree of PNG pictures, a Carlson feature code list, delimited text by a classifier template, and
// the blocks of a drawing; plus the picture helpers the classifier window shares (42 × 42 px thumbnails).
#include "classifier/ClassifierImport.h"
#include "utils/Text.h"

#include "classifier/ClassifierExport.h"
#include "coordsys/AngleInput.h"
#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/TextRoutines.h"
#include "gisformats/DrawingConversion.h"
#include "gisformats/DxfImport.h"
#include "importexport/CoordTemplate.h"
#include "importexport/TextImport.h"
#include "maps/MapDrawing.h"
#include "maps/Styles.h"

#include <jet/Database.h>
#include <utils/Unzipper.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace qvx {

namespace {

// Element names are matched without regard to case: packages come from several writers.
bool Is(const pugi::xml_node& n, const char* name) { return dao::NamesEqual(n.name(), name); }

// The element's value by the package rules: its last text part (CDATA
// ignored), trimmed, inner runs of white space as one blank, UTF-8 or else
// 8-bit text.
std::string Value(const pugi::xml_node& n) {
    std::string raw;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata) raw = c.value();
    std::string out;
    bool blank = false;
    for (char c : raw) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.empty();
        } else {
            if (blank) out += ' ';
            blank = false;
            out += c;
        }
    }
    return text::DecodeEightBit(out);
}

// "TRUE"/"FALSE", any case, or an integer (non-zero true); an empty element is false.
bool PackageBoolean(const std::string& text, const char* what) {
    if (text::ToUpperAscii(text) == "TRUE") return true;
    if (text::ToUpperAscii(text) == "FALSE" || text.empty()) return false;
    int v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        throw ExceptionQVX("'" + text + "' is not a valid boolean value of " + what);
    return v != 0;
}

// A code number that is not a plain integer counts as 0, so the code still imports.
int32_t WholeOrZero(const std::string& text) {
    int32_t v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() ? v : 0;
}

// A file named by the package, only when it is a bare name inside Folder.
std::string PackageMember(const std::string& folder, const std::string& name) {
    // A name with a path part could reach files outside the unpacked package.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos) return {};
    return folder + name;
}

QByteArray ReadBytes(const std::string& path) {
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) throw ExceptionQVX("Can't read " + path);
    return f.readAll();
}

void SetBlob(TXNV_Recordset& rs, const char* name, const QByteArray& bytes) {
    rs.SetBlob(name, bytes.constData(), static_cast<int>(bytes.size()));
}

// Elements of buf.xml nest at most this deep (the KML reader's bound): the
// folders become a tree that the classifier window and the exports walk.
constexpr int kMaxPackageDepth = 256;

// The deepest element nesting of the document, counted without recursion.
int Depth(const pugi::xml_node& top) {
    int deepest = 0, depth = 1;
    // Document order: down first, then along, then up.
    pugi::xml_node n = top.first_child();
    while (n) {
        if (n.type() == pugi::node_element) deepest = std::max(deepest, depth);
        if (n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        while (n != top && !n.next_sibling()) {
            n = n.parent();
            --depth;
        }
        if (n == top) break;
        n = n.next_sibling();
    }
    return deepest;
}

class PackageReader {
public:
    PackageReader(TXNV_Database& db, const std::string& folder, const progress::Report& progress)
        : db_(db), folder_(folder), progress_(progress) {}

    // The document's folders and codes, by a walk with a stack of its own:
    // the wrappers (Document, Classifier) only hold the folders and codes and
    // add no level; a folder's row exists before its name is read, so codes
    // met before <name> already have a group.
    void Read(const pugi::xml_node& top, int32_t target) {
        struct Level {
            pugi::xml_node next;  // the next child to read
            int32_t group;
            bool folder;  // else a wrapper or the document
        };
        std::vector<Level> open{{top.first_child(), target, false}};
        while (!open.empty()) {
            const pugi::xml_node e = open.back().next;
            if (!e) {
                open.pop_back();
                continue;
            }
            open.back().next = e.next_sibling();
            if (e.type() != pugi::node_element) continue;
            const int32_t group = open.back().group;
            if (open.back().folder && Is(e, "name"))
                open.back().group = ApplyName(group, Value(e));
            else if (!open.back().folder && (Is(e, "Document") || Is(e, "Classifier")))
                open.push_back({e.first_child(), group, false});
            else if (Is(e, "Folder"))
                open.push_back({e.first_child(), AddClassifierFolderRow(db_, group, ""), true});
            else if (Is(e, "Placemark"))
                Code(e, group);
        }
    }

private:
    // True when group is below ancestor in the folder tree.
    bool IsBelow(int32_t group, int32_t ancestor) {
        // The walk up ends at the root, and after as many steps as the
        // deepest tree a package can make, whatever cycles the table holds.
        for (int steps = 0; group > 0 && steps <= 4 * kMaxPackageDepth; ++steps) {
            dao::Variant parent;
            db_.QueryValueBound("SELECT ParentGID FROM Groups WHERE GroupID = ?", {group}, 0, parent);
            if (parent.IsNull()) return false;
            group = static_cast<int32_t>(parent.AsInt64());
            if (group == ancestor) return true;
        }
        return false;
    }

    int32_t ApplyName(int32_t group, const std::string& name) {
        dao::Variant found;
        // A folder named like an existing one merges into it: its sub-folders and codes move over and the new row goes.
        db_.QueryValueBound("SELECT GroupID FROM Groups WHERE Name = ? AND Type = ? AND GroupID <> ? ORDER BY GroupID",
                            {name, kClassifierGroupType, group}, 0, found);
        // A namesake among the folder's own sub-folders (named before the
        // folder itself) is no place to merge into: its parent would become itself.
        if (found.IsNull() || IsBelow(static_cast<int32_t>(found.AsInt64()), group)) {
            RenameClassifierFolder(db_, group, name);
            return group;
        }
        const int32_t into = static_cast<int32_t>(found.AsInt64());
        db_.ExecuteBound("UPDATE Groups SET ParentGID = ? WHERE ParentGID = ? AND Type = ?", {into, group, kClassifierGroupType});
        db_.ExecuteBound("UPDATE ClassifierRecognize SET [Group] = ? WHERE [Group] = ?", {into, group});
        db_.ExecuteBound("DELETE FROM Groups WHERE GroupID = ?", {group});
        return into;
    }

    int32_t Style(const pugi::xml_node& s) {
        std::map<std::string, std::string> v;
        for (pugi::xml_node e = s.first_child(); e; e = e.next_sibling()) {
            if (e.type() != pugi::node_element) continue;
            for (const char* n : {"Font", "Size", "Color", "Char", "Bold", "Italic", "Underline"})
                if (Is(e, n)) v[n] = Value(e);
            if (Is(e, "BackGround"))
                for (pugi::xml_node b = e.first_child(); b; b = b.next_sibling())
                    for (const char* n : {"BackColor", "Halo", "Shadow"})
                        if (b.type() == pugi::node_element && Is(b, n)) v[n] = Value(b);
        }
        // No font means no symbol style: the code keeps its picture only.
        if (v["Font"].empty()) return 0;
        TXNV_LayerProps style;
        style.SymbolFontName = v["Font"];
        double size = 0;
        if (!v["Size"].empty() && !TryStrToFloatAnySep(v["Size"], size))
            throw ExceptionQVX("'" + v["Size"] + "' is not a valid font size");
        style.SymbolFontSize = size;
        // Colours arrive as "FF" + RRGGBB text (the export's form).
        style.SymbolColor = static_cast<uint32_t>(PackageColorValue(v["Color"]));
        style.FloatColor = static_cast<uint32_t>(PackageColorValue(v["BackColor"]));
        int32_t ch = 0;
        const std::string& c = v["Char"];
        if (!c.empty()) {
            const auto r = std::from_chars(c.data(), c.data() + c.size(), ch);
            if (r.ec != std::errc() || r.ptr != c.data() + c.size())
                throw ExceptionQVX("'" + c + "' is not a valid character code");
        }
        style.SymbolChar = ch;
        style.FontBold = PackageBoolean(v["Bold"], "Bold");
        style.FontItalic = PackageBoolean(v["Italic"], "Italic");
        style.FontUnderline = PackageBoolean(v["Underline"], "Underline");
        style.Halo = PackageBoolean(v["Halo"], "Halo");
        style.FontShadow = PackageBoolean(v["Shadow"], "Shadow");
        return StoreSymbolProps(db_, style);
    }

    std::vector<int32_t> Attributes(const pugi::xml_node& list) {
        std::vector<int32_t> ids;
        for (pugi::xml_node a = list.first_child(); a; a = a.next_sibling()) {
            if (a.type() != pugi::node_element || !Is(a, "Attribute")) continue;
            std::string name, value;
            for (pugi::xml_node e = a.first_child(); e; e = e.next_sibling()) {
                if (e.type() != pugi::node_element) continue;
                if (Is(e, "name"))
                    name = Value(e);
                else if (Is(e, "Value"))
                    value = Value(e);
            }
            if (name.empty() && value.empty()) continue;
            // An empty record set to append to; the attribute is tied to its code once the code's ID is known.
            auto rs = db_.OpenRecordset("SELECT * FROM Attributes WHERE 1=0");
            rs->AddNew();
            ids.push_back(rs->GetInteger("AttributeID"));
            rs->SetValue("Type", kClassifierAttributeType);
            if (!name.empty()) rs->SetValue("Name", name);
            if (!value.empty()) rs->SetValue("Value", value);
            rs->Update();
        }
        return ids;
    }

    void Code(const pugi::xml_node& p, int32_t group) {
        std::string guid;
        for (pugi::xml_attribute a = p.first_attribute(); a; a = a.next_attribute())
            if (text::ToUpperAscii(a.name()) == "GUID") guid = a.value();
        std::string number, scale, code, description, png, dwg;
        int32_t styleId = 0;
        std::vector<int32_t> attributes;
        for (pugi::xml_node e = p.first_child(); e; e = e.next_sibling()) {
            if (e.type() != pugi::node_element) continue;
            if (Is(e, "Number"))
                number = Value(e);
            else if (Is(e, "Scale"))
                scale = Value(e);
            else if (Is(e, "Code"))
                code = Value(e);
            else if (Is(e, "Description"))
                description = Value(e);
            else if (Is(e, "Png"))
                png = Value(e);
            else if (Is(e, "Dwg"))
                dwg = Value(e);
            else if (Is(e, "SymbolStyle"))
                styleId = Style(e);
            else if (Is(e, "Attributes"))
                attributes = Attributes(e);
        }
        const int32_t n = WholeOrZero(number);
        double s = 0;
        if (!TryStrToFloatAnySep(scale, s)) s = 0;
        auto rs =
            code.empty()
                // A code with the same number and code text is updated in place: importing a package twice doubles nothing.
                ? db_.OpenRecordsetBound("SELECT * FROM ClassifierRecognize WHERE Number = ? AND Code IS NULL ORDER BY ID", {n})
                : db_.OpenRecordsetBound("SELECT * FROM ClassifierRecognize WHERE Number = ? AND Code = ? ORDER BY ID",
                                         {n, code});
        if (rs->Eof())
            rs->AddNew();
        else
            rs->Edit();
        const int32_t id = rs->GetInteger("ID");
        rs->SetValue("Group", group);
        if (styleId != 0) rs->SetValue("SymbolPropsID", styleId);
        if (!png.empty()) {
            const std::string path = PackageMember(folder_, png);
            if (path.empty()) throw ExceptionQVX("The picture name '" + png + "' is not a file of the package");
            QImage img;
            const QByteArray bytes = ReadBytes(path);
            // A damaged picture fails the import rather than store bytes no viewer can show.
            if (!img.loadFromData(bytes, "PNG")) throw ExceptionQVX("Can't read picture " + path);
            SetBlob(*rs, "Image", bytes);
        }
        if (!dwg.empty()) {
            const std::string path = PackageMember(folder_, dwg);
            std::error_code ec;
            // A missing drawing is not an error: the symbol then has its picture only.
            if (!path.empty() && fs::is_regular_file(path, ec)) SetBlob(*rs, "DWGSymbol", ReadBytes(path));
        }
        // Only values the package gives overwrite what the stored code already has.
        if (!number.empty()) rs->SetValue("Number", n);
        if (!scale.empty()) rs->SetValue("Scale", s);
        if (!code.empty()) rs->SetValue("Code", code);
        if (!description.empty()) {
            rs->SetValue("Description", description);
            // -1: only the item text changes; a package does not know its code count in advance.
            if (progress_) progress_(-1, " - " + description);
        }
        rs->Update();
        if (!guid.empty()) {
            std::string braced = guid;
            // GUIDs are stored in the registry form with braces; packages may leave them out.
            if (braced.front() != '{') braced = "{" + braced + "}";
            TGUID g;
            if (StringToGUID(braced, g))
                db_.ExecuteBound("UPDATE ClassifierRecognize SET CodeGuid = ? WHERE ID = ?", {GUIDToString(g), id});
        }
        for (int32_t a : attributes) db_.ExecuteBound("UPDATE Attributes SET CLID = ? WHERE AttributeID = ?", {id, a});
    }

    TXNV_Database& db_;
    std::string folder_;
    const progress::Report& progress_;
};

std::vector<fs::path> SortedEntries(const std::string& folder, bool directories) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const bool dir = it->is_directory(ec);
        if (dir == directories && (dir || it->is_regular_file(ec))) out.push_back(it->path());
    }
    // Sorted, so that imports run in the same order on every file system.
    std::sort(out.begin(), out.end());
    return out;
}

bool HasExtension(const fs::path& p, const char* ext) { return text::ToUpperAscii(p.extension().string()) == ext; }

// Runs import inside one transaction, so its rows reach the disk in one sync
// rather than one each; what it stored before a failure is kept, as it would
// be row by row.
void InOneTransaction(TXNV_Database& db, const std::function<void()>& import) {
    db.BeginTrans();
    try {
        import();
    } catch (...) {
        try {
            db.CommitTrans();
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
    db.CommitTrans();
}

struct PictureWalk {
    std::set<std::pair<dev_t, ino_t>> seen;  // folders already walked (a link may lead back up)
    int depth = 0;
};

void ImportPictureTree(TXNV_Database& db, int32_t group, const std::string& folder, const progress::Report& progress,
                       PictureWalk& walk);

int32_t AddCodeRow(TXNV_Database& db, const std::function<void(TXNV_Recordset&)>& fill) {
    auto rs = db.OpenRecordset("SELECT * FROM ClassifierRecognize WHERE 1=0");
    rs->AddNew();
    const int32_t id = rs->GetInteger("ID");
    fill(*rs);
    rs->Update();
    return id;
}

}  // namespace

void ImportPackageXml(TXNV_Database& db, int32_t targetGroup, const std::string& bufXml, const progress::Report& progress) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r =
        doc.load_file(bufXml.c_str(), (pugi::parse_default | pugi::parse_cdata) & ~pugi::parse_eol, pugi::encoding_utf8);
    if (!r) throw ExceptionQVX("Can't read " + bufXml + ": " + r.description() + " at offset " + std::to_string(r.offset));
    std::string folder = fs::path(bufXml).parent_path().string();
    if (!folder.empty()) folder += '/';
    if (Depth(doc) > kMaxPackageDepth)
        throw ExceptionQVX(bufXml + " nests its elements deeper than " + std::to_string(kMaxPackageDepth) +
                           " levels; nothing was imported");
    InOneTransaction(db, [&] { PackageReader(db, folder, progress).Read(doc, targetGroup < 0 ? 0 : targetGroup); });
}

void ImportClassifierPackage(TXNV_Database& db, int32_t targetGroup, const std::string& qclFile,
                             const progress::Report& progress) {
    const std::string dir = CreateTempDir();
    try {
        if (progress) progress(0.1, {});
        std::error_code ec;
        fs::copy_file(qclFile, dir + "buf.zip", fs::copy_options::overwrite_existing, ec);
        if (ec) throw ExceptionQVX("Can't read " + qclFile + ": " + ec.message());
        const int rc = microzip::Unzipper::Unzip(dir + "buf.zip", dir, 0, microzip::Unzipper::kOutsideArchive);
        if (rc == 2) throw ExceptionQVX(qclFile + " holds a file outside its folder; nothing was imported");
        if (rc != 0) throw ExceptionQVX(qclFile + " is not a classifier package; nothing was imported");
        if (!fs::is_regular_file(dir + "buf.xml", ec)) throw ExceptionQVX(qclFile + " has no buf.xml; nothing was imported");
        ImportPackageXml(db, targetGroup, dir + "buf.xml", progress);
    } catch (...) {
        DeleteDirTree(dir, true);
        throw;
    }
    DeleteDirTree(dir, true);
}

void ImportPictureFolder(TXNV_Database& db, int32_t group, const std::string& folder, const progress::Report& progress) {
    PictureWalk walk;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) walk.seen.emplace(st.st_dev, st.st_ino);
    InOneTransaction(db, [&] { ImportPictureTree(db, group, folder, progress, walk); });
}

namespace {

void ImportPictureTree(TXNV_Database& db, int32_t group, const std::string& folder, const progress::Report& progress,
                       PictureWalk& walk) {
    // The root of the file system is never walked.
    if (folder.empty() || folder == "/") return;
    if (walk.depth >= kMaxPackageDepth)
        throw ExceptionQVX(folder + " lies deeper than " + std::to_string(kMaxPackageDepth) +
                           " folders below the chosen one; the import stopped there");
    ++walk.depth;
    for (const fs::path& sub : SortedEntries(folder, true)) {
        // A folder reached again through a link (one that leads back up) is walked once.
        struct stat st {};
        if (::stat(sub.c_str(), &st) != 0 || !walk.seen.emplace(st.st_dev, st.st_ino).second) continue;
        // Each sub-folder becomes a classifier folder of the same name, its pictures its codes.
        const int32_t g = AddClassifierFolderRow(db, group, sub.filename().string());
        ImportPictureTree(db, g, sub.string(), progress, walk);
    }
    --walk.depth;
    std::vector<fs::path> files;
    for (const fs::path& f : SortedEntries(folder, false))
        if (HasExtension(f, ".PNG")) files.push_back(f);
    for (size_t k = 0; k < files.size(); ++k) {
        const QByteArray bytes = ReadBytes(files[k].string());
        QImage check;
        if (!check.loadFromData(bytes, "PNG")) throw ExceptionQVX("Can't read picture " + files[k].string());
        std::string description = files[k].stem().string();
        // The description is the file name up to the first '_' ("Tree_02.png" gives "Tree").
        if (const size_t u = description.find('_'); u != std::string::npos) description.resize(u);
        AddCodeRow(db, [&](TXNV_Recordset& rs) {
            SetBlob(rs, "Image", bytes);
            rs.SetValue("Description", description);
            rs.SetValue("Group", group);
        });
        if (progress) progress(static_cast<double>(k + 1) / static_cast<double>(files.size()), " - " + description);
    }
}

}  // namespace

void ImportCarlsonCodeList(TXNV_Database& db, const std::string& fileName, const RClassifierImportContext& context) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw ExceptionQVX("Can't open " + fileName);
    in.seekg(0, std::ios::end);
    // The file size gives the progress fraction, as the list has no line count.
    const double size = static_cast<double>(in.tellg());
    in.seekg(0);
    const int32_t selected = context.Group < 0 ? 0 : context.Group;
    int32_t group = selected;
    std::map<std::string, int32_t> made;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f;
        for (size_t p = 0;;) {
            const size_t c = line.find(',', p);
            f.push_back(text::DecodeEightBit(line.substr(p, c == std::string::npos ? std::string::npos : c - p)));
            if (c == std::string::npos) break;
            p = c + 1;
        }
        // A line is code, two Y/N flags, then [folder,] description; shorter lines are headers or comments.
        if (f.size() <= 3) continue;
        const std::string code = f[0];
        // The two flags make the code's number 0 to 3 (first flag 2, second flag 1).
        const std::string number = std::to_string((f[1] == "Y" ? 2 : 0) + (f[2] == "Y" ? 1 : 0));
        std::string description;
        if (f.size() == 4) {
            description = f[3];
        } else {
            auto it = made.find(f[3]);
            // Each folder name is made once under the selected folder and reused by later lines.
            if (it == made.end()) it = made.emplace(f[3], AddClassifierFolderRow(db, selected, f[3])).first;
            group = it->second;
            description = f[4];
        }
        const int32_t target = group;
        AddCodeRow(db, [&](TXNV_Recordset& rs) {
            rs.SetValue("Group", target);
            if (context.DefaultSymbolID) rs.SetValue("SymbolPropsID", context.DefaultSymbolID);
            rs.SetValue("Number", number);
            if (!code.empty()) rs.SetValue("Code", code);
            if (!description.empty()) rs.SetValue("Description", description);
            if (!context.CurrentPicture.isEmpty()) SetBlob(rs, "Image", context.CurrentPicture);
        });
        if (context.Progress && size > 0 && in.good()) context.Progress(static_cast<double>(in.tellg()) / size, {});
    }
}

namespace {

// One code row of a list import; an empty line is logged and adds nothing.
bool AddImportedCode(TXNV_Database& db, int32_t group, int line, const std::string& scaleText, double scale,
                     const std::string& code, const std::string& description, TImportLog& log) {
    if (scaleText.empty() && code.empty() && description.empty()) {
        log.Add("String = " + std::to_string(line) + " >>  Empty line");
        return false;
    }
    AddCodeRow(db, [&](TXNV_Recordset& rs) {
        rs.SetValue("Group", group);
        rs.SetValue("Scale", scale);
        if (!code.empty()) rs.SetValue("Code", code);
        if (!description.empty()) rs.SetValue("Description", description);
    });
    return true;
}

}  // namespace

void ImportClassifierText(TXNV_Database& db, const TQVX_CoordTemplate& tmpl, const std::string& fileName,
                          const RClassifierImportContext& context, TImportLog& log) {
    int scaleField = -1, codeField = -1, descriptionField = -1;
    for (size_t i = 0; i < tmpl.Fields.size(); ++i) {
        const uint8_t role = tmpl.Fields[i].DestID;
        // Template field kinds: 27 scale, 28 code, 29 description.
        if (role == 27) scaleField = static_cast<int>(i);
        if (role == 28) codeField = static_cast<int>(i);
        if (role == 29) descriptionField = static_cast<int>(i);
    }
    const int32_t group = context.Group < 0 ? 0 : context.Group;
    TTemplateLineReader reader(fileName, false);
    for (std::string line; reader.Next(line);) {
        const int n = reader.LineNumber();
        const std::vector<std::string> cells = SplitLineByText(line, tmpl);
        std::string scaleText, code, description;
        double scale = 0;
        // A line with fewer cells than the template has fields is taken as empty (and logged).
        if (cells.size() >= tmpl.Fields.size()) {
            auto cell = [&](int field) {
                const int32_t source = tmpl.Fields[static_cast<size_t>(field)].SourceNo;
                return source >= 1 && static_cast<size_t>(source) <= cells.size() ? cells[static_cast<size_t>(source - 1)]
                                                                                  : std::string();
            };
            if (scaleField >= 0) {
                scaleText = cell(scaleField);
                if (!scaleText.empty() && !ReadPlainNumber(scaleText, tmpl.DecimalSeparator, scale)) {
                    // A scale that does not read is logged with its line and stored as 0; the code is still added.
                    log.AddCell(n, RoleCaption(27, nullptr), scaleText);
                    scale = 0;
                }
            }
            if (codeField >= 0) code = text::DecodeEightBit(cell(codeField));
            if (descriptionField >= 0) description = text::DecodeEightBit(cell(descriptionField));
        }
        if (!AddImportedCode(db, group, n, scaleText, scale, code, description, log)) continue;
        if (context.Progress) context.Progress(reader.Fraction(), {});
    }
}

int ImportClassifierRows(TXNV_Database& db, const std::vector<std::vector<std::string>>& rows, const TQVX_CoordTemplate& tmpl,
                         const std::vector<std::string>& captions, const RClassifierImportContext& context, TImportLog& log) {
    const int32_t group = context.Group < 0 ? 0 : context.Group;
    int added = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const int n = static_cast<int>(r + 1);
        std::string scaleText, code, description;
        double scale = 0;
        for (size_t c = 0; c < tmpl.Fields.size() && c < rows[r].size(); ++c) {
            const std::string& cell = rows[r][c];
            switch (tmpl.Fields[c].DestID) {
                case 27:
                    if (cell.empty()) break;
                    if (ReadPlainNumber(cell, tmpl.DecimalSeparator, scale)) {
                        scaleText = cell;
                    } else {
                        log.AddCell(n, c < captions.size() ? captions[c] : RoleCaption(27, nullptr), cell);
                        scale = 0;
                    }
                    break;
                case 28:
                    code = cell;
                    break;
                case 29:
                    // Several description columns are joined with a blank.
                    if (!cell.empty()) description += (description.empty() ? "" : " ") + cell;
                    break;
                default:
                    break;
            }
        }
        if (AddImportedCode(db, group, n, scaleText, scale, code, description, log)) ++added;
    }
    return added;
}

QByteArray PngBytes(const QImage& img) {
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

QByteArray PlaceholderPng() {
    // The picture of a code without one: a grey disc on a transparent 42 × 42 px square.
    QImage img(42, 42, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 128, 128), 2));
    p.setBrush(QColor(220, 220, 220));
    p.drawEllipse(QRectF(11, 11, 20, 20));
    p.end();
    return PngBytes(img);
}

QByteArray LoadImageAsPng(const std::string& fileName) {
    const std::string ext = text::ToUpperAscii(fs::path(fileName).extension().string());
    if (ext == ".PNG") {
        const QByteArray bytes = ReadBytes(fileName);
        QImage check;
        if (!check.loadFromData(bytes, "PNG")) throw ExceptionQVX("Can't read picture " + fileName);
        return bytes;
    }
    std::string error;
    // BMP and GIF are read by Qt; JPEG and TIFF by the map's picture reader, which knows the program's formats.
    QImage img =
        ext == ".BMP" || ext == ".GIF" ? QImage(QString::fromStdString(fileName)) : CreateGraphicForFile(fileName, &error);
    if (img.isNull()) throw ExceptionQVX("Can't read picture " + fileName + (error.empty() ? "" : ": " + error));
    QImage png = Bitmap32ToPngOpaque(PngToBitmap32(img.convertToFormat(QImage::Format_ARGB32)), false);
    // White is the key colour of bitmap symbols: its pixels turn transparent (alpha 25 per differing neighbour, so edges stay
    // soft).
    SoftenColourKey(png, 0xFFFFFFFFu);
    return PngBytes(png);
}

int32_t ImportSymbolDrawing(TXNV_Database& db, const std::string& fileName, const RClassifierImportContext& context) {
    const fs::path p(fileName);
    QByteArray picture = PlaceholderPng();
    fs::path bmp = p;
    // The preview written beside the converted drawing becomes the code's picture; without one, the placeholder.
    bmp.replace_extension(".bmp");
    std::error_code ec;
    if (fs::is_regular_file(bmp, ec)) picture = LoadImageAsPng(bmp.string());
    const QByteArray drawing = ReadBytes(fileName);
    const int32_t id = AddCodeRow(db, [&](TXNV_Recordset& rs) {
        rs.SetValue("Group", context.Group < 0 ? 0 : context.Group);
        if (context.DefaultSymbolID) rs.SetValue("SymbolPropsID", context.DefaultSymbolID);
        rs.SetValue("Number", 0);
        // A block's code is its name, its number 0.
        rs.SetValue("Code", p.stem().string());
        SetBlob(rs, "Image", picture);
        SetBlob(rs, "DWGSymbol", drawing);
    });
    if (context.Progress) context.Progress(-1, {});
    return id;
}

bool ImportDrawingBlocks(TXNV_Database& db, const std::string& fileName, const RClassifierImportContext& context,
                         const std::function<void(const std::string&)>& onMessage) {
    const std::string dir = CreateTempDir();
    bool ok = false;
    try {
        std::error_code ec;
        std::string dxf = dir + "conv.dxf";
        if (HasExtension(fileName, ".DXF"))
            fs::copy_file(fileName, dxf, ec);
        else if (!ConvertDwgToDxf(fileName, dxf))
            ec = std::make_error_code(std::errc::io_error);
        if (ec || !fs::is_regular_file(dxf, ec)) {
            if (onMessage) onMessage("Dwg file can't convert");
        } else {
            TDXFImport reader(dxf, 1);
            reader.SymbolFolder = ForceDir(dir + "BLOCKS");
            // Every block of the drawing is written as a drawing of its own with a 42 × 42 px preview.
            reader.ToDwg = [](const std::string& d, const std::string&) { return ConvertSymbolDrawing(d, 42, 42); };
            reader.Message = onMessage;
            reader.ReadFile();
            // Symbols stay DXF where no DWG writer is at hand.
            for (const fs::path& f : SortedEntries(dir + "BLOCKS", false))
                if (HasExtension(f, ".DWG") || (HasExtension(f, ".DXF") && !fs::exists(fs::path(f).replace_extension(".dwg"))))
                    ImportSymbolDrawing(db, f.string(), context);
            ok = true;
        }
    } catch (...) {
        DeleteDirTree(dir, true);
        throw;
    }
    DeleteDirTree(dir, true);
    return ok;
}

void ImportDrawingFolder(TXNV_Database& db, const std::string& folder, const RClassifierImportContext& context,
                         const std::function<void(const std::string&)>& onMessage) {
    for (const fs::path& f : SortedEntries(folder, false)) {
        if (!HasExtension(f, ".DWG") && !HasExtension(f, ".DXF")) continue;
        const std::string dir = CreateTempDir();
        try {
            const std::string out = dir + f.stem().string() + ".dxf";
            if (!ConvertToDxfWithPreview(f.string(), out, 42, 42) || !fs::exists(out)) {
                if (onMessage) onMessage("Dwg file can't convert");
            } else {
                ImportSymbolDrawing(db, out, context);
            }
        } catch (...) {
            DeleteDirTree(dir, true);
            throw;
        }
        DeleteDirTree(dir, true);
    }
    // Sub-folders are walked too; their drawings all go into the selected folder.
    for (const fs::path& sub : SortedEntries(folder, true)) ImportDrawingFolder(db, sub.string(), context, onMessage);
}

}  // namespace qvx
