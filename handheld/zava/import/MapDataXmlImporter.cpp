// The importer object, the traversal of document, folders, map and layer
// folders, archives and the closing notices.
#include "MapDataXmlImporter.h"
#include "utils/Text.h"

#include "Favorites.h"
#include "XmlTagTable.h"

#include "base/BoundedText.h"

#include <dbschema/TimeIDGenerator.h>
#include <utils/TempFolder.h>
#include <utils/Unzipper.h>
#include <utils/ValueConversion.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace zava {

namespace fs = std::filesystem;
using q7kdatabase::Layer;

namespace {

// The folder's files matching "*<suffix>" exactly, in name order, so that
// the choice among several candidates does not depend on the directory.
std::string FirstWithSuffix(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> names;
    // With the error-code form a folder that can't be opened gives an empty walk and so an empty
    // result, not an exception.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec)) continue;
        const std::string name = e.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    }
    if (names.empty()) return {};
    // The comparison is by character value: "B.xml" comes before "a.xml".
    return *std::min_element(names.begin(), names.end());
}

// Only the three letters after the dot count: ".qclx" is an archive too.
bool IsArchiveExtension(const std::string& ext) {
    // The extension arrives with its dot, so four characters are the least that can match: ".ZIP"
    // and ".zipx" pass, ".qc" doesn't.
    if (ext.size() < 4 || ext[0] != '.') return false;
    std::string three = ext.substr(1, 3);
    // tolower is undefined for negative values, which a plain char above 127 may be, hence the
    // cast to unsigned char.
    for (char& c : three) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return three == "qcl" || three == "zip";
}

}  // namespace

std::u16string ChildText(pugi::xml_node element, const char* name) {
    pugi::xml_node child = element ? element.child(name) : pugi::xml_node();
    const char* text = child ? GetText(child) : nullptr;
    std::u16string out;
    // A missing child, a child without text and a failed conversion all give "", so callers need a
    // single emptiness test.
    if (!text || q7kdatabase::DBStrCpy(out, text, q7kdatabase::CP_UTF8) != 0) return {};
    return out;
}

// Steps over text and comments, which LoadMapDataXml keeps in the tree; together with NextElement
// it lets the import loops see elements alone.
pugi::xml_node FirstElement(pugi::xml_node node) {
    pugi::xml_node c = node.first_child();
    while (c && c.type() != pugi::node_element) c = c.next_sibling();
    return c;
}

pugi::xml_node NextElement(pugi::xml_node node) {
    pugi::xml_node c = node.next_sibling();
    while (c && c.type() != pugi::node_element) c = c.next_sibling();
    return c;
}

// Looks at the first child alone, so an element that begins with a comment or another element has
// no text here. The pointer belongs to the document and is good only until that document is reset
// or the text is changed.
const char* GetText(pugi::xml_node element) {
    const pugi::xml_node first = element.first_child();
    return first && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata) ? first.value() : nullptr;
}

const char* Attr(pugi::xml_node element, const char* name) {
    const pugi::xml_attribute a = element.attribute(name);
    // Null means the attribute is absent; one that is present but empty gives "".
    return a ? a.value() : nullptr;
}

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Blank runs become one space, the ends lose theirs.
std::string Condensed(const char* text) {
    std::string out;
    // A blank is only remembered here and written when another character follows. " a \n b "
    // becomes "a b": the leading run meets an empty out, and the trailing run has no successor.
    bool blank = false;
    for (const char* p = text; *p; ++p) {
        if (Blank(*p)) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += *p;
    }
    return out;
}

