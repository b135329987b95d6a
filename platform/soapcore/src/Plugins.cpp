#include "corvane/Plugins.h"

#include "wsaapi.h"

namespace corvane::plugin {

void RegisterReadStream(soap* context, callback::ICallbackProgress* progress);
void RegisterWriteStream(soap* context, const char* folder, callback::ICallbackProgress* progress);

void ChainedPluginHolder::RegisterPlugin(soap* context) {
    if (!context) return;
    RegisterOwn(context);
    if (next_) next_->RegisterPlugin(context);
}

void ReadStreamPluginHolder::RegisterOwn(soap* context) { RegisterReadStream(context, progress_); }

void WriteStreamPluginHolder::RegisterOwn(soap* context) {
    RegisterWriteStream(context, folder_.c_str(), progress_);
}

void IOStreamPluginHolder::RegisterOwn(soap* context) {
    RegisterReadStream(context, nullptr);
    RegisterWriteStream(context, folder_.c_str(), nullptr);
}

void WSAPluginHolder::RegisterOwn(soap* context) { soap_register_plugin(context, soap_wsa); }

}  // namespace corvane::plugin
