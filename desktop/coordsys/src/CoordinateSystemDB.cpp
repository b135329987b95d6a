/*
 * Builds the tree from which a coordinate system is chosen and writes favourites and project
 * systems back to their databases. FillTree creates the roots and their first level; FillCrsLevel
 * and FillFavorites then fill one more level below a given node. Node data is either an integer,
 * such as a root number or folder id, or a pointer to text owned by the TCoordinateSystemDB, so
 * that object must outlive the use of its nodes. CRS queries need Connect or OpenDatabase first,
 * while the parameter and project databases are fetched through Services when needed.
 */
#include "coordsys/CoordinateSystemDB.h"

#include "coordsys/CoordSysServices.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/QcsFiles.h"
#include "coordsys/XmlScanner.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/Params.h"
#include "core/ResStrings.h"

#include <sqlbridge/ReadOnlyFile.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>

namespace qvx {

namespace {

// A missing parameter database is an error and throws, whereas ProjectDb returns null, because
// having no project open is a normal state its callers must test for.
TXNV_Database* ParamDb() {
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (!db) throw ExceptionQVX("No parameter database");
    return db;
}

TXNV_Database* ProjectDb() { return Services().ProjectDatabase ? Services().ProjectDatabase() : nullptr; }

// Every failure of a CRS database statement is thrown as the program's error.
[[noreturn]] void CrsFailure(const sqlbridge::Statement& st) { throw ExceptionQVX(st.Message()); }

// One prepared statement over the CRS database, its texts bound.
sqlbridge::Statement CrsQuery(sqlite3* db, const char* sql, std::initializer_list<sqlbridge::Statement::Value> values) {
    if (!db) throw ExceptionQVX("Can't Connect");
    sqlbridge::Statement st(db, sql, CrsFailure);
    st.Bind(values);
    return st;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameTextNoCase(text.substr(0, prefix.size()), prefix);
}

// 1-based position of what in text, 0 when absent.
size_t Position(std::string_view text, std::string_view what) {
    const size_t p = text.find(what);
    return p == std::string_view::npos ? 0 : p + 1;
}

}  // namespace

// --- tree ---------------------------------------------------------------------

std::string TCrsTreeNode::Text() const {
    // Integer nodes and null pointers both give empty text, so a root or folder node can be asked
    // for its key without checking the type first.
    if (const auto* t = std::get_if<const std::string*>(&Data); t && *t) return **t;
    return {};
}

int TCrsTreeNode::Integer() const {
    if (const int* i = std::get_if<int>(&Data)) return *i;
    return 0;
}

// Nodes live on the heap and the parent owns them, so the returned pointer stays good when
// Children grows and ends with the node's removal.
TCrsTreeNode* TCrsTreeNode::Add(std::string caption, int icon, std::variant<int, const std::string*> data) {
    auto n = std::make_unique<TCrsTreeNode>();
    n->Caption = std::move(caption);
    n->Icon = icon;
    n->Data = data;
    n->Parent = this;
    Children.push_back(std::move(n));
    return Children.back().get();
}

// Destroys the child together with its subtree; pointers to any of those nodes are dead
// afterwards.
void TCrsTreeNode::Remove(TCrsTreeNode* child) {
    std::erase_if(Children, [&](const auto& c) { return c.get() == child; });
}

void TCrsTreeNode::MoveTo(TCrsTreeNode& newParent) {
    // Roots have no parent and therefore stay where they are. The new parent must not lie inside
    // this node's own subtree, or the branch would hang from itself and drop out of the tree.
    if (!Parent || Parent == &newParent) return;
    auto& from = Parent->Children;
    auto it = std::find_if(from.begin(), from.end(), [&](const auto& c) { return c.get() == this; });
    if (it == from.end()) return;
    // Ownership is taken out before the erase; erasing the slot while it still owned the node
    // would destroy the object this method is running on.
    std::unique_ptr<TCrsTreeNode> self = std::move(*it);
    from.erase(it);
    Parent = &newParent;
    newParent.Children.push_back(std::move(self));
}

TCrsTreeNode* TCrsTree::AddRoot(std::string caption, int icon, std::variant<int, const std::string*> data) {
    auto n = std::make_unique<TCrsTreeNode>();
    n->Caption = std::move(caption);
    n->Icon = icon;
    n->Data = data;
    Roots.push_back(std::move(n));
    return Roots.back().get();
}

// The type is tested as well as the number because Integer() returns 0 for text nodes, which would
// otherwise pass for root 0.
TCrsTreeNode* TCrsTree::FindRootNode(int data) const {
    for (const auto& r : Roots)
        if (std::holds_alternative<int>(r->Data) && r->Integer() == data) return r.get();
    return nullptr;
}

TCrsTreeNode* AddTreeNode(TCrsTree& tree, TCrsTreeNode* parent, std::string caption, int icon,
                          std::variant<int, const std::string*> data) {
    return parent ? parent->Add(std::move(caption), icon, data) : tree.AddRoot(std::move(caption), icon, data);
}

TCrsTreeNode* FindRootNode(const TCrsTree& tree, int data) { return tree.FindRootNode(data); }

TCrsTreeNode* RootNodeOf(TCrsTreeNode* node) {
    while (node && node->Parent) node = node->Parent;
    return node;
}

// A null node gives -1, which keeps it apart from root 0.
int RootDataOf(const TCrsTreeNode* node) {
    while (node && node->Parent) node = node->Parent;
    return node ? node->Integer() : -1;
}

// Icons outside 0 to 3, such as 7 for folders, carry no system kind and give empty text.
std::string KindTextOfImage(int icon) {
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
            return {};
    }
}

// Copies the node without its children. Text data is shared by pointer, so the copy depends on the
// same stored string as the original.
TCrsTreeNode* CopyTreeNode(const TCrsTreeNode& node, TCrsTreeNode& newParent) {
    return newParent.Add(node.Caption, node.Icon, node.Data);
}

