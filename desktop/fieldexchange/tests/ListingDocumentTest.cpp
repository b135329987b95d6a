#include "fieldexchange/ListingDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TempFile {
    fs::path path;
    explicit TempFile(const std::string& bytes) {
        char tmpl[] = "/tmp/listingXXXXXX";
        const int fd = mkstemp(tmpl);
        close(fd);
        path = tmpl;
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~TempFile() { fs::remove(path); }
};

const char* kNested =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<Document xmlns=\"YQV\" version=\"1.1\" id=\"YQV\">\n"
    "  <Folder type=\"RECEIVER\"><name>R8</name><ReceiverInfo ID=\"1\" SerialNumber=\"S\"/>\n"
    "    <Folder type=\"Project\" guid=\"{G}\"><name>Site</name>\n"
    "      <Folder type=\"Project\"><name>Inner</name></Folder>\n"
    "      <Files><File FileName=\"a.obs\" Size=\"5368709120\"/><File FileName=\"b\" Size=\"x\"/></Files>\n"
    "    </Folder>\n"
    "  </Folder>\n"
    "</Document>\n";

}  // namespace

TEST(ListingDocument, ReadsNestedFoldersAndLargeSizes) {
    TempFile f(kNested);
    yqv::LoadedListing listing(f.path.string());
    auto root = listing.Root();
    EXPECT_EQ(root.version(), "1.1");
    ASSERT_EQ(root.Folder().Count(), 1);
    auto receiver = root.Folder().Item(0);
    EXPECT_EQ(receiver.type(), "RECEIVER");
    EXPECT_EQ(receiver.ReceiverInfo().SerialNumber(), "S");
    EXPECT_EQ(receiver.ReceiverInfo().Operator(), "");  // absent attribute reads empty
    auto site = receiver.Folder().Item(0);
    EXPECT_EQ(site.Folder().Item(0).name(), "Inner");
    ASSERT_EQ(site.Files().Count(), 2);
    EXPECT_EQ(site.Files().Item(0).Size(), 5368709120LL);
    EXPECT_EQ(site.Files().Item(1).Size(), 0);  // unreadable size
    EXPECT_THROW(site.Files().Item(2), std::out_of_range);
    EXPECT_THROW(root.Folder().Item(-1), std::out_of_range);
}

TEST(ListingDocument, RefusesWhatIsNoListing) {
    struct Case {
        const char* bytes;
        const char* message;  // part of the error text
    };
    const Case cases[] = {
        {"Can't get projects\r\n", "No document element"},                // the tool's error form: pugixml's message
        {"<Document xmlns=\"YQV\"><Folder>", "Start-end tags mismatch"},  // truncated
        {"<Document version=\"1.1\"/>", "is not a listing"},              // no namespace
        {"<Doc xmlns=\"YQV\"/>", "is not a listing"},                     // wrong root
        {"<y:Document xmlns:y=\"other\"/>", "is not a listing"},
    };
    for (const auto& c : cases) {
        TempFile f(c.bytes);
        try {
            yqv::LoadedListing listing(f.path.string());
            ADD_FAILURE() << c.bytes;
        } catch (const yqv::ListingError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.bytes << " -> " << e.what();
        }
    }
    // A prefixed root in the right namespace is a listing.
    TempFile prefixed("<y:Document xmlns:y=\"YQV\"><y:Folder type=\"Receiver\"><y:name>R</y:name></y:Folder></y:Document>");
    yqv::LoadedListing listing(prefixed.path.string());
    EXPECT_EQ(listing.Root().Folder().Item(0).name(), "R");
}

TEST(ListingDocument, WritesByAccessors) {
    pugi::xml_document doc;
    auto root = yqv::GetListingDocument(doc);
    root.Setversion("1.1");
    auto folder = root.Folder().Add();
    folder.Settype("Receiver");
    folder.ReceiverInfo().SetID("1");
    folder.ReceiverInfo().SetCode("2");  // the same single element
    folder.Setname("");
    auto files = folder.Files();
    files.Add().SetSize(-1);
    files.Insert(0).SetFileName("first");
    folder.Folder().Insert(0).Settype("Project");
    EXPECT_THROW(folder.Folder().Insert(5), std::out_of_range);
    std::ostringstream ss;
    doc.save(ss, "", pugi::format_raw | pugi::format_no_declaration);
    EXPECT_EQ(ss.str(),
              "<Document xmlns=\"YQV\" version=\"1.1\"><Folder type=\"Receiver\"><ReceiverInfo ID=\"1\" Code=\"2\"/>"
              "<name></name><Files><File FileName=\"first\"/><File Size=\"-1\"/></Files><Folder type=\"Project\"/>"
              "</Folder></Document>");
}