// Markup characters and C0 controls as references.
void AppendEscaped(std::string& out, const char* text) {
    for (const char* p = text; *p; ++p) {
        // As unsigned char, the bytes of a multi-byte UTF-8 character are 128 or more, so they
        // miss the test for controls and pass through unchanged.
        const auto c = static_cast<unsigned char>(*p);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                if (c < 32) {
                    // The longest reference, such as "&#x1F;", takes six characters and the
                    // closing zero, which fits.
                    char ref[8];
                    std::snprintf(ref, sizeof ref, "&#x%02X;", c);
                    out += ref;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
}

// Writes one node and, by recursion, its children. Node kinds without a case here, such as
// declarations, add nothing to the output.
void Print(pugi::xml_node node, std::string& out, int depth) {
    switch (node.type()) {
        case pugi::node_pcdata:
            AppendEscaped(out, node.value());
            return;
        case pugi::node_cdata:
            // CDATA content is markup-free by definition and goes out as it is; escaping it would
            // change the text a later parse reads.
            out += "<![CDATA[";
            out += node.value();
            out += "]]>";
            return;
        case pugi::node_comment:
            out += "<!--";
            out += node.value();
            out += "-->";
            return;
        case pugi::node_element:
            break;
        default:
            return;
    }
    out += '<';
    out += node.name();
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        // Single quotes when the value holds a double quote.
        const char quote = std::strchr(a.value(), '"') ? '\'' : '"';
        out += ' ';
        out += a.name();
        out += '=';
        out += quote;
        // The value is escaped whichever quote was chosen, so a quote character inside it can't
        // end the attribute early.
        AppendEscaped(out, a.value());
        out += quote;
    }
    if (!node.first_child()) {
        out += " />";
        return;
    }
    out += '>';
    // Bounds the recursion: an element at the nesting limit still gets its start and end tags, but
    // its children are left out.
    if (depth < MapDataXmlImporter::kMaxNesting)
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) Print(c, out, depth + 1);
    out += "</";
    out += node.name();
    out += '>';
}

}  // namespace

bool LoadMapDataXml(pugi::xml_document& doc, std::string_view text) {
    text = text::WithoutUtf8Bom(text);
    // Comments are kept: a stored definition is printed as it was written.
    const pugi::xml_parse_result result =
        doc.load_buffer(text.data(), text.size(),
                        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_comments, pugi::encoding_utf8);
    // A text that parses but has no root element counts as a failure too, so callers may rely on
    // document_element after true.
    if (!result || !doc.document_element()) return false;
    // Every text condensed, as the map-data format's readers have always seen it.
    std::vector<pugi::xml_node> stack{doc};
    // An explicit stack in place of recursion, so deep nesting costs heap and not call stack. The
    // order of visits doesn't matter, as each text is condensed on its own. CDATA is left
    // untouched.
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_pcdata)
                c.set_value(Condensed(c.value()).c_str());
            else if (c.type() == pugi::node_element)
                stack.push_back(c);
        }
    }
    return true;
}

// An empty node handle prints as "", which AddCoordinateSystem takes for a broken structure.
std::string PrintElement(pugi::xml_node element) {
    std::string out;
    Print(element, out, 0);
    return out;
}

// The document has to exist before the body runs, since Reset calls into it.
MapDataXmlImporter::MapDataXmlImporter() : document_(std::make_unique<pugi::xml_document>()) { Reset(); }

MapDataXmlImporter::~MapDataXmlImporter() {
    document_->reset();
    CloseFavoritesDB(favorites_);
    codes_.Close();
    link_.Close();
}

void MapDataXmlImporter::Progress(const char16_t* step, const char16_t* subject, const char16_t* detail) {
    // Progress is reported only when both the callback and its context are set; a callback with a
    // null context is never called.
    if (callback && callbackContext) callback(callbackContext, subject, step, detail, nullptr);
}

const char16_t* MapDataXmlImporter::MapNameOrNull() const { return maps_ ? maps_->GetCurMap()->GetName().c_str() : nullptr; }

// Clears what belongs to one document. mapName_ is left alone, because Import begins with a Reset
// and a name given through SetMapName has to survive it.
void MapDataXmlImporter::Reset() {
    Progress(u"Reset");
    inReceiver_ = inMap_ = inLayer_ = false;
    currentLayer_ = {};
    replacements_.clear();
    document_->reset();
}

DBRes MapDataXmlImporter::SetMapName(const char16_t* name) {
    // Null forgets the name without opening anything, so a later EnsureMapOpen falls back to the
    // last map.
    if (!name) {
        mapName_.clear();
        return importres::Ok;
    }
    // The name is stored before the attempt to open, so it stays in force for the next
    // EnsureMapOpen even if this one fails.
    mapName_ = name;
    return EnsureMapOpen();
}

// A map that is already connected is accepted whatever mapName_ says. Otherwise the named map is
// opened, or created if opening fails, and without a name the last map is opened.
DBRes MapDataXmlImporter::EnsureMapOpen() {
    if (!maps_) return importres::NotOpen;
    if (maps_->GetCurMap()->Connected()) return importres::Ok;
    // Inside a map folder the map was opened by ProcessMapFolder. If it is closed now, opening
    // another one here would put the folder's remaining objects into the wrong map.
    if (inMap_) return importres::Failure;
    currentLayer_ = {};
    if (mapName_.empty()) return maps_->OpenLastMap();
    if (maps_->OpenMap(mapName_.c_str()) == importres::Ok) return importres::Ok;
    return maps_->CreateMap(mapName_.c_str());
}

