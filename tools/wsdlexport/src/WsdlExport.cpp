/*
 * Asks one receiver for its information, its projects and the files of each project, builds the
 * listing in memory and writes it in one step. ExportReceiverListing checks the address and sets
 * the time-outs before it creates the port; WriteListing then makes the calls, using each
 * project's name from the second to ask for its files in the third. A failed step throws
 * ListingFailure, whose text SaveTextToFile puts in the same output file in place of the XML. A
 * bad address, or an error text that cannot be written either, reaches the caller as an exception.
 */
#include "wsdlexport/WsdlExport.h"

#include "corvane/Settings.h"
#include "corvane/exchange/Services.h"
#include "fieldexchange/ListingDocument.h"
#include "xml/DomWriter.h"
#include "utils/DurableReplace.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace wsdlexport {

namespace mz = corvane::morvex_zava;

namespace {

// A failure of one step of the listing; its text becomes the error form.
class ListingFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool IsHttpUrl(const std::string& address) {
    std::string lower = address;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto hasHost = [&](size_t schemeLen) { return lower.size() > schemeLen; };
    return (lower.rfind("http://", 0) == 0 && hasHost(7)) || (lower.rfind("https://", 0) == 0 && hasHost(8));
}

struct FactoryDeleter {
    void operator()(corvane::client::IExchangeClientFactory* f) const { DestroyExchangeClientFactory(f); }
};

// The listing replaces the file whole or not at all, so that the program
// waiting for it never reads a part.
void WriteWhole(const std::string& file, const std::string& bytes) {
    std::error_code ec;
    if (!durable::WriteOutputFile(file, bytes, ec)) throw ESaveError("Cannot write file \"" + file + "\": " + ec.message());
}

// Uses the fallback for an empty text as well as for null, so the error form has words in it
// either way.
std::string LastError(const corvane::errors::IErrorStorage& s, const char* fallback) {
    const char* text = s.GetLastError();
    return text && *text ? text : fallback;
}

void WriteListing(mz::client::IMorvexZavaService& port, const std::string& outputFile) {
    pugi::xml_document doc;
    yqv::TXMLDocument root = yqv::GetListingDocument(doc);
    // Put before the root that already exists, since an XML declaration must come first in the
    // document.
    pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("utf-8");
    root.Setversion("1.1");
    root.Setid("YQV");

    mz::xMorvexZavaType__xReceiverInfoType info;
    if (!port.ReceiverInfo(info)) throw ListingFailure(LastError(port, "Can't get receiver info"));
    yqv::TXMLFolder receiver = root.Folder().Add();
    receiver.Settype("Receiver");
    receiver.Setname(info.Name);
    yqv::TXMLReceiverInfo ri = receiver.ReceiverInfo();
    ri.SetID(info.Id);
    ri.SetSerialNumber(info.Sn);
    ri.SetCode(info.Code);
    ri.SetOrganization(info.Organization);
    ri.SetDivision(info.Division);
    ri.SetOperator(info.Operator);

    mz::xMorvexZavaType__xProjectItemListType projects;
    if (!port.ProjectItemList(std::string(), projects)) throw ListingFailure(LastError(port, "Can't get projects"));
    // A call that succeeds with no projects is treated as a failure too, so a listing has at least
    // one project.
    if (projects.ProjectItems.empty()) throw ListingFailure("Can't get projects");
    for (const auto& item : projects.ProjectItems) {
        yqv::TXMLFolder project = receiver.Folder().Add();
        project.Settype("Project");
        project.Setname(item.Name);
        project.Setguid(item.GUID);
        mz::xMorvexZavaType__xProjectFileListType files;
        // One project whose files cannot be read gives up the whole listing, with no partial one
        // written.
        if (!port.ProjectFileList(item.Name, files)) throw ListingFailure(LastError(port, "Can't get project files"));
        for (const auto& f : files.ProjectFiles) {
            yqv::TXMLFile_ file = project.Files().Add();
            file.SetFileName(f.FilePath);
            file.SetSize(static_cast<int64_t>(f.FileSize));
        }
    }

    // Saved in one step at the end: a failure above leaves no XML file.
    const std::string text = xml::DomText(doc, {"", true, false});
    try {
        WriteWhole(outputFile, text);
    } catch (const ESaveError& e) {
        // Changed to a ListingFailure so that the caller still tries the error form in the same
        // file. If that write fails as well, its ESaveError is the one that leaves the run.
        throw ListingFailure(e.what());
    }
}

}  // namespace

int TimeoutSeconds() {
    if (const char* env = std::getenv("WSDLEXPORT_TIMEOUT_SECONDS")) {
        // atoi gives 0 for text that is not a number, so such a value, zero and a negative one all
        // fall back to 30.
        const int v = std::atoi(env);
        if (v > 0) return v;
    }
    return 30;
}

void SaveTextToFile(const std::string& text, const std::string& file) {
    std::string out;
    size_t start = 0;
    // CR LF, a lone CR and a lone LF each end a line. "a\nb" becomes two lines; "a\n" stays one,
    // as the check at the loop's end stops before an empty last line; an empty text gives a single
    // CR LF.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out += text.substr(start, end - start) + "\r\n";
        if (end == text.size()) break;
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        start = end + 1;
        if (start == text.size()) break;
    }
    WriteWhole(file, out);
}

void ExportReceiverListing(const std::string& address, const std::string& outputFile) {
    if (!IsHttpUrl(address)) throw EAddressError("Invalid URL \"" + address + "\": an http or https address is expected");
    const int t = TimeoutSeconds();
    corvane::settings::SetTimeouts({t, t, t});

    // Declared before port, so it is destroyed after it: the port goes first, then the factory
    // that made it.
    std::unique_ptr<corvane::client::IExchangeClientFactory, FactoryDeleter> factory(CreateExchangeClientFactory());
    std::unique_ptr<mz::client::IMorvexZavaService> port(factory ? factory->CreateMorvexZavaService(address.c_str()) : nullptr);
    if (!port) {
        SaveTextToFile("Can't GetMorvexZavaPort", outputFile);
        return;
    }
    try {
        WriteListing(*port, outputFile);
    } catch (const ListingFailure& e) {
        SaveTextToFile(e.what(), outputFile);
    }
}

}  // namespace wsdlexport
