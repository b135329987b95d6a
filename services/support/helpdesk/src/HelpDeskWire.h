// Help-desk records to wire objects of one call's context and back.
#pragma once

#include "SupportCall.h"
#include "corvane/help_desk/HelpDeskRecords.h"

#include "cppHelpDeskServiceNSH.h"

#include <new>
#include <string>

namespace corvane::help_desk::wire {

namespace ns = cppHelpDeskServiceNS;

using support::Need;

// Texts end at their first zero character, in both directions.
inline std::string Out(const heap_string& text) { return std::string(text.c_str()); }
inline heap_string In(const std::string& text) { return heap_string(text.c_str()); }

ns::xHelpDeskServiceNS2__HelpDeskService* Identity(soap* context, const xHelpDeskServiceType__HelpDeskService& from);
ns::xHelpDeskServiceNS2__message* Message(soap* context, const xHelpDeskServiceType__message& from);
// Appends the attachments to the list; true when any of them carries content.
bool Attachments(soap* context, const list<xHelpDeskServiceType__FileAttachment>& from,
                 std::vector<ns::xHelpDeskServiceNS2__FileAttachment*>& to);

void Read(const ns::xHelpDeskServiceNS2__message& from, xHelpDeskServiceType__message& to);
void Read(const ns::xHelpDeskServiceNS2__conversation& from, xHelpDeskServiceType__conversation& to);

}  // namespace corvane::help_desk::wire