DBRes MapDataXmlImporter::OpenMapIfNeeded() {
    if (!maps_) return importres::NotOpen;
    if (maps_->GetCurMap()->Connected()) return importres::Ok;
    const DBRes r = EnsureMapOpen();
    if (r != importres::Ok) return r;
    // The connection is tested again after EnsureMapOpen, so Ok from here means a connected map
    // and not merely an open call that succeeded.
    return maps_->GetCurMap()->Connected() ? importres::Ok : importres::NotOpen;
}

// Starts the transaction that spans many objects; repeated calls for the same map do nothing.
// maps_ is used unchecked, so the caller must have made sure of it, for instance through
// OpenMapIfNeeded.
DBRes MapDataXmlImporter::BeginDocumentTransaction() {
    q7kdatabase::FieldMapDB* map = maps_->GetCurMap();
    if (transactionMap_ == map) return importres::Ok;
    // Moving to another map first ends the transaction of the previous one. If that fails, no new
    // one is begun.
    const DBRes ended = CommitDocumentTransaction();
    if (ended != importres::Ok) return ended;
    // Each object's savepoint keeps the pages it changes in a statement
    // journal: in memory, not a temporary file written for every object.
    (void)sqlite3_exec(map->GetDB(), "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    const DBRes r = map->BeginTransaction();
    if (r != importres::Ok) return r;
    transactionMap_ = map;
    q7kdatabase::GeneralMapsDataDB* catalogue = maps_->GetGenMapsDB();
    // The catalogue's transaction is optional: if it isn't connected or can't begin, the flag
    // stays false and the map's transaction goes on alone.
    transactionCatalogue_ = catalogue->Connected() && catalogue->BeginTransaction() == importres::Ok;
    return importres::Ok;
}

// Does nothing and returns Ok when no transaction is open, so ProcessMapFolder can commit and
// Import can call it again at the end.
DBRes MapDataXmlImporter::CommitDocumentTransaction() {
    DBRes result = importres::Ok;
    // The map first: a kill between the two leaves the catalogue behind its
    // map, which the next open of the maps folder repairs from the map.
    if (transactionMap_ && transactionMap_->Connected() && (result = transactionMap_->CommitTransaction()) != importres::Ok)
        transactionMap_->RollbackTransaction();
    // Forgotten after success and failure alike, so that the next BeginDocumentTransaction starts
    // a new transaction.
    transactionMap_ = nullptr;
    if (transactionCatalogue_) {
        q7kdatabase::GeneralMapsDataDB* catalogue = maps_->GetGenMapsDB();
        // A failed catalogue commit is rolled back but not reported; the result speaks for the map
        // alone.
        if (catalogue->CommitTransaction() != importres::Ok) catalogue->RollbackTransaction();
        transactionCatalogue_ = false;
    }
    return result;
}

DBRes MapDataXmlImporter::Import(const char16_t* path) {
    // Comes before the argument checks, so even a refused path leaves the importer without state
    // from the previous document.
    Reset();
    if (!path || !*path) return importres::BadArgument;
    const fs::path file(Util::Utf16ToUtf8(path));
    // A folder is no document (reading one as a file ends in nonsense sizes).
    std::error_code ec;
    if (fs::is_directory(file, ec)) return importres::BadArgument;
    DBRes result = importres::Ok;
    bool archive = false;
    std::string extraction;
    if (IsArchiveExtension(file.extension().string())) {
        archive = true;
        result = ExtractArchive(file.string(), extraction);
        // For an archive workPath_ is the folder it was unpacked to; for a plain document it is
        // the file itself.
        workPath_ = extraction;
    } else {
        dataFile_ = file.string();
        workPath_ = dataFile_;
    }
    // Pictures named by the classifier sit beside the document; a document
    // named without a folder lies in the current one.
    const std::string folder = file.parent_path().empty() ? std::string(".") : file.parent_path().string();
    codes_.SetPictureFolder(Util::Utf8ToUtf16(archive ? extraction : folder));
    if (result == importres::Ok) {
        result = LoadDocument();
        if (result == importres::Ok) result = ProcessRoot();
        // Commits even when ProcessRoot reports a failure, so objects written before or after the
        // failing one are kept and not discarded with it.
        Keep(result, CommitDocumentTransaction());
    }
    // The folder is removed whether the import succeeded or not. It may exist although unpacking
    // failed or no data file was in it.
    if (archive && !extraction.empty()) {
        std::error_code ec;
        fs::remove_all(extraction, ec);
    }
    // Both notices go out for failed imports as well, since part of the document may already have
    // been stored.
    link_.SendKQVEvent(u"UpdateFavoriteCS");
    link_.SendKQVEvent(u"UpdateCodesAndTags");
    workPath_.clear();
    dataFile_.clear();
    return result;
}

DBRes MapDataXmlImporter::ExtractArchive(const std::string& archive, std::string& folder) {
    const fs::path file(archive);
    if (file.filename().empty()) return importres::Failure;
    // A fresh folder of its own beside the archive: never an existing one,
    // never the archive's own name, which may be a map folder.
    fs::path parent = file.parent_path();
    if (parent.empty()) parent = ".";
    std::error_code made;
    // folder is filled in before unpacking starts, so that Import can delete it whatever happens
    // below.
    folder = utils::MakeTempFolder(parent, ".unpack-", made).string();
    if (made) return importres::Failure;
    // An archive from outside unpacks to at most 1 GiB, and to at most 200
    // times its own size: a few bytes never fill the device.
    if (microzip::Unzipper::Unzip(archive, folder, 0, {kMaxUnpackedBytes, kMaxUnpackRatio}) != 0) return importres::Failure;
    // The order of suffixes is the order of preference, and FirstWithSuffix settles ties. An
    // archive with "b.xml", "a.xml" and "c.qcs" gives "a.xml". Only the top level of the folder is
    // searched, and a mixed-case ".Xml" doesn't match.
    for (const char* suffix : {".xml", ".XML", ".qcs", ".QCS", ".yqv", ".YQV"}) {
        const std::string name = FirstWithSuffix(folder, suffix);
        if (!name.empty()) {
            dataFile_ = (fs::path(folder) / name).string();
            return importres::Ok;
        }
    }
    dataFile_.clear();
    return importres::NoDataFile;
}

namespace {

// How deep the document's elements nest, read in one pass before the
// parser (which descends recursively) sees it; stops once past `limit`.
// Comments, CDATA, declarations and processing instructions, and quoted
// attribute values, hide no element.
int NestingDepth(FILE* in, int limit) {
    // A small scanner with one state per kind of place in the text. For "<a><b/></a>" the first
    // '>' raises depth to 1, the '>' after "b/" changes nothing, and the end tag brings depth back
    // to 0, so the result is 1.
    enum class State { Text, Open, Bang, Skip, Start, Quote, End };
    State state = State::Text;
    // The state, tail, quote and last live outside the read loop, so a tag or terminator split
    // between two buffers is still recognised.
    std::string tail;
    const char* terminator = ">";
    char quote = 0, last = 0;
    int depth = 0, deepest = 0;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            switch (state) {
                case State::Text:
                    if (c == '<') state = State::Open;
                    break;
                case State::Open:
                    if (c == '/')
                        state = State::End;
                    else if (c == '?')
                        state = State::Skip, terminator = "?>", tail.clear();
                    else if (c == '!')
                        state = State::Bang, tail.clear();
                    else
                        state = State::Start, last = c;
                    break;
                case State::Bang:
                    // Collects characters until the kind is clear: "--" opens a comment, "[CDATA["
                    // a CDATA section. A lone "-" or a beginning such as "[CD" keeps waiting, and
                    // anything else is a declaration skipped up to '>'.
                    tail += c;
                    if (tail == "--")
                        state = State::Skip, terminator = "-->", tail.clear();
                    else if (tail == "[CDATA[")
                        state = State::Skip, terminator = "]]>", tail.clear();
                    else if (tail != "-" && std::string_view("[CDATA[").substr(0, tail.size()) != tail)
                        state = c == '>' ? State::Text : State::Skip, terminator = ">", tail.clear();
                    break;
                case State::Skip:
                    tail += c;
                    // The longest terminator has three characters, so three are enough to keep and
                    // the tail doesn't grow with the length of a comment.
                    if (tail.size() > 3) tail.erase(0, 1);
                    if (tail.size() >= std::strlen(terminator) &&
                        tail.compare(tail.size() - std::strlen(terminator), std::string::npos, terminator) == 0)
                        state = State::Text;
                    break;
                case State::Start:
                    if (c == '"' || c == '\'') {
                        // Inside quotes a '>' is ordinary text: in <a b="x>y"> the tag ends at the
                        // second '>'.
                        quote = c;
                        state = State::Quote;
                    } else if (c == '>') {
                        // A '/' just before '>' marks an empty element, which isn't counted. With
                        // limit 2, the third element left open makes this return 3 at once,
                        // without reading the rest.
                        if (last != '/' && ++depth > deepest && (deepest = depth) > limit) return deepest;
                        state = State::Text;
                    }
                    last = c;
                    break;
                case State::Quote:
                    // last becomes the quote character, so the slash in <a b="/"> isn't mistaken
                    // for the end of an empty element.
                    if (c == quote) state = State::Start, last = c;
                    break;
                case State::End:
                    if (c == '>') {
                        // A surplus end tag doesn't take depth below zero, where it would hide the
                        // nesting that follows.
                        if (depth > 0) --depth;
                        state = State::Text;
                    }
                    break;
            }
        }
    }
    return deepest;
}

}  // namespace

