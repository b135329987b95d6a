// wsdlexport against our project-link server on 127.0.0.1; the listing is
// checked with xmllint and read back with the desktop's binding.
#include "ServiceTestHost.h"
#include "fieldexchange/ListingDocument.h"

#include <sys/wait.h>

using namespace mztest;
namespace mz = corvane::morvex_zava;

namespace {

// How many projects AnswerItems gives. The handlers are attached as plain functions and can
// capture nothing, so a test sets this before it runs the tool.
int g_projects = 0;

// The values carry characters that XML must escape, a UTF-8 letter beyond ASCII and one empty
// field, so that WritesTheListing can check each of them in the file.
void AnswerInfo(const void*, mz::server::IReceiverInfoRequest* r) {
    mz::xMorvexZavaType__xReceiverInfoType info;
    info.Name = "Rover <1>";
    info.Id = "7";
    info.Sn = "SN-1";
    info.Code = "C";
    info.Organization = "Org & Co";
    info.Division = "";
    info.Operator = "Ana \xC3\xA9";
    r->SetReceiverInfo(info);
}

void AnswerItems(const void*, mz::server::IProjectItemListRequest* r) {
    mz::xMorvexZavaType__xProjectItemListType list;
    for (int i = 0; i < g_projects; ++i) {
        mz::xMorvexZavaType__xProjectItemType item;
        // The first project is "Empty" and any later one "Site", which is the name AnswerFiles
        // looks for. The index is the last digit of the GUID's first group, so the second project
        // has {00000001-...}; this keeps its form for up to ten projects.
        item.Name = i == 0 ? "Empty" : "Site";
        item.GUID = "{0000000" + std::to_string(i) + "-0000-0000-0000-000000000000}";
        list.ProjectItems.push_back(item);
    }
    r->SetProjectItems(list);
}

void AnswerFiles(const void*, mz::server::IProjectFileListRequest* r) {
    mz::xMorvexZavaType__xProjectFileListType list;
    // Any other name gets an empty list, which is a valid answer and not an error.
    if (r->GetProjectName() == "Site") {
        mz::xMorvexZavaType__xProjectFileType file;
        file.FilePath = "Site/big.obs";
        // Too large for 32 bits: cut to its low 32 bits it would read 1073741824, so the size
        // check would show a narrowing anywhere on the way.
        file.FileSize = 5368709120ull;  // 5 GiB
        list.ProjectFiles.push_back(file);
        file.FilePath = "Site/small.obs";
        file.FileSize = 12;
        list.ProjectFiles.push_back(file);
    }
    r->SetProjectFiles(list);
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

// The command goes through a shell: env is put in front as a variable assignment, and args is
// pasted in unquoted, so callers quote their paths. Only standard output is collected. Standard
// input is /dev/null, not a terminal, so the tool does not wait for Enter.
ToolRun RunTool(const std::string& args, const std::string& env = "") {
    ToolRun r;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        ::popen((env + " '" + std::string(WSDLEXPORT_EXE) + "' " + args + " </dev/null").c_str(), "r"), ::pclose);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) r.out.append(buf, n);
    // Released first, so that the pipe is closed once and here, where the exit status is needed.
    // The deleter is left for the case of an exception in the loop.
    const int status = ::pclose(pipe.release());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// expr stands in single quotes on the shell line, so expressions must use double quotes inside. An
// xmllint failure gives an empty string, as its messages are dropped; the newlines it ends with
// are cut for a plain comparison.
std::string XPath(const fs::path& file, const std::string& expr) {
    std::string r = Shell("xmllint --xpath '" + expr + "' '" + file.string() + "' 2>/dev/null");
    while (!r.empty() && r.back() == '\n') r.pop_back();
    return r;
}

class WsdlExportTest : public ExchangeHost {
protected:
    void SetUp() override {
        // Runs first, because the lines below use linkService and temp from the base class.
        ExchangeHost::SetUp();
        linkService->OnReceiverInfo().Attach(&AnswerInfo, &key);
        linkService->OnProjectItemList().Attach(&AnswerItems, &key);
        linkService->OnProjectFileList().Attach(&AnswerFiles, &key);
        out = temp.path() / "listing.xml";
    }
    int key = 0;
    fs::path out;
};

}  // namespace

