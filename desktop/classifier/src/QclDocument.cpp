#include "classifier/QclDocument.h"

#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"

#include <jet/Database.h>

#include <algorithm>
#include <filesystem>

namespace qvx::qcl {

namespace {

void TakePlacemarks(const TXMLPlacemarkList& list, const std::vector<std::string>& codes, std::vector<std::string>& drawings) {
    for (int i = 0, n = list.Count(); i < n; ++i) {
        const TXMLPlacemark p = list[i];
        const std::string code = p.Get_code();
        const auto it = std::find_if(codes.begin(), codes.end(), [&](const std::string& c) { return dao::NamesEqual(c, code); });
        if (it != codes.end()) drawings[static_cast<size_t>(it - codes.begin())] = p.Get_dwg();
    }
}

void VisitFolder(const TXMLFolder& folder, const std::vector<std::string>& codes, std::vector<std::string>& drawings) {
    const TXMLFolderList subs = folder.Folder();
    for (int i = 0, n = subs.Count(); i < n; ++i) VisitFolder(subs[i], codes, drawings);
    TakePlacemarks(folder.Placemark(), codes, drawings);
}

void ShowPlain(const std::string& message) { ShowMessageFmt("%s", message); }

}  // namespace

TXMLDocument LoadClassifierDocument(const std::string& fileName) {
    auto doc = xmlbind::LoadXmlFile(fileName);
    pugi::xml_node root = doc->document_element();
    if (std::string_view(root.name()) != "Document") throw ExceptionQVX("The root element of " + fileName + " is not Document");
    return TXMLDocument(doc, root);
}

std::string ClassifierDir() { return GetSpecialFolder(SpecialFolderId::CommonAppData) + "Corvane GNSS/Classifier/"; }

std::string ClassifierDataFile() { return ClassifierDir() + "data.qcl"; }

void GetClassifierDrawings(const std::vector<std::string>& codes, std::vector<std::string>& drawings, const std::string& dataFile,
                           TShowError onError) {
    drawings.assign(codes.size(), std::string());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(dataFile, ec)) return;
    try {
        const TXMLClassifier classifier = LoadClassifierDocument(dataFile).Classifier();
        TakePlacemarks(classifier.Placemark(), codes, drawings);
        const TXMLFolderList folders = classifier.Folder();
        for (int i = 0, n = folders.Count(); i < n; ++i) VisitFolder(folders[i], codes, drawings);
    } catch (const std::exception& e) {
        if (onError) onError(e.what());
    }
}

void GetClassifierDrawings(const std::vector<std::string>& codes, std::vector<std::string>& drawings) {
    GetClassifierDrawings(codes, drawings, ClassifierDataFile(), ShowPlain);
}

}  // namespace qvx::qcl