// --- connection ---------------------------------------------------------------

TCoordinateSystemDB::~TCoordinateSystemDB() { Disconnect(); }

void TCoordinateSystemDB::Connect() {
    OpenDatabase(CrsDatabasePath());
    // Filled in only when still empty, so a language set before connecting is kept.
    if (Language.empty()) Language = "en-US";
}

void TCoordinateSystemDB::OpenDatabase(const std::string& path) {
    // The old connection goes first, so a failed open leaves no database connected and later
    // queries cannot reach the previous one by mistake.
    Disconnect();
    DatabasePath = path;
    if (path.empty() || !std::filesystem::exists(path)) throw ExceptionWide(FormatText("File \"%s\" not found", path));
    file_.reset(new sqlbridge::ReadOnlyFile(path));
    if (!*file_) {
        // The message is copied out before Disconnect destroys the file object that supplies it.
        const std::string message = file_->Error();
        Disconnect();
        throw ExceptionQVX(path + ": " + message);
    }
    db_ = file_->Handle();
    // A damaged file shows itself here, with the SQLite message.
    sqlbridge::Statement check(db_, "SELECT count(*) FROM sqlite_master");
    if (!check.Ok() || check.Step() != SQLITE_ROW) {
        const std::string message = check.Message();
        Disconnect();
        throw ExceptionQVX(path + ": " + message);
    }
}

void TCoordinateSystemDB::FileCloser::operator()(sqlbridge::ReadOnlyFile* file) const { delete file; }

// db_ is a handle borrowed from file_, so it is cleared before its owner goes and does not dangle.
void TCoordinateSystemDB::Disconnect() {
    db_ = nullptr;
    file_.reset();
}

// Other ids leave Language as it was.
void TCoordinateSystemDB::SetLanguage(int languageId) {
    if (languageId == 1033) Language = "en-US";
}

// Nodes keep the returned address, so texts_ must be a container that does not move its elements
// when it grows at the end. Texts are added even when equal to an earlier one.
const std::string* TCoordinateSystemDB::StoreText(std::string text) {
    texts_.push_back(std::move(text));
    return &texts_.back();
}

RTransList TCoordinateSystemDB::InitTransListRecord() const {
    RTransList r;
    r[0] = DatabasePath;
    r[1] = "CSG_WGS_84";
    r[12] = Language;
    return r;
}

// --- the tree -----------------------------------------------------------------

void TCoordinateSystemDB::FillTree(TCrsTree& tree, int mode) {
    // Mode is stored before anything is filled because FillOneFavoriteNode and AddSystemRows read
    // it to decide which rows to show.
    Mode = mode;
    if (mode == 0) {
        tree.AddRoot("Coordinate Systems", 8, 0);
        FillCrsLevel(tree, nullptr);
    }
    tree.AddRoot(TQVX_ResStrings::Instance().GetStr(705), 10, 2);
    FillFavorites(tree, nullptr);
    const bool projectOpen = ProjectDb() != nullptr;
    // Mode 1 gets this root even with no project open, since FillProjectSystems may then read the
    // parameter database instead. Modes 5 and 7 show it only with an open project.
    if (mode == 1 || ((mode == 5 || mode == 7) && projectOpen)) {
        TCrsTreeNode* p = tree.AddRoot(TQVX_ResStrings::Instance().GetStr(296), 7, 3);
        FillProjectSystems(tree, *p);
    }
    if (mode == 5) {
        TCrsTreeNode* p = tree.AddRoot("Reference Points", 19, 5);
        FillReferencePointSystems(tree, *p);
    }
}

// With no start node this fills the root numbered 0; otherwise it fills the children of start, not
// start itself. Nodes that already have children are skipped, so a repeated call does not double
// them.
void TCoordinateSystemDB::FillCrsLevel(TCrsTree& tree, TCrsTreeNode* start) {
    if (!start) {
        if (TCrsTreeNode* root = tree.FindRootNode(0); root && !root->HasChildren()) FillOneCrsNode(*root, true);
        return;
    }
    // Children may be removed while filling (vertical systems without geoids).
    std::vector<TCrsTreeNode*> children;
    for (auto& c : start->Children) children.push_back(c.get());
    for (TCrsTreeNode* c : children)
        if (!c->HasChildren()) FillOneCrsNode(*c, false);
}

