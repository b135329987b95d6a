// Exported copy operations of the help-desk records.
#include "corvane/help_desk/HelpDeskRecords.h"

namespace corvane::help_desk {

#define MZ_DEFINE_RECORD(T)              \
    T::T() = default;                    \
    T::T(const T&) = default;            \
    T& T::operator=(const T&) = default; \
    T::~T() = default;

MZ_DEFINE_RECORD(xHelpDeskServiceType__HelpDeskService)
MZ_DEFINE_RECORD(xHelpDeskServiceType__user)
MZ_DEFINE_RECORD(xHelpDeskServiceType__item)
MZ_DEFINE_RECORD(xHelpDeskServiceType__option)
MZ_DEFINE_RECORD(xHelpDeskServiceType__chartvalue)
MZ_DEFINE_RECORD(xHelpDeskServiceType__chartvalues)
MZ_DEFINE_RECORD(xHelpDeskServiceType__chart)
MZ_DEFINE_RECORD(xHelpDeskServiceType__batitem)
MZ_DEFINE_RECORD(xHelpDeskServiceType__items)
MZ_DEFINE_RECORD(xHelpDeskServiceType__versions)
MZ_DEFINE_RECORD(xHelpDeskServiceType__envvalues)
MZ_DEFINE_RECORD(xHelpDeskServiceType__envitem)
MZ_DEFINE_RECORD(xHelpDeskServiceType__options)
MZ_DEFINE_RECORD(xHelpDeskServiceType__batitems)
MZ_DEFINE_RECORD(xHelpDeskServiceType__envitems)
MZ_DEFINE_RECORD(xHelpDeskServiceType__settings)
MZ_DEFINE_RECORD(xHelpDeskServiceType__hardware)
MZ_DEFINE_RECORD(xHelpDeskServiceType__battery)
MZ_DEFINE_RECORD(xHelpDeskServiceType__environment)
MZ_DEFINE_RECORD(xHelpDeskServiceType__statesnapshot)
MZ_DEFINE_RECORD(xHelpDeskServiceType__message)
MZ_DEFINE_RECORD(xHelpDeskServiceType__messages)
MZ_DEFINE_RECORD(xHelpDeskServiceType__conversation)
MZ_DEFINE_RECORD(xHelpDeskServiceType__conversations)
MZ_DEFINE_RECORD(xsd__base64Binary)
MZ_DEFINE_RECORD(xHelpDeskServiceType__FileAttachment)
MZ_DEFINE_RECORD(xHelpDeskServiceType__GetConversationListRequest)
MZ_DEFINE_RECORD(xHelpDeskServiceType__GetConversationRequest)
MZ_DEFINE_RECORD(xHelpDeskServiceType__CreateConversationRequest)
MZ_DEFINE_RECORD(xHelpDeskServiceType__DeleteConversationRequest)
MZ_DEFINE_RECORD(xHelpDeskServiceType__GetMessageRequest)
MZ_DEFINE_RECORD(xHelpDeskServiceType__CreateMessageRequest)
MZ_DEFINE_RECORD(xHelpDeskServiceType__DeleteMessageRequest)
MZ_DEFINE_RECORD(xHelpDeskServiceType__UpdateSettingsRequest)
MZ_DEFINE_RECORD(xHelpDeskServiceType__GetConversationListResponseBODY)
MZ_DEFINE_RECORD(xHelpDeskServiceType__GetConversationResponseBODY)
MZ_DEFINE_RECORD(xHelpDeskServiceType__CreateConversationResponseBODY)
MZ_DEFINE_RECORD(xHelpDeskServiceType__GetMessageResponseBODY)
MZ_DEFINE_RECORD(xHelpDeskServiceType__CreateMessageResponseBODY)
MZ_DEFINE_RECORD(xHelpDeskServiceType__DeleteMessageResponseBODY)
MZ_DEFINE_RECORD(xHelpDeskServiceType__UpdateSettingsResponseBODY)

xHelpDeskServiceType__DeleteConversationResponseBODY& xHelpDeskServiceType__DeleteConversationResponseBODY::operator=(
    const xHelpDeskServiceType__DeleteConversationResponseBODY&) = default;

}  // namespace corvane::help_desk
