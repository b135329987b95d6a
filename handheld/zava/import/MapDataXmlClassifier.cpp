// The classifier of the document: folders as code groups, one placemark a
// feature code, written into the codes-and-tags database.
#include "MapDataXmlImporter.h"

#include "XmlTagTable.h"

#include <tinyxml.h>

#include <cstdlib>
#include <optional>

namespace zava {

namespace {

// As "%i" reads a text: decimal, 0x hexadecimal, leading-zero octal.
std::optional<long> ReadInteger(const char* text) {
    if (!text) return std::nullopt;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 0);
    if (end == text) return std::nullopt;
    return v;
}

std::string Text(const TiXmlElement* e) { return e && e->GetText() ? e->GetText() : ""; }

void ReadSymbolStyle(const TiXmlElement* element, ClassifierCodeRecord& record) {
    const auto code = ReadInteger(element->FirstChildElement("Char") ? element->FirstChildElement("Char")->GetText()
                                                                     : nullptr);
    record.symbol = code ? std::u16string(1, static_cast<char16_t>(*code & 0xFFFF)) : std::u16string();
}

void ReadCodeAttributes(const TiXmlElement* element, ClassifierCodeRecord& record) {
    for (const TiXmlElement* a = element->FirstChildElement("Attribute"); a; a = a->NextSiblingElement("Attribute")) {
        const TiXmlElement* name = a->FirstChildElement("Name");
        const TiXmlElement* value = a->FirstChildElement("Value");
        if (!name || Text(name).empty() || !value) continue;
        record.attributes.emplace_back(Text(name), Text(value));
    }
}

}  // namespace

DBRes MapDataXmlImporter::ProcessClassifier(const TiXmlElement* classifier) {
    groups_.clear();
    DBRes result = importres::Ok;
    for (const TiXmlElement* e = classifier->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const int t = XmlTag(e->Value());
        if (t == tag::Folder) Keep(result, ProcessClassifierFolder(e));
        else if (t == tag::Placemark) Keep(result, ProcessPlacemark(e));
    }
    return result;
}

DBRes MapDataXmlImporter::ProcessClassifierFolder(const TiXmlElement* folder) {
    DBRes result = importres::Ok;
    bool pushed = false;
    for (const TiXmlElement* e = folder->FirstChildElement(); e; e = e->NextSiblingElement()) {
        switch (XmlTag(e->Value())) {
        case tag::Folder: Keep(result, ProcessClassifierFolder(e)); break;
        case tag::Placemark: Keep(result, ImportClassifierCode(e)); break;
        case tag::Name:
            if (pushed) groups_.pop_back();
            groups_.push_back(Text(e));
            pushed = true;
            break;
        default: break;
        }
    }
    if (pushed) groups_.pop_back();
    return result;
}

DBRes MapDataXmlImporter::ImportClassifierCode(const TiXmlElement* placemark) {
    ClassifierCodeRecord record;
    for (const TiXmlElement* e = placemark->FirstChildElement(); e; e = e->NextSiblingElement()) {
        switch (XmlTag(e->Value())) {
        case tag::SymbolStyle: ReadSymbolStyle(e, record); break;
        case tag::ID:
        case tag::Number: {
            const auto n = ReadInteger(e->GetText());
            if (!n) return importres::BadStructure;
            record.number = static_cast<int>(*n);
            break;
        }
        case tag::Code: record.code = Text(e); break;
        case tag::Description: record.description = Text(e); break;
        case tag::Png: record.pictureName = Text(e); break;
        case tag::Attributes: ReadCodeAttributes(e, record); break;
        default: break;
        }
    }
    for (const std::string& g : groups_) {
        if (!record.groupPath.empty()) record.groupPath += '\\';
        record.groupPath += g;
    }
    if (!codes_.IsOpen() && codes_.Open() != 0) return importres::NotOpen;
    switch (codes_.GetVersionKind()) {
    case CodesAndTagsStore::Unsupported: return importres::NotSupported;
    case CodesAndTagsStore::Layout20140115: return codes_.WriteCodeOldLayout(record);
    case CodesAndTagsStore::Layout20140403: return codes_.WriteCodeNewLayout(record);
    default: return importres::Failure;
    }
}

}  // namespace zava