void TCoordinateSystemDB::FillOneCrsNode(TCrsTreeNode& node, bool isRoot) {
    // The key decides what the node is: empty for the root, "CSV..." for a vertical system,
    // another "CS..." for a plain system, and anything else for a group. The CSV test has to come
    // first because such keys also begin with CS. The key is a copy, so it does not depend on the
    // node.
    const std::string key = isRoot ? std::string() : node.Text();
    if (StartsWithNoCase(key, "CSV")) {
        // A key may hold an id and a zone parted by a line break: "CSV1\r\nZ2" gives id "CSV1" and
        // zone "Z2", while "CSV1" alone gives an empty zone.
        const size_t crlf = key.find("\r\n");
        const std::string id = crlf == std::string::npos ? key : key.substr(0, crlf);
        const std::string zone = crlf == std::string::npos ? std::string() : key.substr(crlf + 2);
        const std::string list = FetchGeoidList(DatabasePath, id, zone, Language);
        XmlScanner s;
        if (s.Load(list)) {
            std::string name;
            const std::string* last = nullptr;
            // The scan carries state from part to part: the Transformations tag supplies the name,
            // text parts replace last, and the closing TransformationID tag joins the two into a
            // node. Text is therefore stored before it is known whether a node will use it.
            while (s.Scan()) {
                const XmlPart& p = s.Current();
                if (p.kind == XmlPart::Content || p.kind == XmlPart::CData)
                    last = StoreText(p.text);
                else if ((p.kind == XmlPart::StartTag || p.kind == XmlPart::EmptyTag) && p.Is("Transformations"))
                    name = p.Attribute("TransformationName");
                else if (p.kind == XmlPart::EndTag && p.Is("TransformationID") && last)
                    node.Add(name, 5, last);
            }
        }
        // A vertical system without transformations offers nothing to choose and is taken out.
        // Remove destroys the node this reference points to, so nothing may touch it afterwards.
        // This is also why FillCrsLevel walks a copy of the child list.
        if (!node.HasChildren() && node.Parent) node.Parent->Remove(&node);
        return;
    }
    // A plain system is a leaf, so no group queries are run for it.
    if (StartsWithNoCase(key, "CS")) return;
    {
        auto q =
            CrsQuery(db_,
                     isRoot ? "SELECT CoordinateSystemGroups.GroupID, LocalizedNames.LocalizedName FROM CoordinateSystemGroups "
                              "INNER JOIN LocalizedNames ON CoordinateSystemGroups.GroupID = LocalizedNames.ObjectID "
                              "WHERE CoordinateSystemGroups.ParentGroup IS NULL"
                            : "SELECT CoordinateSystemGroups.GroupID, LocalizedNames.LocalizedName FROM CoordinateSystemGroups "
                              "INNER JOIN LocalizedNames ON CoordinateSystemGroups.GroupID = LocalizedNames.ObjectID "
                              "WHERE CoordinateSystemGroups.ParentGroup = ?",
                     isRoot ? std::initializer_list<sqlbridge::Statement::Value>{}
                            : std::initializer_list<sqlbridge::Statement::Value>{key});
        // The join yields one row per stored name, so an object with several names can repeat. A
        // run of equal ids gives one node with the first name; equal ids that are not adjacent
        // would give two. The first flag keeps an empty id in the first row from being taken for a
        // repeat.
        std::string previous;
        bool first = true;
        while (q.Row()) {
            const std::string id = q.Text(0);
            if (!first && id == previous) continue;
            first = false;
            previous = id;
            node.Add(isRoot && id == "GRP_CONTINENTS" ? std::string("Regional") : q.Text(1), 7, StoreText(id));
        }
    }
    {
        // Systems without a zone come from this query and zoned ones from the next. For the root
        // the key is empty, so both then look for rows whose GroupID is an empty string.
        auto q = CrsQuery(db_,
                          "SELECT CoordinateSystems.CoordinateSystemType, CoordinateSystems.CoordinateSystemID, "
                          "LocalizedNames.LocalizedName FROM CoordinateSystems INNER JOIN LocalizedNames ON "
                          "CoordinateSystems.CoordinateSystemID = LocalizedNames.ObjectID WHERE "
                          "CoordinateSystems.CoordinateSystemZN = '' AND CoordinateSystems.GroupID = ?",
                          {key});
        std::string previous;
        bool first = true;
        while (q.Row()) {
            const std::string id = q.Text(1);
            if (!first && id == previous) continue;
            first = false;
            previous = id;
            node.Add(q.Text(2), ImageOfKind(q.Text(0), true), StoreText(id));
        }
    }
    {
        auto q = CrsQuery(db_,
                          "SELECT CoordinateSystems.CoordinateSystemType, CoordinateSystems.CoordinateSystemID, "
                          "CoordinateSystems.CoordinateSystemZN, LocalizedNames.LocalizedName, LocalizedNames_1.LocalizedName "
                          "FROM (CoordinateSystems INNER JOIN LocalizedNames ON CoordinateSystems.CoordinateSystemID = "
                          "LocalizedNames.ObjectID) INNER JOIN LocalizedNames AS LocalizedNames_1 ON "
                          "CoordinateSystems.CoordinateSystemZN = LocalizedNames_1.ObjectID WHERE "
                          "CoordinateSystems.CoordinateSystemZN <> '' AND CoordinateSystems.GroupID = ?",
                          {key});
        std::string previous;
        bool first = true;
        while (q.Row()) {
            // A system appears once per zone, so repeats are judged by id and zone together. The
            // same joined text becomes the node's key, in the form that is split at the top of
            // this method for vertical systems.
            const std::string k = q.Text(1) + "\r\n" + q.Text(2);
            if (!first && k == previous) continue;
            first = false;
            previous = k;
            node.Add(q.Text(3) + " | " + q.Text(4), ImageOfKind(q.Text(0), true), StoreText(k));
        }
    }
}

int TCoordinateSystemDB::FindSystems(TCrsTreeNode& node, const std::string& text, int limit) {
    const std::string wanted = TrimControls(text);
    // Empty input has to stop here: its pattern would be "%%", which matches every name.
    if (wanted.empty()) return 0;
    // The text is a bound value inside a LIKE pattern; its own % and _ match themselves.
    std::string pattern = "%";
    for (char c : wanted) {
        // Typing 50%_a gives the pattern %50\%\_a%, which looks for those very characters. The
        // backslash is escaped too because the query names it as the escape character.
        if (c == '%' || c == '_' || c == '\\') pattern += '\\';
        pattern += c;
    }
    pattern += '%';
    // The code is compared in full, not as a part: "epsg:4326" and "4326" both end up as
    // "EPSG:4326". The name pattern still uses the text as typed, so one search covers names and
    // codes.
    std::string code = wanted;
    if (StartsWithNoCase(code, "EPSG:")) code = TrimControls(code.substr(5));
    // The zone name is joined with LEFT JOIN and its language test sits in the join condition;
    // moved to WHERE, it would drop the systems that have no zone. Names are searched in the
    // joined form "system | zone", so a text spanning both parts can match.
    auto q = CrsQuery(db_,
                      "SELECT cs.CoordinateSystemType, cs.CoordinateSystemID, cs.CoordinateSystemZN, n1.LocalizedName, "
                      "COALESCE(n2.LocalizedName, '') FROM CoordinateSystems cs "
                      "INNER JOIN LocalizedNames n1 ON cs.CoordinateSystemID = n1.ObjectID AND n1.LanguageID = ? "
                      "LEFT JOIN LocalizedNames n2 ON cs.CoordinateSystemZN = n2.ObjectID AND n2.LanguageID = ? "
                      "WHERE (n1.LocalizedName || ' | ' || COALESCE(n2.LocalizedName, '')) LIKE ? ESCAPE '\\' "
                      "OR cs.InformationSource = ? ORDER BY n1.LocalizedName, n2.LocalizedName",
                      {Language, Language, pattern, "EPSG:" + code});
    int added = 0;
    // The limit is tested before stepping, so a limit of 0 or less adds nothing and no row is read
    // beyond the last one wanted.
    while (added < limit && q.Row()) {
        const std::string zone = q.Text(2);
        if (zone.empty()) {
            node.Add(q.Text(3), ImageOfKind(q.Text(0), true), StoreText(q.Text(1)));
        } else {
            node.Add(q.Text(3) + " | " + q.Text(4), ImageOfKind(q.Text(0), true), StoreText(q.Text(1) + "\r\n" + zone));
        }
        ++added;
    }
    return added;
}

