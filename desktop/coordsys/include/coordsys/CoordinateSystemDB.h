// The reader of the CRS database CoordinateSystemDB.db3 (opened read-only)
// and the builder of the chooser's tree: the database's groups and systems,
// the user's favourites (parameter database), the project's systems, the
// reference points' systems and the geoids the coordinate library lists for
// vertical systems, filled lazily one level ahead. Also the candidate
// transformations of a system, the description of a definition, the files a
// definition names, and the writers of the favourite and project rows.
// Every outside text reaches SQL as a bound value.
#pragma once

#include "coordsys/YQVCoordSys.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
namespace sqlbridge {
class ReadOnlyFile;
}

namespace qvx {

class TXNV_Database;
class TXNV_Recordset;

// A node of the chooser's tree: caption, icon (normal and selected) and data,
// a small integer or a text kept by the database object.
struct TCrsTreeNode {
    std::string Caption;
    int Icon = 0;
    std::variant<int, const std::string*> Data = 0;
    TCrsTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TCrsTreeNode>> Children;

    bool HasChildren() const { return !Children.empty(); }
    // The text data ("" for integer data).
    std::string Text() const;
    int Integer() const;  // 0 for text data
    TCrsTreeNode* Add(std::string caption, int icon, std::variant<int, const std::string*> data);
    void Remove(TCrsTreeNode* child);
    // Moves the node from its parent to the end of newParent's children.
    void MoveTo(TCrsTreeNode& newParent);
};

struct TCrsTree {
    std::vector<std::unique_ptr<TCrsTreeNode>> Roots;
    TCrsTreeNode* AddRoot(std::string caption, int icon, std::variant<int, const std::string*> data);
    // The first root whose data equals the integer, or null.
    TCrsTreeNode* FindRootNode(int data) const;
};

class TCoordinateSystemDB {
public:
    TCoordinateSystemDB() = default;
    ~TCoordinateSystemDB();
    TCoordinateSystemDB(const TCoordinateSystemDB&) = delete;
    TCoordinateSystemDB& operator=(const TCoordinateSystemDB&) = delete;

    // Opens the CRS database read-only: "File \"%s\" not found" when missing,
    // the SQLite message with the path when it cannot be read.
    void Connect();
    void OpenDatabase(const std::string& path);
    void Disconnect();
    void SetLanguage(int languageId);

    void FillTree(TCrsTree& tree, int mode);
    void FillCrsLevel(TCrsTree& tree, TCrsTreeNode* start);
    // The systems of the database whose name (or "name | zone") holds text,
    // letter case ignored, or whose EPSG code is text, as children of node in
    // the form of the tree's own system nodes; at most limit of them. The
    // number added.
    int FindSystems(TCrsTreeNode& node, const std::string& text, int limit = 200);
    void FillFavorites(TCrsTree& tree, TCrsTreeNode* start);
    void FillProjectSystems(TCrsTree& tree, TCrsTreeNode& node);
    void FillReferencePointSystems(TCrsTree& tree, TCrsTreeNode& node);
    // One-transform definitions of every candidate; names[i] their NAME values;
    // selected the index of the library's selected one (0 when none matches).
    void FillTransformations(const RTransList& request, std::vector<std::string>& definitions,
                             std::vector<std::string>* names = nullptr, int* selected = nullptr);
    std::string GetLocalizedName(const std::string& objectId);
    std::string FindTransformationId(const std::string& fileName);
    // Ids 0..4 (target id, zone, vertical id, vertical zone, transformation) then their names.
    std::array<std::string, 10> DescribeDefinition(const std::string& definition, bool skipNames);
    RTransList InitTransListRecord() const;
    const std::string* StoreText(std::string text);

