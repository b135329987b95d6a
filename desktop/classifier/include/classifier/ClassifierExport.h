// Writing the classifier out: the folder chosen in the classifier window
// with everything below it, as a classifier package (buf.xml with the
// pictures and drawings beside it, zipped to ".qcl"), as KML with one
// placemark a code, as a text file by a classifier template, or into the
// handheld's classifier database (SQLite).
#pragma once

#include "classifier/ClassifierTables.h"

#include <string>

namespace qvx {

class TQVX_CoordTemplate;

enum class EClassifierExport { Kml = 0, Package = 1, Text = 2, Handheld = 3 };

struct RClassifierExportOptions {
    // Pictures and drawings of the codes beside buf.xml (package and KML).
    bool ExportPictures = true;
    // The template of the text form.
    const TQVX_CoordTemplate* Template = nullptr;
    // The empty handheld database copied for each export; empty: the
    // program folder's classifier.sqlitedb.
    std::string HandheldTemplate;
    progress::Report Progress;
};

// One export of Group (-1 "All", 0 "Default", a folder id) named NodeName.
// Package: Output is the package folder (buf.xml and ID.png/ID.dwg go
// there); the other forms write the file Output.
void ExportClassifier(TXNV_Database& db, const std::string& nodeName, int32_t group, EClassifierExport form,
                      const std::string& output, const RClassifierExportOptions& options);
// The package file: written in a temporary folder, zipped, then put in
// place of Target; the temporary folder goes also on failure.
void ExportClassifierPackage(TXNV_Database& db, const std::string& nodeName, int32_t group, const std::string& target,
                             const RClassifierExportOptions& options);
// The package for a field device: written into a fresh temporary folder and
// zipped as "buf.zip" into the device's work folder, whose own files are
// never packed. Returns the archive's path.
std::string ExportClassifierForDevice(TXNV_Database& db, const std::string& nodeName, int32_t group,
                                      const std::string& workFolder, const RClassifierExportOptions& options);
// Packs every file of Folder and its sub-folders at level 9 under its bare
// name into Archive (which may lie inside Folder: it is never packed
// into itself). Raises ExceptionQVX on failure.
void ZipFolder(const std::string& folder, const std::string& archive);

// The colour texts of the package: "FF" and at least six upper-case
// hexadecimal digits of the stored value (FF0000FF for 255); reading skips
// the first two characters and takes up to six.
std::string PackageColorText(int64_t value);
int64_t PackageColorValue(std::string_view text);

}  // namespace qvx