// Root 2 is the one root with a query; others get empty text. The query takes one bound value, the
// folder id. Renaming, moving and deleting a favourite use it as well, so they see the same rows
// as the tree before its mode filter.
std::string FavoritesQueryForRoot(int rootData) {
    if (rootData != 2) return {};
    return "SELECT * FROM FavoritesCoordSys WHERE (FavoritesCoordSys.GroupID = ?) and (FavoritesCoordSys.Favorite = "
           "True) and (FavoritesCoordSys.[User] = False) ORDER BY FavoritesCoordSys.GroupID";
}

// The 1 given for root 2 is the group type that FillOneFavoriteNode and DeleteFolderTree select
// by; a folder stored with another type would not be listed.
int GroupTypeForRoot(int rootData) { return rootData == 2 ? 1 : 0; }

void TCoordinateSystemDB::FillFavorites(TCrsTree& tree, TCrsTreeNode* start) { FillFavoriteLevel(tree, start, 10, 2); }

// A null start fills the root with the given number, and otherwise the children of start are
// filled. Filling only adds below each child, so the list being walked does not change.
void TCoordinateSystemDB::FillFavoriteLevel(TCrsTree& tree, TCrsTreeNode* start, int rootIcon, int rootData) {
    if (!start) {
        if (TCrsTreeNode* root = tree.FindRootNode(rootData)) FillOneFavoriteNode(*root, rootIcon, true);
        return;
    }
    for (auto& c : start->Children) FillOneFavoriteNode(*c, rootIcon, false);
}

void TCoordinateSystemDB::FillOneFavoriteNode(TCrsTreeNode& node, int rootIcon, bool isRoot) {
    // Nodes that already have children and nodes that show neither a folder nor the root icon are
    // left alone, so systems are not queried as folders.
    if (node.HasChildren() || (node.Icon != 7 && node.Icon != rootIcon)) return;
    // Text data means a definition, not a folder id; Integer() would read it as 0 and list the top
    // level beneath it.
    if (!isRoot && !std::holds_alternative<int>(node.Data)) return;
    const int folder = isRoot ? 0 : node.Integer();
    TXNV_Database* db = ParamDb();
    {
        auto rs = db->OpenRecordsetBound("SELECT * FROM Groups WHERE (Groups.Type = 1) and (Groups.ParentGID = ?)", {folder});
        for (; !rs->Eof(); rs->MoveNext()) node.Add(rs->GetString("Name"), 7, rs->GetInteger("GroupID"));
    }
    auto rs = db->OpenRecordsetBound(FavoritesQueryForRoot(2), {folder});
    for (; !rs->Eof(); rs->MoveNext()) {
        const std::string d = rs->GetString("Datum");
        const std::string type = rs->GetString("Type");
        // m is the place of the marker and l that of the transform list, counted from 1 with 0 for
        // absent. So l < m is true when the list comes first and also when a marker exists without
        // a list: a marker at 40 and no list gives 0 < 40. Mode 8 looks for a different marker,
        // and the tests below then refer to that one.
        const size_t m = Position(d, Mode == 8 ? "<UserDatum" : "<Localization");
        const size_t l = Position(d, "<TRANSFORM_LIST");
        bool add = false;
        int icon = ImageOfKind(type, true);
        switch (Mode) {
            case 2:
                add = m > 0;
                // Mode 2 lists each system that has the marker, and the order of marker and list
                // affects just the icon.
                icon = ImageOfKind(type, l < m);
                break;
            case 3:
                add = m > 0 && l < m;
                break;
            case 4:
                add = type == "LOCAL";
                break;
            case 8:
                add = m > 0;
                break;
            default:
                // By default a system shows if it has no marker or if its list stands before the
                // marker. With the list at 40 and the marker at 90 it is added; with the marker at
                // 40 and the list at 90 it is left out.
                add = m == 0 || l < m;
        }
        if (add) node.Add(rs->GetString("Name"), icon, StoreText(d));
    }
}

void TCoordinateSystemDB::AddSystemRows(TCrsTreeNode& node, TXNV_Recordset& rs, bool) {
    for (; !rs.Eof(); rs.MoveNext()) {
        const std::string d = rs.GetString("Datum");
        const std::string type = rs.GetString("Type");
        const size_t m = Position(d, Mode == 8 ? "<UserDatum" : "<Localization");
        const size_t l = Position(d, "<TRANSFORM_LIST");
        // These rules differ from those for favourites: mode 2 goes by the stored type instead of
        // the marker, and modes 3 and 4 follow the default rule.
        const bool add = Mode == 2 ? type == "LOCAL" : Mode == 8 ? m > 0 : (m == 0 || l < m);
        if (add) node.Add(rs.GetString("Name"), ImageOfKind(type, true), StoreText(d));
    }
}

