// Client and target objects of the project-link contract.
#pragma once

#include "corvane/ServiceBases.h"
#include "corvane/exchange/Services.h"

namespace corvane::morvex_zava {

namespace client {
// Two classes implement the same contract from opposite ends: the client side turns each of its
// calls into a request, and the target side raises an event for each request it serves. Both
// inherit their base's constructors and add no state of their own apart from the target's three
// events. Serve runs on a context handed in by the caller.
class MorvexZavaService : public helpers::ClientServiceBase<IMorvexZavaService> {
public:
    using ClientServiceBase::ClientServiceBase;
    const common::ServiceDescriptor& GetDescriptor() const override;
    bool ReceiverInfo(xMorvexZavaType__xReceiverInfoType& info) override;
    bool ProjectItemList(const std::string& filter, xMorvexZavaType__xProjectItemListType& list) override;
    bool ProjectFileList(const std::string& project, xMorvexZavaType__xProjectFileListType& list) override;
};
}  // namespace client

namespace server {
class MorvexZavaService : public helpers::TargetServiceBase<IMorvexZavaService> {
public:
    using TargetServiceBase::TargetServiceBase;
    const common::ServiceDescriptor& GetDescriptor() const override;
    int Serve(struct soap* context) override;
    RequestEvent<IReceiverInfoRequest>& OnReceiverInfo() override { return receiverInfo_; }
    RequestEvent<IProjectItemListRequest>& OnProjectItemList() override { return projectItems_; }
    RequestEvent<IProjectFileListRequest>& OnProjectFileList() override { return projectFiles_; }

    // Public members, each returned by reference from one accessor above, so handlers attach to
    // the very object a served request would notify. They live as long as the service.
    events::TMarshalEvent<IReceiverInfoRequest*> receiverInfo_;
    events::TMarshalEvent<IProjectItemListRequest*> projectItems_;
    events::TMarshalEvent<IProjectFileListRequest*> projectFiles_;
};
}  // namespace server

}  // namespace corvane::morvex_zava
