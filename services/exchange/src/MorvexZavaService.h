// Client and target objects of the project-link contract.
#pragma once

#include "corvane/LibraryHelpers.h"
#include "corvane/exchange/Services.h"

namespace corvane::morvex_zava {

namespace client {
class MorvexZavaService : public library_helpers::ParentDeleter<IMorvexZavaService>, public errors::ErrorStorage {
public:
    explicit MorvexZavaService(const char* url);
    const common::ServiceDescriptor& GetDescriptor() const override;
    bool SetURL(const char* url) override;
    bool ReceiverInfo(xMorvexZavaType__xReceiverInfoType& info) override;
    bool ProjectItemList(const std::string& filter, xMorvexZavaType__xProjectItemListType& list) override;
    bool ProjectFileList(const std::string& project, xMorvexZavaType__xProjectFileListType& list) override;

private:
    std::string url_;
};
}  // namespace client

namespace server {
class MorvexZavaService : public library_helpers::ParentDeleter<IMorvexZavaService>, public errors::ErrorStorage {
public:
    MorvexZavaService(common::protocol::ProtType protocol, int port);
    const common::ServiceDescriptor& GetDescriptor() const override;
    const common::ServiceURI& GetURI() const override { return uri_; }
    bool SetHostAddrs(const char* addresses) override;
    int Serve(struct soap* context) override;
    RequestEvent<IReceiverInfoRequest>& OnReceiverInfo() override { return receiverInfo_; }
    RequestEvent<IProjectItemListRequest>& OnProjectItemList() override { return projectItems_; }
    RequestEvent<IProjectFileListRequest>& OnProjectFileList() override { return projectFiles_; }

    events::TMarshalEvent<IReceiverInfoRequest*> receiverInfo_;
    events::TMarshalEvent<IProjectItemListRequest*> projectItems_;
    events::TMarshalEvent<IProjectFileListRequest*> projectFiles_;

private:
    common::ServiceURI uri_;
};
}  // namespace server

}  // namespace corvane::morvex_zava