void TCoordinateSystemDB::FillProjectSystems(TCrsTree&, TCrsTreeNode& node) {
    // With the flag set, the systems come from parameter database rows that are neither favourites
    // nor user systems, and only if the ApplyLastProjectCS setting is on. That path needs no open
    // project; the other one leaves the node empty without it.
    if (ProjectListFlag) {
        const TQVX_Params* p = ProcessParams();
        if (!p || !p->ApplyLastProjectCS) return;
        auto rs = ParamDb()->OpenRecordset(
            "SELECT * FROM FavoritesCoordSys WHERE (((FavoritesCoordSys.Favorite)=False) AND "
            "((FavoritesCoordSys.[User])=False))");
        AddSystemRows(node, *rs, false);
        return;
    }
    TXNV_Database* project = ProjectDb();
    if (!project) return;
    auto rs = project->OpenRecordset("SELECT * FROM AldoraCoordSys");
    AddSystemRows(node, *rs, true);
}

void TCoordinateSystemDB::FillReferencePointSystems(TCrsTree&, TCrsTreeNode& node) {
    auto rs = ParamDb()->OpenRecordset("SELECT * FROM ReferencePoint");
    for (; !rs->Eof(); rs->MoveNext()) {
        const std::string text = rs->GetString("CoordSysDatum");
        if (text.empty()) continue;
        const CoordSysXml cs = ReadCoordSysXml(text);
        if (cs.Definition.empty()) continue;
        // Many points can share one system, so a definition is added once, under the name found
        // first. Blanks, tabs and line breaks are ignored in the comparison: "<A> <B>" and
        // "<A>\r\n<B>" count as equal.
        const bool known = std::any_of(node.Children.begin(), node.Children.end(), [&](const auto& c) {
            auto squeeze = [](std::string t) {
                std::erase_if(t, [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; });
                return t;
            };
            return squeeze(c->Text()) == squeeze(cs.Definition);
        });
        if (!known) node.Add(cs.Name, ImageOfKind(cs.Kind, true), StoreText(cs.Definition));
    }
}

// --- transformations and names -------------------------------------------------

void TCoordinateSystemDB::FillTransformations(const RTransList& request, std::vector<std::string>& definitions,
                                              std::vector<std::string>* names, int* selected) {
    // The lists are cleared up front, so a reply without a transform list leaves them empty. In
    // that case selected is not written, and the caller must have given it a starting value.
    definitions.clear();
    if (names) names->clear();
    const std::string whole = FetchTransListRec(request);
    std::string text = whole;
    const size_t lf = text.find('\n');
    if (lf != std::string::npos && text.rfind("<?xml", 0) == 0) text.erase(0, lf + 1);
    const size_t hs = text.find("<TRANSFORM_LIST");
    if (hs == std::string::npos) return;
    const size_t he = text.find('>', hs);
    if (he == std::string::npos) return;
    // The list's opening tag is repeated around each transform, so an entry in definitions is a
    // complete one-transform list that can be used by itself.
    const std::string header = text.substr(hs, he - hs + 1);
    text.erase(0, he + 1);
    static constexpr std::string_view kEnd = "</TRANSFORM>";
    for (;;) {
        size_t b = text.find("<TRANSFORM");
        // "<TRANSFORM_LIST" of the closing tag is no transform.
        while (b != std::string::npos && text.compare(b, 15, "<TRANSFORM_LIST") == 0) b = text.find("<TRANSFORM", b + 1);
        if (b == std::string::npos) break;
        const size_t e = text.find(kEnd, b);
        if (e == std::string::npos) break;
        std::string span = text.substr(b, e + kEnd.size() - b);
        // Cutting off the part already handled is what moves the loop forward. A transform without
        // its closing tag ends the loop and is not returned.
        text.erase(0, e + kEnd.size());
        MarkTransformSelected(span);
        if (names) {
            // The name is the first quoted value in the span, so it depends on the order of the
            // attributes. If no quoted value is found an empty name is still added, which keeps
            // names and definitions matched by index.
            const size_t q1 = span.find('"');
            const size_t q2 = q1 == std::string::npos ? q1 : span.find('"', q1 + 1);
            names->push_back(q2 == std::string::npos ? std::string() : span.substr(q1 + 1, q2 - q1 - 1));
        }
        definitions.push_back(header + span + "</TRANSFORM_LIST>");
    }
    if (selected) {
        *selected = 0;
        if (names) {
            // The wanted name is read from the reply as fetched, because the spans have since gone
            // through MarkTransformSelected. Without names, or without a match, the selection
            // stays at the first entry.
            const std::string want = SelectedTransformName(whole);
            for (size_t i = 0; i < names->size(); ++i)
                if ((*names)[i] == want) {
                    *selected = static_cast<int>(i);
                    break;
                }
        }
    }
}

std::string TCoordinateSystemDB::GetLocalizedName(const std::string& objectId) {
    // No language is asked for, so an object with several names gives whichever row comes first;
    // an unknown id gives empty text.
    auto q = CrsQuery(db_, "SELECT LocalizedName FROM LocalizedNames WHERE LocalizedNames.ObjectID = ?", {objectId});
    return q.Row() ? q.Text(0) : std::string();
}

std::string TCoordinateSystemDB::FindTransformationId(const std::string& fileName) {
    auto q =
        CrsQuery(db_, "SELECT TransformationID FROM TransformationValues WHERE TransformationValues.StringValue = ?", {fileName});
    return q.Row() ? q.Text(0) : std::string();
}

