// Project-link service: who a receiver is, its projects and their files.
#include "MorvexZavaService.h"

#include "Descriptors.h"
#include "corvane/ProxyServiceHolder.h"
#include "corvane/ServeFrame.h"
#include "corvane/ServiceCallGuard.h"

#include "cppMorvexZavaNSMorvexZavaBindingProxy.h"
#include "cppMorvexZavaNSMorvexZavaBindingService.h"

namespace corvane::exchange {
const common::ServiceDescriptor& MorvexZavaDescriptor() {
    static const common::ServiceDescriptor descriptor("MorvexZava", "\"urn\":MorvexZava", nullptr);
    return descriptor;
}
}  // namespace corvane::exchange

namespace corvane::morvex_zava {

using Proxy = helpers::ProxyServiceHolder<cppMorvexZavaNS::MorvexZavaBindingProxy>;

// The seven texts of a receiver record, in contract order, between our
// transfer type and the wire type (either direction).
template <typename From, typename To>
void CopyReceiverInfo(const From& from, To& to) {
    to.Name = from.Name;
    to.Id = from.Id;
    to.Sn = from.Sn;
    to.Code = from.Code;
    to.Organization = from.Organization;
    to.Division = from.Division;
    to.Operator = from.Operator;
}

// Project items and project files, between transfer and wire types.
template <typename From, typename To>
auto CopyItem(const From& from, To& to) -> decltype(to.GUID = from.GUID, void()) {
    to.Name = from.Name;
    to.GUID = from.GUID;
}
template <typename From, typename To>
auto CopyItem(const From& from, To& to) -> decltype(to.FileSize = from.FileSize, void()) {
    to.FilePath = from.FilePath;
    to.FileSize = from.FileSize;
}

namespace client {

const common::ServiceDescriptor& MorvexZavaService::GetDescriptor() const { return exchange::MorvexZavaDescriptor(); }

namespace {

// One call: the reply is handed to take on success, the fault stored otherwise.
template <typename Reply, typename Send, typename Take>
bool Exchange(errors::ErrorStorage& store, const std::string& url, Send&& send, Take&& take) {
    return helpers::GuardedCall(store, [&] {
        Proxy proxy(url);
        Reply reply;
        if (send(proxy, reply) != SOAP_OK) {
            proxy.StoreFault(store);
            return false;
        }
        take(reply);
        return true;
    });
}

// The reply's entries replace the list, in document order.
template <typename Entries, typename List>
void ReplaceFrom(const Entries& entries, List& list) {
    list.clear();
    for (const auto* entry : entries) {
        if (!entry) continue;
        list.emplace_back();
        CopyItem(*entry, list.back());
    }
}

}  // namespace

bool MorvexZavaService::ReceiverInfo(xMorvexZavaType__xReceiverInfoType& info) {
    using Reply = cppMorvexZavaNS::xMorvexZavaNS__xReceiverInfoType;
    return Exchange<Reply>(
        *this, Url(), [](Proxy& proxy, Reply& reply) { return proxy.ReceiverInfo(std::string(), reply); },
        [&](const Reply& reply) { CopyReceiverInfo(reply, info); });
}

bool MorvexZavaService::ProjectItemList(const std::string& filter, xMorvexZavaType__xProjectItemListType& list) {
    using Reply = cppMorvexZavaNS::xMorvexZavaNS__xProjectItemListType;
    return Exchange<Reply>(
        *this, Url(), [&](Proxy& proxy, Reply& reply) { return proxy.ProjectItemList(filter, reply); },
        [&](const Reply& reply) { ReplaceFrom(reply.ProjectItems, list.ProjectItems); });
}

bool MorvexZavaService::ProjectFileList(const std::string& project, xMorvexZavaType__xProjectFileListType& list) {
    using Reply = cppMorvexZavaNS::xMorvexZavaNS__xProjectFileListType;
    return Exchange<Reply>(
        *this, Url(), [&](Proxy& proxy, Reply& reply) { return proxy.ProjectFileList(project, reply); },
        [&](const Reply& reply) { ReplaceFrom(reply.ProjectFiles, list.ProjectFiles); });
}

}  // namespace client

namespace server {

namespace {

// Unanswered requests report themselves as canceled.
class ReceiverInfoRequest : public IReceiverInfoRequest {
public:
    explicit ReceiverInfoRequest(cppMorvexZavaNS::xMorvexZavaNS__xReceiverInfoType& reply) : reply_(reply) {}
    void Cancel(const char*) override { canceled_ = true; }
    bool IsCanceled() const override { return canceled_; }
    void SetReceiverInfo(const xMorvexZavaType__xReceiverInfoType& info) override {
        try {
            CopyReceiverInfo(info, reply_);
            canceled_ = false;
        } catch (...) {
        }
    }

private:
    cppMorvexZavaNS::xMorvexZavaNS__xReceiverInfoType& reply_;
    bool canceled_ = true;
};

// A list request: the received text and the reply list that the handler's
// items are appended to, made inside the request's context.
template <typename Interface, typename Reply, typename WireItem, auto Items, auto NewItem>
class ListRequest : public Interface {
public:
    ListRequest(struct soap* context, const std::string& text, Reply& reply) : context_(context), text_(text), reply_(reply) {}
    void Cancel(const char*) override { canceled_ = true; }
    bool IsCanceled() const override { return canceled_; }

protected:
    const std::string& Text() const { return text_; }
    template <typename List>
    void Append(const List& list) {
        try {
            for (const auto& item : list) {
                WireItem* copy = NewItem(context_, -1);
                CopyItem(item, *copy);
                (reply_.*Items).push_back(copy);
            }
            canceled_ = false;
        } catch (...) {
        }
    }

private:
    struct soap* context_;
    std::string text_;
    Reply& reply_;
    bool canceled_ = true;
};

using ItemListBase = ListRequest<IProjectItemListRequest, cppMorvexZavaNS::xMorvexZavaNS__xProjectItemListType,
                                 cppMorvexZavaNS::xMorvexZavaNS__xProjectItemType,
                                 &cppMorvexZavaNS::xMorvexZavaNS__xProjectItemListType::ProjectItems,
                                 &cppMorvexZavaNS::soap_new_xMorvexZavaNS__xProjectItemType>;

class ProjectItemListRequest : public ItemListBase {
public:
    using ItemListBase::ItemListBase;
    const std::string& GetFilter() const override { return Text(); }
    void SetProjectItems(const xMorvexZavaType__xProjectItemListType& list) override { Append(list.ProjectItems); }
};

using FileListBase = ListRequest<IProjectFileListRequest, cppMorvexZavaNS::xMorvexZavaNS__xProjectFileListType,
                                 cppMorvexZavaNS::xMorvexZavaNS__xProjectFileType,
                                 &cppMorvexZavaNS::xMorvexZavaNS__xProjectFileListType::ProjectFiles,
                                 &cppMorvexZavaNS::soap_new_xMorvexZavaNS__xProjectFileType>;

class ProjectFileListRequest : public FileListBase {
public:
    using FileListBase::FileListBase;
    const std::string& GetProjectName() const override { return Text(); }
    void SetProjectFiles(const xMorvexZavaType__xProjectFileListType& list) override { Append(list.ProjectFiles); }
};

class MorvexZavaServiceImpl : cppMorvexZavaNS::MorvexZavaBindingService {
public:
    MorvexZavaServiceImpl(struct soap* context, MorvexZavaService& service)
        : cppMorvexZavaNS::MorvexZavaBindingService(context), service_(service) {}
    int Dispatch() { return dispatch(); }

private:
    MorvexZavaBindingService* copy() override { return nullptr; }

    int ReceiverInfo(const std::string&, cppMorvexZavaNS::xMorvexZavaNS__xReceiverInfoType& reply) override {
        ReceiverInfoRequest request(reply);
        service_.receiverInfo_.Notify(&request);
        return SOAP_OK;
    }
    int ProjectItemList(const std::string& filter, cppMorvexZavaNS::xMorvexZavaNS__xProjectItemListType& reply) override {
        ProjectItemListRequest request(soap, filter, reply);
        service_.projectItems_.Notify(&request);
        return SOAP_OK;
    }
    int ProjectFileList(const std::string& project, cppMorvexZavaNS::xMorvexZavaNS__xProjectFileListType& reply) override {
        ProjectFileListRequest request(soap, project, reply);
        service_.projectFiles_.Notify(&request);
        return SOAP_OK;
    }

    MorvexZavaService& service_;
};

}  // namespace

const common::ServiceDescriptor& MorvexZavaService::GetDescriptor() const { return exchange::MorvexZavaDescriptor(); }

int MorvexZavaService::Serve(struct soap* context) { return helpers::ServeOne<MorvexZavaServiceImpl>(*this, context); }

}  // namespace server
}  // namespace corvane::morvex_zava
