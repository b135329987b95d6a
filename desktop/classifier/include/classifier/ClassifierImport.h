// Reading classifiers into the program's tables, always into one target
// folder: classifier packages (".qcl", a ZIP with buf.xml), Carlson feature
// code lists (".fcl"), text lists by a classifier template, the blocks of
// a drawing (one code a block) and folder trees of PNG pictures (one code
// a picture, sub-folders as folders).
#pragma once

#include "classifier/ClassifierTables.h"

#include <QByteArray>
#include <QImage>

#include <string>
#include <vector>

namespace qvx {

class TQVX_CoordTemplate;
class TImportLog;

// What the imports take from the classifier window.
struct RClassifierImportContext {
    int32_t Group = 0;            // the target folder (-1 read as 0)
    int32_t DefaultSymbolID = 0;  // the style of new codes of lists and drawings
    QByteArray CurrentPicture;    // PNG bytes given to new codes of lists
    progress::Report Progress;
};

// buf.xml of an unpacked package (element form, read loosely: names in any
// case, unknown elements skipped with their content). Png and Dwg name
// files beside buf.xml; only bare names are taken. Raises ExceptionQVX for a
// document that does not parse (nothing stored then) or a Png that cannot
// be read (the codes stored up to then stay).
void ImportPackageXml(TXNV_Database& db, int32_t targetGroup, const std::string& bufXml,
                      const progress::Report& progress = nullptr);
// A ".qcl" file: unpacked into a temporary folder (members leaving it
// refuse the archive), then ImportPackageXml. A file that is no ZIP or has
// no buf.xml is refused before anything is stored.
void ImportClassifierPackage(TXNV_Database& db, int32_t targetGroup, const std::string& qclFile,
                             const progress::Report& progress = nullptr);

// Every "*.png" of Folder becomes a code (description: the file name up to
// its first '_'), every sub-folder a folder below Group, recursively.
void ImportPictureFolder(TXNV_Database& db, int32_t group, const std::string& folder, const progress::Report& progress = nullptr);

// Carlson list: "code,Y|N,Y|N,description" or "code,Y|N,Y|N,group,description".
void ImportCarlsonCodeList(TXNV_Database& db, const std::string& fileName, const RClassifierImportContext& context);

// Text list by a template of kind 4 (roles 27 scale, 28 code, 29
// description); empty or short lines and unreadable scales are logged.
void ImportClassifierText(TXNV_Database& db, const TQVX_CoordTemplate& tmpl, const std::string& fileName,
                          const RClassifierImportContext& context, TImportLog& log);

// The window way of a text list: the rows of the import window's grid with
// the roles of its columns (the template's fields); log lines name the
// column by its caption.
int ImportClassifierRows(TXNV_Database& db, const std::vector<std::vector<std::string>>& rows, const TQVX_CoordTemplate& tmpl,
                         const std::vector<std::string>& captions, const RClassifierImportContext& context, TImportLog& log);

// One code for one symbol drawing: Code the file name without extension,
// Number 0, the picture of the ".bmp" beside it (else the placeholder),
// the drawing's bytes as its symbol. Returns the new ID.
int32_t ImportSymbolDrawing(TXNV_Database& db, const std::string& fileName, const RClassifierImportContext& context);
// The blocks of a DWG or DXF drawing, one code a block; false (and the
// message "Dwg file can't convert" given to onMessage) when the drawing
// cannot be read.
bool ImportDrawingBlocks(TXNV_Database& db, const std::string& fileName, const RClassifierImportContext& context,
                         const std::function<void(const std::string&)>& onMessage);
// Every drawing of a folder tree (mask "*.dwg"; DXF where no DWG is at
// hand), one code a drawing, all in the context's folder.
void ImportDrawingFolder(TXNV_Database& db, const std::string& folder, const RClassifierImportContext& context,
                         const std::function<void(const std::string&)>& onMessage);

// A picture file as PNG bytes by its extension: PNG as it is, BMP, GIF
// and the other picture formats converted, opaque white made transparent
// with softened edges. Raises ExceptionQVX when it cannot be read.
QByteArray LoadImageAsPng(const std::string& fileName);
// A picture as PNG bytes.
QByteArray PngBytes(const QImage& picture);
// The 42 x 42 placeholder of a code without picture.
QByteArray PlaceholderPng();

}  // namespace qvx