std::array<std::string, 10> TCoordinateSystemDB::DescribeDefinition(const std::string& definition, bool skipNames) {
    // Slots 0 to 3 hold the system, zone, vertical system and vertical zone ids, and slot 4 the
    // transformation. Slots 5 to 9 hold the names belonging to slots 0 to 4, so the name of slot 2
    // is in slot 7.
    std::array<std::string, 10> r;
    const TargetIds ids = ReadTargetIds(definition);
    r[0] = ids.Id;
    r[1] = ids.Zone;
    r[2] = ids.VerticalId;
    r[3] = ids.VerticalZone;
    // EnsureTransformFiles replaces its argument with the first file name, so it is given a copy.
    // The call can ask the user about a download and can throw if that fails.
    std::string first = definition;
    EnsureTransformFiles(first);
    r[4] = first;
    if (!first.empty()) {
        const std::string t = FindTransformationId(first);
        if (!t.empty())
            r[4] = t;
        else
            r[9] = first;
    }
    if (!skipNames) {
        auto q =
            CrsQuery(db_, "SELECT ObjectID, LocalizedName FROM LocalizedNames WHERE LocalizedNames.ObjectID IN (?, ?, ?, ?, ?)",
                     {r[0], r[1], r[2], r[3], r[4]});
        // Rows arrive in no set order, so each is matched to its slot by id. Further rows for the
        // same id overwrite the name found before.
        while (q.Row()) {
            const std::string id = q.Text(0);
            for (int i = 0; i < 5; ++i)
                if (r[static_cast<size_t>(i)] == id) {
                    r[static_cast<size_t>(5 + i)] = q.Text(1);
                    break;
                }
        }
    }
    return r;
}

std::array<std::string, 10> DescribeDefinitionOnce(const std::string& definition) {
    // Opens a connection of its own for this one call and closes it on return. The result consists
    // of plain strings, so nothing in it refers to the closed database.
    TCoordinateSystemDB db;
    db.Connect();
    return db.DescribeDefinition(definition, false);
}

// --- files a definition names --------------------------------------------------

bool EnsureTransformFiles(std::string& definition) {
    // The argument works both ways: it comes in as a definition and goes out as the first file
    // name it lists, or empty if it lists none. The original is kept because the reload below
    // needs the full definition.
    const std::string original = definition;
    const auto files = ListTransformFiles(original);
    definition = files.empty() ? std::string() : files.front();
    const std::string geoData = WExtractFilePath(CrsDatabasePath());
    for (const std::string& file : files) {
        // Names from definitions stay plain names inside GeoData; others are never looked up or fetched.
        if (!IsPlainFileName(file)) continue;
        if (std::filesystem::exists(geoData + file)) continue;
        const auto& s = Services();
        const std::string question = "Geoid \"" + geoData + file + "\" not found. Download rigth now?";
        // Without a prompt installed, or when the user declines, the file stays absent and the
        // loop goes on to the next one. Only an accepted download that does not succeed throws.
        if (!s.ConfirmDownload || !s.ConfirmDownload(question)) continue;
        if (!s.DownloadTransformFile || !s.DownloadTransformFile(file))
            throw ExceptionQVX("Geoid downloading failed. Update \"GeoData\" from " + s.DownloadSite + ".");
        // Systems of the open project that use this definition are loaded again now that a file
        // they name has arrived.
        ReloadProjectSystemsByDefinition(original);
    }
    return true;
}

void ReloadProjectSystemsByDefinition(const std::string& definition) {
    if (!ProjectDb() || !Services().ProjectCoordSystems) return;
    for (TQVX_YQVCoordSys* cs : Services().ProjectCoordSystems())
        if (cs && SameDefinitionText(cs->GetDefinition(), definition)) cs->LoadProjectRow();
}

// --- row writers ------------------------------------------------------------------

int WriteFavoriteRow(const std::string& name, const std::string& definition, int groupId, const std::string& replaced,
                     int rootData) {
    auto rs = ParamDb()->OpenRecordsetBound("SELECT * FROM FavoritesCoordSys WHERE FavoritesCoordSys.GroupID = ?", {groupId});
    // An empty replaced text means the definition is its own search key, so saving the same
    // definition twice in a folder updates one row. Otherwise the row holding the old definition
    // is rewritten. The comparison is exact because this function stores the text untrimmed.
    const std::string& wanted = replaced.empty() ? definition : replaced;
    bool found = false;
    for (; !rs->Eof(); rs->MoveNext())
        if (rs->GetString("Datum") == wanted) {
            found = true;
            break;
        }
    if (found)
        rs->Edit();
    else
        rs->AddNew();
    // The id is read before Update, so for a new row this relies on AddNew having assigned it
    // already.
    const int id = rs->GetInteger("CoordSysID");
    const TargetIds ids = ReadTargetIds(definition);
    rs->SetValue("Name", name);
    rs->SetValue("Type", KindTextOfId(ids.Id));
    rs->SetValue("SystemID", ids.Id);
    rs->SetValue("SystemZN", ids.Zone);
    rs->SetValue("VSystemID", ids.VerticalId);
    rs->SetValue("VSystemZN", ids.VerticalZone);
    rs->SetValue("Datum", definition);
    rs->SetValue("GroupID", groupId);
    // The flags match the filter in FavoritesQueryForRoot; without them the new row would not be
    // listed. For other roots they are left untouched.
    if (rootData == 2) {
        rs->SetValue("Favorite", true);
        rs->SetValue("User", false);
    }
    rs->Update();
    return id;
}

