#include "core/Exceptions.h"

#include "core/ExceptionHandler.h"
#include "core/MessageDialog.h"

#include <atomic>

namespace qvx {

void ExceptionWide::GetMessage(const std::exception* e, std::string& result) {
    if (!e) return;
    if (auto q = dynamic_cast<const ExceptionQVX*>(e))
        result = q->WideMessage();
    else
        result = e->what();
}

std::string ExceptionWide::GetMessage(const std::exception& e) {
    std::string r;
    GetMessage(&e, r);
    return r;
}

void ExceptionWide::ShowMessage() const {
    MessageDialogRequest r;
    r.type = MsgDlgType::Error;
    r.text = wide_;
    r.buttons = {MsgDlgBtn::OK};
    r.defaultButton = MsgDlgBtn::OK;
    CurrentMessageDialogService()->Show(r);
}

namespace {
std::atomic<const TXNVExceptionHandler*> g_handler{nullptr};

void StandardDisplay(std::exception_ptr e) {
    std::string text = "Unknown exception";
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        text = x.what();
    } catch (...) {
    }
    CurrentMessageDialogService()->ShowStandardError(text);
}
}  // namespace

TXNVExceptionHandler::TXNVExceptionHandler() { g_handler.store(this); }

TXNVExceptionHandler::~TXNVExceptionHandler() {
    const TXNVExceptionHandler* self = this;
    g_handler.compare_exchange_strong(self, nullptr);
}

void TXNVExceptionHandler::Handle(std::exception_ptr e) const {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const ExceptionQVX& q) {
        q.ShowMessage();
    } catch (...) {
        StandardDisplay(std::current_exception());
    }
}

void HandleApplicationException(std::exception_ptr e) {
    if (!e) return;
    if (const TXNVExceptionHandler* h = g_handler.load())
        h->Handle(e);
    else
        StandardDisplay(e);
}

}  // namespace qvx