DBRes MapDataXmlImporter::LoadDocument() {
    Progress(u"Open data file");
    // The unique_ptr closes the file on each return below, and a null from fopen is never passed
    // to fclose.
    std::unique_ptr<FILE, decltype(&fclose)> in(std::fopen(dataFile_.c_str(), "rb"), &fclose);
    if (!in) return importres::Failure;
    // A document nested deeper than any map data is refused before parsing.
    if (NestingDepth(in.get(), kMaxNesting) > kMaxNesting) return importres::BadStructure;
    // The depth check has read the stream to its end, so it must go back to the start before the
    // text is collected.
    std::rewind(in.get());
    std::string text;
    char buffer[1 << 16];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) text.append(buffer, n);
    // fread returns 0 at the end of the file and on an error alike; without this test a half-read
    // document would go to the parser.
    if (std::ferror(in.get())) return importres::Failure;
    return LoadMapDataXml(*document_, text) ? importres::Ok : importres::Failure;
}

// The root may be kml with a Document child or a bare Document. A kml without that child gives
// NotFound, any other root BadStructure.
DBRes MapDataXmlImporter::ProcessRoot() {
    pugi::xml_node root = document_->document_element();
    if (!root) return importres::BadStructure;
    if (std::strcmp(root.name(), "kml") == 0) {
        pugi::xml_node document = root.child("Document");
        return document ? ProcessDocument(document) : importres::NotFound;
    }
    if (std::strcmp(root.name(), "Document") == 0) return ProcessDocument(root);
    return importres::BadStructure;
}