    int Mode = 0;
    bool ProjectListFlag = false;
    std::string Language;
    std::string DatabasePath;

private:
    void FillFavoriteLevel(TCrsTree& tree, TCrsTreeNode* start, int rootIcon, int rootData);
    void FillOneCrsNode(TCrsTreeNode& node, bool isRoot);
    void FillOneFavoriteNode(TCrsTreeNode& node, int rootIcon, bool isRoot);
    void AddSystemRows(TCrsTreeNode& node, TXNV_Recordset& rows, bool projectRows);
    struct FileCloser {
        void operator()(sqlbridge::ReadOnlyFile* file) const;
    };
    std::unique_ptr<sqlbridge::ReadOnlyFile, FileCloser> file_;
    sqlite3* db_ = nullptr;  // file_'s connection while it is open
    std::deque<std::string> texts_;
};

std::array<std::string, 10> DescribeDefinitionOnce(const std::string& definition);
TCrsTreeNode* AddTreeNode(TCrsTree& tree, TCrsTreeNode* parent, std::string caption, int icon,
                          std::variant<int, const std::string*> data);
TCrsTreeNode* FindRootNode(const TCrsTree& tree, int data);
// The root above a node (the node itself for a root) and that root's integer data.
TCrsTreeNode* RootNodeOf(TCrsTreeNode* node);
int RootDataOf(const TCrsTreeNode* node);
// "ECEF", "GEODETIC", "GRID", "LOCAL" for the icons 0 to 3; empty for any other icon.
std::string KindTextOfImage(int icon);
// Folders, CRS groups and the favourites root: nodes that hold systems rather than being one.
inline bool IsFolderIcon(int icon) { return icon == 7 || icon == 10; }
// Adds a copy of the node (caption, data, icon) as the last child of newParent.
TCrsTreeNode* CopyTreeNode(const TCrsTreeNode& node, TCrsTreeNode& newParent);
// The definition's first file name (empty when none), after each named file
// was found in GeoData or offered for download. Names that are not plain file
// names are refused.
bool EnsureTransformFiles(std::string& definition);
void ReloadProjectSystemsByDefinition(const std::string& definition);
std::string FavoritesQueryForRoot(int rootData);
int GroupTypeForRoot(int rootData);
// Returns the CoordSysID of the written FavoritesCoordSys row.
int WriteFavoriteRow(const std::string& name, const std::string& definition, int groupId, const std::string& replaced,
                     int rootData);
// isNew: the row was just added (it gets a new SysGuid; an edited row keeps its own).
void WriteCoordSysRecord(TXNV_Recordset& rs, const std::string& name, const std::string& definition, const std::string& kind,
                         bool isNew);
int WriteProjectRow(const std::string& name, const std::string& definition, const std::string& replaced);
// The favourite of that name in the group, added or replaced, with its kind.
void StoreFavoriteSystem(TXNV_Database& db, int groupId, const std::string& name, const std::string& definition,
                         const std::string& kind);

struct ProjectSystemEntry {
    std::string Caption;
    std::string Definition;
};
// Makes the project's system table hold exactly these systems, in one
// transaction: a row whose definition survives keeps its CoordSysID and
// SysGuid (other tables and other databases refer to them) and takes the new
// caption; rows no longer listed are deleted; new systems are added. The
// CoordSysIDs of the systems' rows, in the order given.
std::vector<int> WriteProjectCoordSys(const std::vector<ProjectSystemEntry>& systems);
// The definition of the open project's system row; empty when there is no
// such row (or no project).
std::string ProjectSystemDefinition(int coordSysId);

// The favourite folders of the parameter database. Names and ids reach SQL
// only as bound values.
// Adds a folder under parentGroupId (0: the favourites root) and returns its GroupID.
int AddFavoriteFolder(int parentGroupId, const std::string& name);
void RenameFavoriteFolder(int groupId, const std::string& name);
// Deletes the folder, its subfolders and the favourites they hold; 0 deletes
// every folder and every top-level favourite.
void DeleteFavoriteFolder(int groupId);
// Renames the first favourite of the folder holding this definition; false when none does.
bool RenameFavoriteSystem(int groupId, const std::string& definition, const std::string& name);
// Deletes the folder's favourites holding this definition; returns how many.
int DeleteFavoriteSystem(int groupId, const std::string& definition);
// True when moving folder groupId under newParentId would put it inside itself.
bool FolderIsWithin(int newParentId, int groupId);
// Moves a folder under another (0: the root); a move into itself or its own subfolders does nothing.
void MoveFavoriteFolder(int groupId, int newParentId);
// Moves the folder's favourites holding this definition to another folder; returns how many.
int MoveFavoriteSystem(int groupId, const std::string& definition, int newGroupId);
// Every user system becomes a top-level favourite (each chooser does this when it is made);
// a failure is ignored.
void PromoteUserSystemsToFavorites();

}  // namespace qvx
