// Help-desk client: conversations and messages of the provider's help desk,
// one SOAP call a fresh context, every failure a readable last-error text.
#pragma once

#include "corvane/Errors.h"
#include "corvane/LibraryHelpers.h"
#include "corvane/Service.h"
#include "corvane/help_desk/HelpDeskRecords.h"

#include <string>

namespace corvane::help_desk {

class IHelpDeskService : public virtual errors::IErrorStorage {
public:
    // Receives the progress of attachment uploads; null for none. Not owned.
    virtual void SetCallbackProgress(callback::ICallbackProgress* progress) = 0;
    virtual bool GetConversationList(const xHelpDeskServiceType__GetConversationListRequest& request,
                                     xHelpDeskServiceType__GetConversationListResponseBODY& response) = 0;
    virtual bool GetConversation(const xHelpDeskServiceType__GetConversationRequest& request,
                                 xHelpDeskServiceType__GetConversationResponseBODY& response) = 0;
    virtual bool CreateConversation(const xHelpDeskServiceType__CreateConversationRequest& request,
                                    xHelpDeskServiceType__CreateConversationResponseBODY& response) = 0;
    virtual bool DeleteConversation(const xHelpDeskServiceType__DeleteConversationRequest& request,
                                    xHelpDeskServiceType__DeleteConversationResponseBODY& response) = 0;
    virtual bool GetMessage(const xHelpDeskServiceType__GetMessageRequest& request,
                            xHelpDeskServiceType__GetMessageResponseBODY& response) = 0;
    virtual bool CreateMessage(const xHelpDeskServiceType__CreateMessageRequest& request,
                               xHelpDeskServiceType__CreateMessageResponseBODY& response) = 0;
    virtual bool DeleteMessage(const xHelpDeskServiceType__DeleteMessageRequest& request,
                               xHelpDeskServiceType__DeleteMessageResponseBODY& response) = 0;
    virtual bool UpdateSettings(const xHelpDeskServiceType__UpdateSettingsRequest& request,
                                xHelpDeskServiceType__UpdateSettingsResponseBODY& response) = 0;
};

// Where the provider's service lives: the namespaces, SOAP actions and
// default endpoint are built from these and must equal the server's.
struct ProviderSettings {
    std::string webHost = "www.helpdesk.invalid";
    std::string schemaHost = "schemas.helpdesk.invalid";
    std::string wsdlHost = "wsdl.helpdesk.invalid";
    std::string cgiFolder = "helpdesk";
};
ProviderSettings GetProviderSettings();
void SetProviderSettings(const ProviderSettings& settings);
std::string ServiceNamespace(const ProviderSettings& settings);  // xHelpDeskServiceNS1
std::string SchemaNamespace(const ProviderSettings& settings);   // xHelpDeskServiceNS2
std::string SoapAction(const ProviderSettings& settings, const char* operation);
std::string DefaultEndpoint(const ProviderSettings& settings);

class HelpDeskService : public library_helpers::ParentDeleter<IHelpDeskService>, public errors::ErrorStorage {
public:
    explicit HelpDeskService(const char* url);

    void SetCallbackProgress(callback::ICallbackProgress* progress) override { progress_ = progress; }
    bool GetConversationList(const xHelpDeskServiceType__GetConversationListRequest& request,
                             xHelpDeskServiceType__GetConversationListResponseBODY& response) override;
    bool GetConversation(const xHelpDeskServiceType__GetConversationRequest& request,
                         xHelpDeskServiceType__GetConversationResponseBODY& response) override;
    bool CreateConversation(const xHelpDeskServiceType__CreateConversationRequest& request,
                            xHelpDeskServiceType__CreateConversationResponseBODY& response) override;
    bool DeleteConversation(const xHelpDeskServiceType__DeleteConversationRequest& request,
                            xHelpDeskServiceType__DeleteConversationResponseBODY& response) override;
    bool GetMessage(const xHelpDeskServiceType__GetMessageRequest& request,
                    xHelpDeskServiceType__GetMessageResponseBODY& response) override;
    bool CreateMessage(const xHelpDeskServiceType__CreateMessageRequest& request,
                       xHelpDeskServiceType__CreateMessageResponseBODY& response) override;
    bool DeleteMessage(const xHelpDeskServiceType__DeleteMessageRequest& request,
                       xHelpDeskServiceType__DeleteMessageResponseBODY& response) override;
    bool UpdateSettings(const xHelpDeskServiceType__UpdateSettingsRequest& request,
                        xHelpDeskServiceType__UpdateSettingsResponseBODY& response) override;

private:
    std::string url_;
    callback::ICallbackProgress* progress_ = nullptr;
};

}  // namespace corvane::help_desk