TEST_F(WsdlExportTest, WritesTheListing) {
    g_projects = 2;
    const ToolRun r = RunTool(url + " '" + out.string() + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    // xmllint is the independent reader of the namespace, tree and attributes.
    EXPECT_EQ(XPath(out, "count(//*[local-name()=\"Folder\"])"), "3");
    EXPECT_EQ(XPath(out, "namespace-uri(/*)"), "YQV");
    EXPECT_EQ(XPath(out, "count(//*[namespace-uri()!=\"YQV\"])"), "0");
    EXPECT_EQ(XPath(out, "string(/*/@version)"), "1.1");
    // Elements are matched by local-name() because the document has a default namespace, and an
    // unprefixed name in XPath matches only elements in none. The path leads to the first project,
    // "Empty".
    EXPECT_EQ(XPath(out, "count(/*/*[local-name()=\"Folder\"]/*[local-name()=\"Folder\"][1]/*)"), "1");
    EXPECT_EQ(XPath(out, "string(//*[local-name()=\"ReceiverInfo\"]/@Organization)"), "Org & Co");
    EXPECT_EQ(XPath(out, "count(//*[local-name()=\"ReceiverInfo\"]/@Division)"), "1");  // empty, still written
    const std::string text = ReadFile(out);
    // rfind from position 0 tests the start of the text alone. It fixes the order of the
    // attributes and that no line break follows the declaration, which the XPath checks cannot
    // see.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><Document xmlns=\"YQV\" version=\"1.1\" id=\"YQV\">", 0), 0u)
        << text;

    // Reading back through the binding checks that escaped and UTF-8 values return as they were
    // sent.
    yqv::LoadedListing listing(out.string());
    auto receiver = listing.Root().Folder().Item(0);
    EXPECT_EQ(receiver.type(), "Receiver");
    EXPECT_EQ(receiver.name(), "Rover <1>");
    EXPECT_EQ(receiver.ReceiverInfo().Operator(), "Ana \xC3\xA9");
    EXPECT_EQ(receiver.ReceiverInfo().SerialNumber(), "SN-1");
    ASSERT_EQ(receiver.Folder().Count(), 2);
    EXPECT_EQ(receiver.Folder().Item(0).name(), "Empty");
    auto site = receiver.Folder().Item(1);
    EXPECT_EQ(site.type(), "Project");
    EXPECT_EQ(site.guid(), "{00000001-0000-0000-0000-000000000000}");
    ASSERT_EQ(site.Files().Count(), 2);
    EXPECT_EQ(site.Files().Item(0).FileName(), "Site/big.obs");
    EXPECT_EQ(site.Files().Item(0).Size(), 5368709120LL);
    EXPECT_EQ(site.Files().Item(1).Size(), 12);
}

TEST_F(WsdlExportTest, ErrorForms) {
    // No projects: the error form, one line ended by CR LF.
    g_projects = 0;
    ToolRun r = RunTool(url + " '" + out.string() + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ReadFile(out), "Can't get projects\r\n");

    // Nobody listens: the transport's error text, no XML.
    const std::string closed = "http://127.0.0.1:" + std::to_string(FreePort()) + "/";
    r = RunTool(closed + " '" + out.string() + "'");
    EXPECT_EQ(r.exitCode, 0);
    std::string text = ReadFile(out);
    // The transport's wording is not fixed here; the checks ask only for some text, no markup, and
    // CR LF at the end.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('<'), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

    // A receiver that accepts and never answers: an error text after the time-out.
    int silentPort = 0;
    const int silent = BindLoopback(&silentPort, true);
    // Shortens the wait to one second from the default of 30.
    r = RunTool("http://127.0.0.1:" + std::to_string(silentPort) + "/ '" + out.string() + "'", "WSDLEXPORT_TIMEOUT_SECONDS=1");
    ::close(silent);
    EXPECT_EQ(r.exitCode, 0);
    text = ReadFile(out);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('<'), std::string::npos) << text;
}

TEST_F(WsdlExportTest, ConsoleFailures) {
    g_projects = 1;
    // "-addr" is taken as the address and refused before anything is written.
    ToolRun r = RunTool("-addr '" + out.string() + "'");
    // main returns 0 after an error as well, so a failure shows on the console or in the output
    // file and not in the exit code.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("EAddressError: ", 0), 0u) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(out));

    // An output folder that does not exist: one console line, exit code 0.
    r = RunTool(url + " '" + (temp.path() / "no/such/listing.xml").string() + "'");
    EXPECT_EQ(r.exitCode, 0);
    // Both writes fail here: the listing's, which becomes a ListingFailure, and then the error
    // form's, whose ESaveError main prints.
    EXPECT_EQ(r.out.rfind("ESaveError: ", 0), 0u) << r.out;

    // One argument: the usage text; with no terminal on stdin it ends at once.
    r = RunTool(url);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "Morvex Zava downloader from Device to XML(KML)\n\nwsdlexport.exe -addr -OutFileName\n"
              "  -addr           http device addres\n  -OutFileName    Full file name for save XML(KML)\n\n"
              "Press ENTER to continue...\n");
}