DBRes MapDataXmlImporter::ProcessDocument(pugi::xml_node document) {
    // A failure here is remembered but doesn't stop the walk, because a map folder inside the
    // document opens its own map.
    DBRes result = EnsureMapOpen();
    for (pugi::xml_node e = FirstElement(document); e; e = NextElement(e)) {
        switch (XmlTag(e.name())) {
            case tag::Folder:
                Keep(result, ProcessFolder(e));
                break;
            case tag::Placemark:
                Keep(result, ProcessPlacemark(e));
                break;
            case tag::CoordSys:
                Keep(result, SetMapCoordSystem(e));
                break;
            case tag::CoordinateSystems:
                Keep(result, ProcessCoordinateSystems(e));
                break;
            case tag::Classifier:
                Keep(result, ProcessClassifier(e));
                break;
            // Every other element is passed over.
            default:
                break;
        }
    }
    return result;
}

DBRes MapDataXmlImporter::ProcessFolder(pugi::xml_node folder) {
    const char* type = Attr(folder, "type");
    // The type attribute alone decides the handler. A missing one gives NoType, to be told apart
    // from an unsupported type.
    if (!type) return importres::NoType;
    // The desktop's reference points of its field points: nothing the map keeps.
    if (std::strcmp(type, "ReferencePoints") == 0) return importres::Ok;
    // The type's text is looked up in the same table as element names. t is passed on to
    // AddParcel, which serves three types.
    switch (const int t = XmlTag(type)) {
        case tag::Unknown:
            return importres::NotSupported;
        case tag::Layer:
            return ProcessLayerFolder(folder);
        case tag::Map:
            return ProcessMapFolder(folder);
        case tag::Receiver:
            return ProcessReceiverFolder(folder);
        case tag::ParcelPolyline:
        case tag::ParcelPolygon:
        case tag::Curve:
            return AddParcel(folder, t, nullptr);
        case tag::CompositeTrajectory:
            return AddCompositeTrajectory(folder);
        case tag::CompositePolyline:
            return AddCompositePolyline(folder);
        case tag::CompositePointSet:
            return AddCompositePointSet(folder);
        default:
            return importres::NotSupported;
    }
}

