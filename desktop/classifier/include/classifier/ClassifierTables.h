// The program's feature classifier in the parameter database: folders in
// Groups (Type 2, a tree through ParentGID), codes in ClassifierRecognize
// (Group 0 is the folder "Default", -1 a code of no folder), their symbol
// styles in SymbolProps and their attributes in Attributes (Type 2).
#pragma once

#include "utils/Progress.h"
#include "core/ProgramDatabase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TXNV_LayerProps;

inline constexpr int32_t kClassifierGroupType = 2;
inline constexpr int32_t kClassifierAttributeType = 2;

// Adds the columns of the classifier that older parameter databases lack
// (the symbol drawing of a code).
void EnsureClassifierColumns(TXNV_Database& db);

struct RClassifierFolder {
    int32_t GroupID = 0;
    std::string Name;
};

// The classifier folders whose parent is Parent (-1 read as 0), in row order.
std::vector<RClassifierFolder> ClassifierSubfolders(TXNV_Database& db, int32_t parent);
// A new folder row; returns its GroupID.
int32_t AddClassifierFolderRow(TXNV_Database& db, int32_t parent, const std::string& name);
// "New folder", then "New folder 1", "New folder 2", ... : the first that no
// name of Taken equals.
std::string NextFolderName(const std::vector<std::string>& taken, const std::string& base = "New folder");
// Deletes the codes of Group (every code for -1) with their attributes; for
// a folder above 0 also its row and, depth first, its sub-folders (all of
// them, also those a tree has not loaded), in one transaction.
void DeleteClassifierFolder(TXNV_Database& db, int32_t group);
// Renames a folder (the name bound).
void RenameClassifierFolder(TXNV_Database& db, int32_t group, const std::string& name);

// A new empty code in Group; returns its ID.
int32_t AppendClassifierCode(TXNV_Database& db, int32_t group);
void DeleteClassifierCode(TXNV_Database& db, int32_t id);
// The columns of a code that the window edits in place.
enum class ClassifierCodeColumn { Scale, Number, Code, Description };
// Stores one edited value (bound; null clears it) in the code's row; an id
// without a row changes nothing. Raises ExceptionQVX for a column outside
// the enumeration.
void SetClassifierCodeValue(TXNV_Database& db, int32_t id, ClassifierCodeColumn column, const dao::Variant& value);
// The symbol style chosen for a code: the style row (an equal one reused),
// the code's link to it and its picture (PNG bytes), in one transaction, so
// that a failure leaves the code as it was. Returns the SymbolPropsID.
int32_t StoreClassifierCodeSymbol(TXNV_Database& db, int32_t id, const TXNV_LayerProps& style, std::string_view png);
// A sample taken from a file for a code: the symbol drawing's bytes and the
// picture's (PNG), each when not null, in one transaction; a code without a
// row changes nothing.
void StoreClassifierCodeSample(TXNV_Database& db, int32_t id, const std::string* drawing, const std::string* png);

// The code and description rule of the window's editor: the characters
// \ / : * ? < > | . , _ and TAB are removed.
std::string CleanCodeText(std::string_view text);
// The scale rule of the editor: an empty text is 0, a number in the user's
// format (either separator) is itself; false for any other text.
bool EditedScale(std::string_view text, double& scale);

// Progress of a classifier import or export: the item text (" - " and the
// code's description) and the fraction done (negative: unchanged). A host
// may raise ExcCancelledByUser from it to stop the run.

// The 16 bytes of a GUID in memory order (first three fields little-endian).
std::string GuidBlob(const TGUID& g);
TGUID GuidFromBlob(std::string_view blob);
// A fresh random GUID.
TGUID NewClassifierGuid();

}  // namespace qvx