void WriteCoordSysRecord(TXNV_Recordset& rs, const std::string& name, const std::string& definition, const std::string& kind,
                         bool isNew) {
    // Sets fields only: the caller must have called Edit or AddNew before and must call Update
    // after. An empty kind is worked out from the system id.
    const TargetIds ids = ReadTargetIds(definition);
    rs.SetValue("Name", name);
    rs.SetValue("Type", kind.empty() ? KindTextOfId(ids.Id) : kind);
    rs.SetValue("SystemID", ids.Id);
    rs.SetValue("SystemZN", ids.Zone);
    rs.SetValue("VSystemID", ids.VerticalId);
    rs.SetValue("VSystemZN", ids.VerticalZone);
    rs.SetValue("Datum", TrimControls(definition));
    // The GUID is the system's identity across databases: only a new row gets one.
    if (isNew) {
        TGUID g;
        StringToGUID(GuidToText(NewGUID()), g);
        rs.SetGUID("SysGuid", g);
    }
}

void StoreFavoriteSystem(TXNV_Database& db, int groupId, const std::string& name, const std::string& definition,
                         const std::string& kind) {
    auto rs = db.OpenRecordsetBound(
        "SELECT * FROM FavoritesCoordSys WHERE GroupID = ? AND Name = ? AND Favorite <> 0 ORDER BY GroupID", {groupId, name});
    // A favourite is found here by folder and name, not by definition, so storing under a name
    // already used in the folder replaces that system's definition. An updated row keeps its GUID.
    const bool isNew = rs->Eof();
    if (isNew)
        rs->AddNew();
    else
        rs->Edit();
    rs->SetValue("GroupID", groupId);
    rs->SetValue("Favorite", true);
    WriteCoordSysRecord(*rs, name, definition, kind, isNew);
    rs->Update();
}

int WriteProjectRow(const std::string& name, const std::string& definition, const std::string& replaced) {
    TXNV_Database* project = ProjectDb();
    if (!project) throw ExceptionQVX("No project is open");
    auto rs = project->OpenRecordset("SELECT * FROM AldoraCoordSys");
    // Rows hold the definition trimmed: compare it so, or every save would add a row.
    const std::string wanted = TrimControls(replaced.empty() ? definition : replaced);
    bool found = false;
    for (; !rs->Eof(); rs->MoveNext())
        if (TrimControls(rs->GetString("Datum")) == wanted) {
            found = true;
            break;
        }
    if (found)
        rs->Edit();
    else
        rs->AddNew();
    const int id = rs->GetInteger("CoordSysID");
    // A row that was found is passed as not new, so its GUID survives the change of name or
    // definition.
    WriteCoordSysRecord(*rs, name, definition, "", !found);
    rs->Update();
    return id;
}

std::vector<int> WriteProjectCoordSys(const std::vector<ProjectSystemEntry>& systems) {
    TXNV_Database* project = ProjectDb();
    if (!project) throw ExceptionQVX("No project is open");
    struct Existing {
        int Id;
        std::string Datum;
        // Marks a row as claimed, so two equal definitions in the list take two different rows.
        bool Used = false;
    };
    std::vector<Existing> rows;
    {
        // The rows are read in id order and the recordset is closed before the transaction starts.
        // Among equal definitions the lowest id is claimed first.
        auto rs = project->OpenRecordset("SELECT CoordSysID, Datum FROM AldoraCoordSys ORDER BY CoordSysID");
        for (; !rs->Eof(); rs->MoveNext()) rows.push_back({rs->GetInteger("CoordSysID"), TrimControls(rs->GetString("Datum"))});
    }
    std::vector<int> ids;
    project->BeginTrans();
    try {
        // Makes the table match the list while keeping the ids of systems that stay. With rows
        // 1:A, 2:B and 3:A and the list A, A, C, rows 1 and 3 are updated, C is inserted and row 2
        // is deleted. The returned ids follow the order of the list.
        for (const ProjectSystemEntry& e : systems) {
            const std::string wanted = TrimControls(e.Definition);
            auto it = std::find_if(rows.begin(), rows.end(), [&](const Existing& r) { return !r.Used && r.Datum == wanted; });
            if (it != rows.end()) {
                it->Used = true;
                auto rs = project->OpenRecordsetBound("SELECT * FROM AldoraCoordSys WHERE CoordSysID = ?", {it->Id});
                rs->Edit();
                WriteCoordSysRecord(*rs, e.Caption, e.Definition, "", false);
                rs->Update();
                ids.push_back(it->Id);
            } else {
                // Asking for id 0 opens the table for adding without loading its rows, given that
                // no row has that id.
                auto rs = project->OpenRecordset("SELECT * FROM AldoraCoordSys WHERE CoordSysID = 0");
                rs->AddNew();
                ids.push_back(rs->GetInteger("CoordSysID"));
                WriteCoordSysRecord(*rs, e.Caption, e.Definition, "", true);
                rs->Update();
            }
        }
        // Leftover rows are known only after the whole list has claimed its own, so deleting has
        // to come last.
        for (const Existing& r : rows)
            if (!r.Used) project->ExecuteBound("DELETE FROM AldoraCoordSys WHERE CoordSysID = ?", {r.Id});
        project->CommitTrans();
    } catch (...) {
        // A failure at any entry undoes the updates, inserts and deletions together, and the
        // caller gets the original exception.
        project->Rollback();
        throw;
    }
    return ids;
}

std::string ProjectSystemDefinition(int coordSysId) {
    TXNV_Database* project = ProjectDb();
    // No open project, an id of 0 or less and an id without a row all give empty text, so a caller
    // cannot tell them apart.
    if (!project || coordSysId <= 0) return {};
    auto rs = project->OpenRecordsetBound("SELECT Datum FROM AldoraCoordSys WHERE CoordSysID = ?", {coordSysId});
    return rs->Eof() ? std::string() : rs->GetString("Datum");
}

int AddFavoriteFolder(int parentGroupId, const std::string& name) {
    auto rs = ParamDb()->OpenRecordset("SELECT * FROM Groups WHERE GroupID = 0");
    rs->AddNew();
    // As with the systems, the id is read between AddNew and Update. A parent id of 0 puts the
    // folder at the top level.
    const int id = rs->GetInteger("GroupID");
    rs->SetValue("ParentGID", parentGroupId);
    rs->SetValue("Name", name);
    rs->SetValue("Type", GroupTypeForRoot(2));
    rs->Update();
    return id;
}