DBRes MapDataXmlImporter::ProcessReceiverFolder(pugi::xml_node folder) {
    // Receiver folders don't nest. The flag is set after this test and nothing returns before it
    // is cleared, so it can't stay set.
    if (inReceiver_) return importres::BadStructure;
    inReceiver_ = true;
    DBRes result = importres::Ok;
    for (pugi::xml_node e = FirstElement(folder); e; e = NextElement(e)) {
        const int t = XmlTag(e.name());
        if (t == tag::Folder)
            Keep(result, ProcessFolder(e));
        else if (t == tag::Placemark)
            Keep(result, ProcessPlacemark(e));
    }
    inReceiver_ = false;
    return result;
}

DBRes MapDataXmlImporter::ProcessMapFolder(pugi::xml_node folder) {
    if (inMap_) return importres::BadStructure;
    const char* type = Attr(folder, "type");
    if (std::strcmp(folder.name(), "Folder") != 0 || !type ||
        (std::strcmp(type, "Map") != 0 && std::strcmp(type, "Project") != 0))
        return importres::Failure;
    std::u16string name = ChildText(folder, "name");
    // A name of more than 259 units is dropped, not cut, and the folder then gets a generated "Map
    // " name like one without a name. Only the generated name is shortened to fit.
    if (name.size() > 259) name.clear();
    if (name.empty()) {
        std::u16string id;
        if (!dbschema::GetTimeIDGenerator().GenerateID(id)) return importres::Failure;
        name = u"Map " + id;
        if (name.size() > 259) name.resize(259);
    }
    if (!maps_) return importres::NotOpen;
    Progress(u"Open map", name.c_str());
    q7kdatabase::FieldMapDB* map = maps_->GetCurMap();
    // Anything pending in the current map must be committed while its connection is still open. If
    // the commit fails, that map is left open and this folder isn't imported.
    const DBRes committed = CommitDocumentTransaction();
    if (committed != importres::Ok) return committed;
    if (map->Connected()) map->CloseDB();
    currentLayer_ = {};
    // Opening is tried first, so a folder with the name of an existing map adds to that map; a new
    // one is created only when opening fails.
    if (maps_->OpenMap(name.c_str()) != importres::Ok) {
        const DBRes created = maps_->CreateMap(name.c_str());
        if (created != importres::Ok) return created;
    }
    if (!map->Connected()) return importres::NotOpen;
    // Set only once the map is connected, so none of the early returns above leaves it on. From
    // here EnsureMapOpen refuses to open any other map.
    inMap_ = true;
    DBRes result = importres::Ok;
    for (pugi::xml_node e = FirstElement(folder); e; e = NextElement(e)) {
        switch (XmlTag(e.name())) {
            case tag::Unknown:
            case tag::Name:
                break;
            case tag::CoordSys: {
                boost::uuids::uuid id{};
                // A CoordSys without a readable id is passed over silently; calling
                // SetMapCoordSystem straight away would turn it into an error.
                if (ReadGuidAttribute(e, id) == importres::Ok) Keep(result, SetMapCoordSystem(e));
                break;
            }
            case tag::Folder:
                Keep(result, ProcessFolder(e));
                break;
            case tag::Placemark:
                Keep(result, ProcessPlacemark(e));
                break;
            default:
                // Names the tag table doesn't know are ignored above, while known elements that
                // don't belong in a map folder are reported. The walk continues either way.
                Keep(result, importres::NotSupported);
                break;
        }
    }
    // The commit has to come before CloseDB, as the transaction lives on that connection.
    Keep(result, CommitDocumentTransaction());
    map->CloseDB();
    inMap_ = false;
    currentLayer_ = {};
    return result;
}

// A layer is usable when its coordinate system can be read from the current map and isn't unknown.
bool MapDataXmlImporter::UsableLayer(const Layer& layer) {
    q7kdatabase::CoordSys system;
    if (maps_->GetCurMap()->GetCoordSystem(system, *layer.GetCoordSysID()) != importres::Ok) return false;
    return !system.IsUnknown();
}

