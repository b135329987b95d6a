#include "corvane/Plugins.h"

#include "wsaapi.h"

#include <cstdlib>
#include <cstring>

namespace corvane::plugin {

void RegisterReadStream(soap* context, callback::ICallbackProgress* progress);
void RegisterWriteStream(soap* context, const char* folder, callback::ICallbackProgress* progress);

void ChainedPluginHolder::RegisterPlugin(soap* context) {
    if (!context) return;
    RegisterOwn(context);
    if (next_) next_->RegisterPlugin(context);
}

void ReadStreamPluginHolder::RegisterOwn(soap* context) { RegisterReadStream(context, progress_); }

void WriteStreamPluginHolder::RegisterOwn(soap* context) { RegisterWriteStream(context, folder_.c_str(), progress_); }

void IOStreamPluginHolder::RegisterOwn(soap* context) {
    RegisterReadStream(context, nullptr);
    RegisterWriteStream(context, folder_.c_str(), nullptr);
}

namespace {
// gSOAP frees a plug-in's data on a copied context only when the plug-in can
// copy itself; the WS-Addressing plug-in cannot, so its data would be lost
// with every connection. A copy of its data makes it free like the others.
int CopyWsaData(soap*, soap_plugin* dst, soap_plugin* src) {
    auto* data = static_cast<soap_wsa_data*>(std::malloc(sizeof(soap_wsa_data)));
    if (!data) return SOAP_EOM;
    std::memcpy(data, src->data, sizeof(soap_wsa_data));
    dst->data = data;
    return SOAP_OK;
}
}  // namespace

void WSAPluginHolder::RegisterOwn(soap* context) {
    if (soap_register_plugin(context, soap_wsa) != SOAP_OK) return;
    for (soap_plugin* p = context->plugins; p; p = p->next)
        if (p->id == soap_wsa_id) p->fcopy = CopyWsaData;
}

}  // namespace corvane::plugin
