#include "processing/ProcessManager.h"

#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"

namespace qvx {

namespace {

TQVX_ProcessManager* currentManager = nullptr;

}  // namespace

TQVX_ProcessManager* TQVX_ProcessManager::Current() { return currentManager; }
void TQVX_ProcessManager::SetCurrent(TQVX_ProcessManager* manager) { currentManager = manager; }

TQVX_ProcessManager::TQVX_ProcessManager(TXNV_Database* project, TXNV_Database* param,
                                         TQVX_ProjectProperties* properties, TQVX_ProcessHost* host)
    : project_(project), param_(param), properties_(properties), host_(host) {
    if (!host_) {
        ownHost_ = std::make_unique<TQVX_ProcessHost>();
        host_ = ownHost_.get();
    }
    for (int i = 0; i < kListCount; ++i) {
        lists_[static_cast<size_t>(i)] = TQVX_ObjectList::CreateForKind(i, param_);
        lists_[static_cast<size_t>(i)]->ObjectsDatabase = project_;
    }
    fieldObjectList_ = TQVX_ObjectList::CreateForExchange(param_);
    fieldObjectList_->ObjectsDatabase = project_;
}

TQVX_ProcessManager::~TQVX_ProcessManager() {
    if (currentManager == this) currentManager = nullptr;
    // Views hold pointers into the lists: the lists go before the layers they may refer to.
    for (auto& l : lists_) l.reset();
}

void TQVX_ProcessManager::SetProject(TXNV_Database* project, TQVX_ProjectProperties* properties) {
    project_ = project;
    properties_ = properties;
    for (auto& l : lists_) {
        l->Clear();
        l->ObjectsDatabase = project_;
    }
    fieldObjectList_->ObjectsDatabase = project_;
}

}  // namespace qvx