DBRes MapDataXmlImporter::ProcessLayerFolder(pugi::xml_node folder) {
    if (inLayer_) return importres::BadStructure;
    // A layer folder outside a map folder has no map of its own, so one is opened here if
    // necessary; inside a map folder the connected map is simply accepted.
    const DBRes opened = OpenMapIfNeeded();
    if (opened != importres::Ok) return opened;
    q7kdatabase::FieldMapDB* map = maps_->GetCurMap();
    std::u16string name = ChildText(folder, "name");
    // An overlong name counts as no name, so the chosen layer keeps the name it has.
    if (name.size() > 259) name.clear();
    currentLayer_ = {};
    Progress(u"Open Layer", map->GetName().c_str(), name.c_str());

    bool found = false;
    Layer candidate;
    bool rename = false;
    Layer layer;
    // The layer given by layerNumber is tried first, then the map's first layer. Either one, if
    // usable, is renamed to the folder's name, and the longer search below is skipped.
    if (map->GetLayer(layer, layerNumber) == importres::Ok && UsableLayer(layer)) {
        candidate = layer;
        found = rename = true;
    } else {
        q7kdatabase::QueryObject cursor;
        const DBRes first = map->GetFirstLayer(cursor, layer, true);
        // A map whose first layer can't be read ends the import of this folder with that result.
        if (first != importres::Ok) return first;
        if (UsableLayer(layer)) {
            candidate = layer;
            found = rename = true;
        }
    }
    if (!found) {
        // Walk the ordinary layers: an exact name wins, then a "Layer N"
        // to rename, then the first usable one as it stands.
        q7kdatabase::QueryObject cursor;
        bool haveFallback = false, haveRename = false, exact = false;
        Layer fallback, renameCandidate;
        for (DBRes r = map->GetFirstLayer(cursor, layer, true); r == importres::Ok && !exact;
             r = map->GetNextLayer(cursor, layer)) {
            if (!UsableLayer(layer)) continue;
            if (!haveFallback) {
                fallback = layer;
                haveFallback = true;
                // Without a name there is nothing to match or rename, so the first usable layer
                // settles the search.
                if (name.empty()) break;
            }
            if (name.empty()) continue;
            const std::u16string& n = layer.GetNameString();
            if (n == name) {
                // Copied at once, because the loop's step reads the next layer into the same
                // variable before exact ends the loop.
                candidate = layer;
                exact = true;
            } else if (!haveRename && n.size() > 6 && n.compare(0, 6, u"Layer ") == 0 && n[6] >= u'0' && n[6] <= u'9') {
                // For a folder "Roads" and usable layers "Base", "Layer 2" and "Layer 3", this
                // remembers "Layer 2", which is renamed unless a layer "Roads" turns up later.
                // Only the first character after the space must be a digit.
                renameCandidate = layer;
                haveRename = true;
            }
        }
        if (exact) {
            found = true;
        } else if (haveRename) {
            candidate = renameCandidate;
            found = rename = true;
        } else if (haveFallback) {
            candidate = fallback;
            found = true;
        } else {
            return importres::NoUsableLayer;
        }
    }
    DBRes result = importres::Ok;
    currentLayer_ = candidate.GetID();
    if (rename && !name.empty()) {
        // The layer is read afresh by its id before the rename. If that read fails the error is
        // recorded, yet the folder's objects are still imported into the chosen layer.
        Layer stored;
        const DBRes read = map->GetLayer(stored, currentLayer_);
        if (read != importres::Ok) {
            result = read;
        } else {
            stored.SetName(name);
            (void)map->UpdateLayer(stored);
        }
    }
    // Set after the last early return, so a folder refused above doesn't block the next one. While
    // it is on, a nested layer folder gets BadStructure.
    inLayer_ = true;
    for (pugi::xml_node e = FirstElement(folder); e; e = NextElement(e)) {
        switch (XmlTag(e.name())) {
            case tag::Unknown:
            case tag::Name:
                break;
            case tag::Folder:
                Keep(result, ProcessFolder(e));
                break;
            case tag::Placemark:
                Keep(result, ProcessPlacemark(e));
                break;
            default:
                Keep(result, importres::NotSupported);
                break;
        }
    }
    inLayer_ = false;
    // Cleared so that objects after this folder aren't taken to belong to its layer.
    currentLayer_ = {};
    return result;
}

}  // namespace zava
