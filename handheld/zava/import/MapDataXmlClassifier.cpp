// The classifier of the document: folders as code groups, one placemark a
// feature code, written into the codes-and-tags database.
#include "MapDataXmlImporter.h"

#include "XmlTagTable.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <optional>

namespace zava {

namespace {

// As "%i" reads a text: decimal, 0x hexadecimal, leading-zero octal.
std::optional<long> ReadInteger(const char* text) {
    // GetText returns null for an element that doesn't begin with text, and strtol must not be
    // given null.
    if (!text) return std::nullopt;
    char* end = nullptr;
    // Base 0 lets the prefix choose: "65" and "0x41" both give 65, while "010" gives 8.
    const long v = std::strtol(text, &end, 0);
    // With no digits read, end stays at the start, so "" and "abc" give no value. Trailing text
    // isn't checked: "12abc" gives 12.
    if (end == text) return std::nullopt;
    return v;
}

// A missing element and one without text both read as "", so no std::string is built from a null
// pointer.
std::string Text(pugi::xml_node e) { return e && GetText(e) ? GetText(e) : ""; }

void ReadSymbolStyle(pugi::xml_node element, ClassifierCodeRecord& record) {
    const auto code = ReadInteger(element.child("Char") ? GetText(element.child("Char")) : nullptr);
    // The character code is cut to its low 16 bits, so 0x10041 is stored as the single unit
    // 0x0041. A missing or unreadable Char leaves the symbol empty.
    record.symbol = code ? std::u16string(1, static_cast<char16_t>(*code & 0xFFFF)) : std::u16string();
}

void ReadCodeAttributes(pugi::xml_node element, ClassifierCodeRecord& record) {
    for (pugi::xml_node a = element.child("Attribute"); a; a = a.next_sibling("Attribute")) {
        pugi::xml_node name = a.child("Name");
        pugi::xml_node value = a.child("Value");
        // An attribute needs a non-empty name and a Value element; a Value that is present but
        // empty is kept with empty text.
        if (!name || Text(name).empty() || !value) continue;
        record.attributes.emplace_back(Text(name), Text(value));
    }
}

}  // namespace

DBRes MapDataXmlImporter::ProcessClassifier(pugi::xml_node classifier) {
    // The walk below must start from an empty path, because each code joins whatever groups_ holds
    // into its groupPath.
    groups_.clear();
    DBRes result = importres::Ok;
    for (pugi::xml_node e = FirstElement(classifier); e; e = NextElement(e)) {
        const int t = XmlTag(e.name());
        if (t == tag::Folder)
            Keep(result, ProcessClassifierFolder(e));
        else if (t == tag::Placemark)
            Keep(result, ProcessPlacemark(e));
    }
    return result;
}

// Pushes the folder's name on groups_ while its children are read. Children are taken in document
// order, so a code placed before the Name element gets the path of the outer folders alone.
DBRes MapDataXmlImporter::ProcessClassifierFolder(pugi::xml_node folder) {
    DBRes result = importres::Ok;
    bool pushed = false;
    for (pugi::xml_node e = FirstElement(folder); e; e = NextElement(e)) {
        switch (XmlTag(e.name())) {
            case tag::Folder:
                Keep(result, ProcessClassifierFolder(e));
                break;
            case tag::Placemark:
                Keep(result, ImportClassifierCode(e));
                break;
            case tag::Name:
                // A second Name replaces the first, so a folder owns at most one entry and the
                // single pop at the end restores the caller's path.
                if (pushed) groups_.pop_back();
                groups_.push_back(Text(e));
                pushed = true;
                break;
            default:
                break;
        }
    }
    if (pushed) groups_.pop_back();
    return result;
}

DBRes MapDataXmlImporter::ImportClassifierCode(pugi::xml_node placemark) {
    ClassifierCodeRecord record;
    for (pugi::xml_node e = FirstElement(placemark); e; e = NextElement(e)) {
        switch (XmlTag(e.name())) {
            case tag::SymbolStyle:
                ReadSymbolStyle(e, record);
                break;
            case tag::ID:
            case tag::Number: {
                const auto n = ReadInteger(GetText(e));
                // ID and Number fill the same field, the later one winning. One that isn't an
                // integer ends the import of this code before anything is written.
                if (!n) return importres::BadStructure;
                record.number = static_cast<int>(*n);
                break;
            }
            case tag::Code:
                record.code = Text(e);
                break;
            case tag::Description:
                record.description = Text(e);
                break;
            case tag::Png:
                record.pictureName = Text(e);
                break;
            case tag::Attributes:
                ReadCodeAttributes(e, record);
                break;
            default:
                break;
        }
    }
    for (const std::string& g : groups_) {
        // Groups "Roads" and "Kerbs" become "Roads\Kerbs"; the separator goes in only once the
        // path holds something.
        if (!record.groupPath.empty()) record.groupPath += '\\';
        record.groupPath += g;
    }
    // The store is opened by the first code that needs it and then stays open for the following
    // ones.
    if (!codes_.IsOpen() && codes_.Open() != 0) return importres::NotOpen;
    // The layout found in the open database decides which writer is used, so the version can be
    // asked for only after Open.
    switch (codes_.GetVersionKind()) {
        case CodesAndTagsStore::Unsupported:
            return importres::NotSupported;
        case CodesAndTagsStore::Layout20140115:
            return codes_.WriteCodeOldLayout(record);
        case CodesAndTagsStore::Layout20140403:
            return codes_.WriteCodeNewLayout(record);
        default:
            return importres::Failure;
    }
}

}  // namespace zava
