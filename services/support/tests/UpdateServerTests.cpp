// The update client against a server generated from the same contract
// header: the server's own binding writes the DIME attachments.
#include "SupportTestKit.h"

#include "corvane/update/UpdateService.h"

#include "cppUpdateServiceNSUpdateServiceService.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mztest;
using namespace corvane::update;
namespace ns = cppUpdateServiceNS;

namespace {

class FileServer : public ns::UpdateServiceService {
public:
    explicit FileServer(std::vector<std::pair<std::string, std::string>> files) : files_(std::move(files)) {
        soap->accept_timeout = 10;
    }
    void Serve(int requests) {
        for (int i = 0; i < requests; ++i) {
            if (!soap_valid_socket(accept())) return;
            serve();
        }
    }
    // Lists each file as a part file of one application and sends it as a
    // DIME attachment; the request's first part names the application.
    int DownloadUpdate(ns::_xUpdateServiceNS2__DownloadUpdateRequest* in,
                       ns::__xUpdateServiceNS1__DownloadUpdateResponse& out) override {
        auto* request = in ? in->DownloadUpdateRequestBODY : nullptr;
        if (!request || request->DownloadUpdateRequestPart.empty() || !request->DownloadUpdateRequestPart[0])
            return soap_senderfault("no part", nullptr);
        received = request->DownloadUpdateRequestPart[0]->Version != nullptr;
        auto* body = ns::soap_new_xUpdateServiceNS2__DownloadUpdateResponseBODY(soap);
        auto* part = ns::soap_new_xUpdateServiceNS2__DownloadUpdateResponsePart(soap);
        part->UUID = request->DownloadUpdateRequestPart[0]->UUID;
        part->Application = ns::soap_new_xUpdateServiceNS2__Application(soap);
        part->Application->UUID = part->UUID;
        auto* applicationPart = ns::soap_new_xUpdateServiceNS2__ApplicationPart(soap);
        part->Application->ApplicationPart.push_back(applicationPart);
        auto* list = ns::soap_new__xUpdateServiceNS2__DownloadUpdateResponseFile(soap);
        for (auto& [id, bytes] : files_) {
            auto* file = ns::soap_new_xUpdateServiceNS2__ApplicationPartFile(soap);
            file->PublicFilePath = "/pub/" + id;
            file->MD5 = Md5(bytes);
            file->Size = static_cast<unsigned int>(bytes.size());
            file->AttachmentUUID = ns::soap_new_std__string(soap);
            *file->AttachmentUUID = id;
            applicationPart->ApplicationPartFile.push_back(file);
            ns::xsd__base64Binary item;
            item.soap_default(soap);
            item.__ptr = reinterpret_cast<unsigned char*>(bytes.data());
            item.__size = static_cast<int>(bytes.size());
            item.id = soap_strdup(soap, id.c_str());
            item.type = soap_strdup(soap, "application/octet-stream");
            list->file.push_back(item);
        }
        body->DownloadUpdateResponsePart.push_back(part);
        out.xUpdateServiceNS2__DownloadUpdateResponse = ns::soap_new__xUpdateServiceNS2__DownloadUpdateResponse(soap);
        out.xUpdateServiceNS2__DownloadUpdateResponse->DownloadUpdateResponseBODY = body;
        out.xUpdateServiceNS2__DownloadUpdateResponseFile = list;
        soap_set_dime(soap);
        return SOAP_OK;
    }
    int GetUpdateInfo(ns::_xUpdateServiceNS2__UpdateInfoRequest*, ns::_xUpdateServiceNS2__UpdateInfoResponse&) override {
        return soap_receiverfault("not served here", nullptr);
    }
    int DownloadUpdateInfo(ns::_xUpdateServiceNS2__DownloadUpdateInfoRequest*,
                           ns::_xUpdateServiceNS2__DownloadUpdateInfoResponse&) override {
        return soap_receiverfault("not served here", nullptr);
    }
    ns::UpdateServiceService* copy() override { return nullptr; }

    bool received = false;

private:
    std::vector<std::pair<std::string, std::string>> files_;
};

TEST(UpdateServer, DimeAttachmentsOfTheGeneratedServerLandWhole) {
    TempDir temp;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"core.pkg", RandomBytes(1500000, 11)}, {"empty.txt", ""}, {"notes.txt", "release notes"}};
    FileServer server(files);
    ASSERT_TRUE(soap_valid_socket(server.bind("127.0.0.1", 0, 2)));
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(server.soap->master, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/cgi";
    std::thread serving([&] { server.Serve(1); });

    UpdateService client(url.c_str());
    client.SetDownloadFolder(temp.path().c_str());
    xUpdateServiceType__DownloadUpdateRequestBODY rq;
    rq.DownloadUpdateRequestPart.resize(1);
    rq.DownloadUpdateRequestPart[0].UUID = "0f8fad5b-d9cb-469f-a165-70867728950e";
    xUpdateServiceType__DownloadUpdateResponseBODY rs;
    EXPECT_TRUE(client.DownloadUpdate(rq, rs)) << client.GetLastError();
    serving.join();
    EXPECT_TRUE(server.received);  // a version of four zeros still travels
    for (const auto& [id, bytes] : files) EXPECT_EQ(ReadFile(temp.path() / id), bytes) << id;
    ASSERT_EQ(rs.DownloadUpdateResponsePart.size(), 1u);
    EXPECT_EQ(rs.DownloadUpdateResponsePart[0].Application.ApplicationPart.at(0).ApplicationPartFile.size(), 3u);
    server.destroy();
}

}  // namespace