void RenameFavoriteFolder(int groupId, const std::string& name) {
    ParamDb()->ExecuteBound("UPDATE Groups SET Name = ? WHERE GroupID = ?", {name, groupId});
}

namespace {

void DeleteFolderTree(TXNV_Database& db, int groupId, int depth) {
    // Group rows form a tree; a damaged file with a cycle must not recurse forever.
    if (depth > 256) throw ExceptionQVX("Favourite folders nest too deep");
    // The child ids are collected and the recordset is closed before recursing, so no level holds
    // rows open while deeper levels delete from the same table.
    std::vector<int> children;
    {
        auto rs =
            db.OpenRecordsetBound("SELECT GroupID FROM Groups WHERE (Groups.Type = 1) and (Groups.ParentGID = ?)", {groupId});
        for (; !rs->Eof(); rs->MoveNext()) children.push_back(rs->GetInteger("GroupID"));
    }
    // A folder stored as its own parent is skipped here; longer cycles run into the depth limit
    // above.
    for (int child : children)
        if (child != groupId) DeleteFolderTree(db, child, depth + 1);
    db.ExecuteBound("DELETE FROM Groups WHERE GroupID = ?", {groupId});
    db.ExecuteBound("DELETE FROM FavoritesCoordSys WHERE GroupID = ?", {groupId});
}

}  // namespace

void DeleteFavoriteFolder(int groupId) {
    TXNV_Database* db = ParamDb();
    // The transaction matters because subfolders are deleted before their parent: if the depth
    // limit throws halfway, the folders already removed come back.
    db->BeginTrans();
    try {
        DeleteFolderTree(*db, groupId, 0);
        db->CommitTrans();
    } catch (...) {
        db->Rollback();
        throw;
    }
}

bool RenameFavoriteSystem(int groupId, const std::string& definition, const std::string& name) {
    auto rs = ParamDb()->OpenRecordsetBound(FavoritesQueryForRoot(2), {groupId});
    // Renames the first match and stops, unlike DeleteFavoriteSystem and MoveFavoriteSystem, which
    // handle all rows with the same definition in the folder. False means no row matched.
    for (; !rs->Eof(); rs->MoveNext())
        if (rs->GetString("Datum") == definition) {
            rs->Edit();
            rs->SetValue("Name", name);
            rs->Update();
            return true;
        }
    return false;
}

int DeleteFavoriteSystem(int groupId, const std::string& definition) {
    TXNV_Database* db = ParamDb();
    // Ids are gathered first so that rows are not deleted from under the recordset being read. The
    // result is the number of rows removed, 0 when none matched.
    std::vector<int> ids;
    {
        auto rs = db->OpenRecordsetBound(FavoritesQueryForRoot(2), {groupId});
        for (; !rs->Eof(); rs->MoveNext())
            if (rs->GetString("Datum") == definition) ids.push_back(rs->GetInteger("CoordSysID"));
    }
    for (int id : ids) db->ExecuteBound("DELETE FROM FavoritesCoordSys WHERE CoordSysID = ?", {id});
    return static_cast<int>(ids.size());
}

bool FolderIsWithin(int newParentId, int groupId) {
    TXNV_Database* db = ParamDb();
    // Climbs from the proposed parent towards the top and looks for the folder on the way. If 5
    // lies in 3 and 3 in 1, a move of 1 into 5 visits 5, 3 and 1 and is refused. The start itself
    // counts, so a folder cannot be moved into itself.
    int at = newParentId;
    for (int guard = 0; at != 0 && guard < 256; ++guard) {
        if (at == groupId) return true;
        dao::Variant parent;
        db->QueryValueBound("SELECT ParentGID FROM Groups WHERE GroupID = ?", {at}, 0, parent);
        // A null parent ends the climb as if the top had been reached.
        if (parent.IsNull()) return false;
        at = parent.AsInt32();
    }
    return at != 0;  // a cycle in the stored rows: refuse the move
}

void MoveFavoriteFolder(int groupId, int newParentId) {
    // Group 0 stands for the top level and has no row to move. A refused move returns silently, so
    // the caller gets no sign that nothing changed.
    if (groupId == 0 || FolderIsWithin(newParentId, groupId)) return;
    ParamDb()->ExecuteBound("UPDATE Groups SET ParentGID = ? WHERE GroupID = ?", {newParentId, groupId});
}

int MoveFavoriteSystem(int groupId, const std::string& definition, int newGroupId) {
    TXNV_Database* db = ParamDb();
    std::vector<int> ids;
    {
        auto rs = db->OpenRecordsetBound(FavoritesQueryForRoot(2), {groupId});
        for (; !rs->Eof(); rs->MoveNext())
            if (rs->GetString("Datum") == definition) ids.push_back(rs->GetInteger("CoordSysID"));
    }
    // Rows are updated by id after the reading has ended, since changing GroupID takes them out of
    // the set the query selects.
    for (int id : ids) db->ExecuteBound("UPDATE FavoritesCoordSys SET GroupID = ? WHERE CoordSysID = ?", {newGroupId, id});
    return static_cast<int>(ids.size());
}

void PromoteUserSystemsToFavorites() {
    // ParamDb is not used here because it throws when there is no database, and this step may
    // simply be skipped.
    TXNV_Database* db = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    if (!db) return;
    try {
        // The new values are those FavoritesQueryForRoot filters by, so the rows appear at the top
        // level of the favourites. Running it again changes nothing, as no row is left with User
        // set.
        db->Execute("UPDATE FavoritesCoordSys SET Favorite = True, GroupID = 0, [User] = False WHERE [User] = True");
    } catch (const std::exception&) {
        // Best effort: the chooser works without it.
    }
}

}  // namespace qvx
