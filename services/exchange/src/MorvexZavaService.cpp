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

namespace client {

MorvexZavaService::MorvexZavaService(const char* url) : url_(url ? url : "") {}

const common::ServiceDescriptor& MorvexZavaService::GetDescriptor() const { return exchange::MorvexZavaDescriptor(); }

bool MorvexZavaService::SetURL(const char* url) { return exchange::StoreUrl(url, url_); }

bool MorvexZavaService::ReceiverInfo(xMorvexZavaType__xReceiverInfoType& info) {
    return helpers::GuardedCall(*this, [&] {
        Proxy proxy(url_);
        cppMorvexZavaNS::xMorvexZavaNS__xReceiverInfoType reply;
        if (proxy.ReceiverInfo(std::string(), reply) != SOAP_OK) {
            proxy.StoreFault(*this);
            return false;
        }
        info.Name = reply.Name;
        info.Id = reply.Id;
        info.Sn = reply.Sn;
        info.Code = reply.Code;
        info.Organization = reply.Organization;
        info.Division = reply.Division;
        info.Operator = reply.Operator;
        return true;
    });
}

bool MorvexZavaService::ProjectItemList(const std::string& filter, xMorvexZavaType__xProjectItemListType& list) {
    return helpers::GuardedCall(*this, [&] {
        Proxy proxy(url_);
        cppMorvexZavaNS::xMorvexZavaNS__xProjectItemListType reply;
        if (proxy.ProjectItemList(filter, reply) != SOAP_OK) {
            proxy.StoreFault(*this);
            return false;
        }
        list.ProjectItems.clear();
        for (const auto* item : reply.ProjectItems) {
            if (!item) continue;
            xMorvexZavaType__xProjectItemType copy;
            copy.Name = item->Name;
            copy.GUID = item->GUID;
            list.ProjectItems.push_back(copy);
        }
        return true;
    });
}

bool MorvexZavaService::ProjectFileList(const std::string& project, xMorvexZavaType__xProjectFileListType& list) {
    return helpers::GuardedCall(*this, [&] {
        Proxy proxy(url_);
        cppMorvexZavaNS::xMorvexZavaNS__xProjectFileListType reply;
        if (proxy.ProjectFileList(project, reply) != SOAP_OK) {
            proxy.StoreFault(*this);
            return false;
        }
        list.ProjectFiles.clear();
        for (const auto* file : reply.ProjectFiles) {
            if (!file) continue;
            xMorvexZavaType__xProjectFileType copy;
            copy.FilePath = file->FilePath;
            copy.FileSize = file->FileSize;
            list.ProjectFiles.push_back(copy);
        }
        return true;
    });
}

}  // namespace client

namespace server {

namespace {

// Unanswered requests report themselves as canceled.
class AnsweredFlag {
public:
    void Cancel() { canceled_ = true; }
    void Answered() { canceled_ = false; }
    bool IsCanceled() const { return canceled_; }

private:
    bool canceled_ = true;
};

class ReceiverInfoRequest : public IReceiverInfoRequest {
public:
    explicit ReceiverInfoRequest(cppMorvexZavaNS::xMorvexZavaNS__xReceiverInfoType& reply) : reply_(reply) {}
    void Cancel(const char*) override { flag_.Cancel(); }
    bool IsCanceled() const override { return flag_.IsCanceled(); }
    void SetReceiverInfo(const xMorvexZavaType__xReceiverInfoType& info) override {
        try {
            reply_.Name = info.Name;
            reply_.Id = info.Id;
            reply_.Sn = info.Sn;
            reply_.Code = info.Code;
            reply_.Organization = info.Organization;
            reply_.Division = info.Division;
            reply_.Operator = info.Operator;
            flag_.Answered();
        } catch (...) {
        }
    }

private:
    cppMorvexZavaNS::xMorvexZavaNS__xReceiverInfoType& reply_;
    AnsweredFlag flag_;
};

class ProjectItemListRequest : public IProjectItemListRequest {
public:
    ProjectItemListRequest(struct soap* context, const std::string& filter,
                           cppMorvexZavaNS::xMorvexZavaNS__xProjectItemListType& reply)
        : context_(context), filter_(filter), reply_(reply) {}
    void Cancel(const char*) override { flag_.Cancel(); }
    bool IsCanceled() const override { return flag_.IsCanceled(); }
    const std::string& GetFilter() const override { return filter_; }
    void SetProjectItems(const xMorvexZavaType__xProjectItemListType& list) override {
        try {
            for (const auto& item : list.ProjectItems) {
                auto* copy = cppMorvexZavaNS::soap_new_xMorvexZavaNS__xProjectItemType(context_);
                copy->Name = item.Name;
                copy->GUID = item.GUID;
                reply_.ProjectItems.push_back(copy);
            }
            flag_.Answered();
        } catch (...) {
        }
    }

private:
    struct soap* context_;
    std::string filter_;
    cppMorvexZavaNS::xMorvexZavaNS__xProjectItemListType& reply_;
    AnsweredFlag flag_;
};

class ProjectFileListRequest : public IProjectFileListRequest {
public:
    ProjectFileListRequest(struct soap* context, const std::string& project,
                           cppMorvexZavaNS::xMorvexZavaNS__xProjectFileListType& reply)
        : context_(context), project_(project), reply_(reply) {}
    void Cancel(const char*) override { flag_.Cancel(); }
    bool IsCanceled() const override { return flag_.IsCanceled(); }
    const std::string& GetProjectName() const override { return project_; }
    void SetProjectFiles(const xMorvexZavaType__xProjectFileListType& list) override {
        try {
            for (const auto& file : list.ProjectFiles) {
                auto* copy = cppMorvexZavaNS::soap_new_xMorvexZavaNS__xProjectFileType(context_);
                copy->FilePath = file.FilePath;
                copy->FileSize = file.FileSize;
                reply_.ProjectFiles.push_back(copy);
            }
            flag_.Answered();
        } catch (...) {
        }
    }

private:
    struct soap* context_;
    std::string project_;
    cppMorvexZavaNS::xMorvexZavaNS__xProjectFileListType& reply_;
    AnsweredFlag flag_;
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

MorvexZavaService::MorvexZavaService(common::protocol::ProtType protocol, int port) : uri_(protocol, port) {}

const common::ServiceDescriptor& MorvexZavaService::GetDescriptor() const { return exchange::MorvexZavaDescriptor(); }

bool MorvexZavaService::SetHostAddrs(const char* addresses) {
    uri_.SetHostAddrs(addresses);
    return true;
}

int MorvexZavaService::Serve(struct soap* context) {
    return helpers::ServeOne<MorvexZavaServiceImpl>(*this, context);
}

}  // namespace server
}  // namespace corvane::morvex_zava
