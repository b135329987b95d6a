#include "classifier/InstructionsDocument.h"

namespace qvx::qcli {

TXMLDocument GetInstructionsDocument(const std::shared_ptr<pugi::xml_document>& doc) {
    return TXMLDocument(doc, xmlbind::RootElement(*doc, "Document"));
}

TXMLDocument LoadInstructionsDocument(const std::string& fileName) {
    return GetInstructionsDocument(xmlbind::LoadXmlFile(fileName));
}

}  // namespace qvx::qcli
