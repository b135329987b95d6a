// Help-desk records exchanged with the hosts of the support library: plain
// values mirroring the wire types member for member; texts and lists live on
// the process heap. Integers and statuses of a new record are zero.
#pragma once

#include "corvane/HeapAllocator.h"

#include <cstdint>
#include <string>
#include <vector>

#define MZ_HELPDESK_RECORD(T)     \
    T();                          \
    T(const T& other);            \
    T& operator=(const T& other); \
    ~T()

namespace corvane::help_desk {

using heap_string = std::basic_string<char, std::char_traits<char>, util::heap_allocator<char>>;
template <typename R>
using list = std::vector<R, util::heap_allocator<R>>;

// Wire enumerations, numbered as on the wire.
enum status : std::int32_t { status_unknown = 0, status_good = 1, status_bad = 2, status_average = 3 };
enum ActionResult : std::int32_t { ActionResult_ok = 0, ActionResult_error = 1 };
enum AuthStatus : std::int32_t { AuthStatus_successful = 0, AuthStatus_invalid_machine_id = 1, AuthStatus_access_is_denied = 2 };

class xHelpDeskServiceType__HelpDeskService {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__HelpDeskService);
    heap_string machineid, ProductUUID;
};

class xHelpDeskServiceType__user {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__user);
    heap_string id, firstname, lastname;
};

class xHelpDeskServiceType__item {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__item);
    heap_string name, value;
    std::int32_t status = status_unknown;
};

class xHelpDeskServiceType__option {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__option);
    heap_string name, current, purchased, leased, datestr;
};

class xHelpDeskServiceType__chartvalue {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__chartvalue);
    heap_string x, y;
};

class xHelpDeskServiceType__chartvalues {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__chartvalues);
    list<xHelpDeskServiceType__chartvalue> value;
};

class xHelpDeskServiceType__chart {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__chart);
    heap_string name;
    xHelpDeskServiceType__chartvalues values;
};

class xHelpDeskServiceType__batitem {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__batitem);
    heap_string name, value;
    xHelpDeskServiceType__chart chart;
    std::int32_t status = status_unknown;
};

class xHelpDeskServiceType__items {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__items);
    list<xHelpDeskServiceType__item> item;
};

class xHelpDeskServiceType__versions {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__versions);
    list<xHelpDeskServiceType__item> version;
};

class xHelpDeskServiceType__envvalues {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__envvalues);
    list<xHelpDeskServiceType__item> value;
};

class xHelpDeskServiceType__envitem {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__envitem);
    heap_string name;
    xHelpDeskServiceType__envvalues values;
    xHelpDeskServiceType__chart chart;
};

class xHelpDeskServiceType__options {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__options);
    list<xHelpDeskServiceType__option> option;
};

class xHelpDeskServiceType__batitems {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__batitems);
    list<xHelpDeskServiceType__batitem> item;
};

class xHelpDeskServiceType__envitems {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__envitems);
    list<xHelpDeskServiceType__envitem> item;
};

class xHelpDeskServiceType__settings {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__settings);
    xHelpDeskServiceType__items items;
};

class xHelpDeskServiceType__hardware {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__hardware);
    xHelpDeskServiceType__items items;
};

class xHelpDeskServiceType__battery {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__battery);
    xHelpDeskServiceType__batitems items;
};

class xHelpDeskServiceType__environment {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__environment);
    xHelpDeskServiceType__envitems items;
};

class xHelpDeskServiceType__statesnapshot {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__statesnapshot);
    xHelpDeskServiceType__settings settings;
    xHelpDeskServiceType__options options;
    xHelpDeskServiceType__versions versions;
    xHelpDeskServiceType__hardware hardware;
    xHelpDeskServiceType__hardware software;
    xHelpDeskServiceType__battery battery;
    xHelpDeskServiceType__environment environment;
};

class xHelpDeskServiceType__message {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__message);
    heap_string id, createts, type, text, receivername;
    xHelpDeskServiceType__statesnapshot statesnapshot;
    xHelpDeskServiceType__user owner;
};

class xHelpDeskServiceType__messages {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__messages);
    list<xHelpDeskServiceType__message> message;
};

class xHelpDeskServiceType__conversation {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__conversation);
    heap_string id, subject, createts, stage, communitysend, communityreceive;
    xHelpDeskServiceType__messages messages;
};

class xHelpDeskServiceType__conversations {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__conversations);
    list<xHelpDeskServiceType__conversation> conversation;
};

// Attachment content: ptr names the local file that is streamed, size is its
// byte count, id the attachment id and type its MIME type; options stay local.
class xsd__base64Binary {
public:
    MZ_HELPDESK_RECORD(xsd__base64Binary);
    heap_string ptr;
    std::int32_t size = 0;
    heap_string id, type, options;
};

class xHelpDeskServiceType__FileAttachment {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__FileAttachment);
    heap_string name;
    xsd__base64Binary data;
    heap_string create_date, length, uuid, type;
};

// Requests.
class xHelpDeskServiceType__GetConversationListRequest {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__GetConversationListRequest);
    xHelpDeskServiceType__HelpDeskService HelpDeskService;
};

class xHelpDeskServiceType__GetConversationRequest {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__GetConversationRequest);
    xHelpDeskServiceType__HelpDeskService HelpDeskService;
    heap_string conversationid;
};

class xHelpDeskServiceType__CreateConversationRequest {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__CreateConversationRequest);
    xHelpDeskServiceType__HelpDeskService HelpDeskService;
    xHelpDeskServiceType__message message;
    heap_string communitysend, communityreceive;
};

class xHelpDeskServiceType__DeleteConversationRequest {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__DeleteConversationRequest);
    heap_string conversationid;
    xHelpDeskServiceType__HelpDeskService HelpDeskService;
};

class xHelpDeskServiceType__GetMessageRequest {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__GetMessageRequest);
    xHelpDeskServiceType__HelpDeskService HelpDeskService;
    heap_string messageid;
};

class xHelpDeskServiceType__CreateMessageRequest {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__CreateMessageRequest);
    xHelpDeskServiceType__HelpDeskService HelpDeskService;
    list<xHelpDeskServiceType__FileAttachment> FileAttachments;
    heap_string conversationid;
    xHelpDeskServiceType__message message;
    heap_string communitysend, communityreceive;
};

class xHelpDeskServiceType__DeleteMessageRequest {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__DeleteMessageRequest);
    heap_string messageid, conversationid;
    xHelpDeskServiceType__HelpDeskService HelpDeskService;
};

class xHelpDeskServiceType__UpdateSettingsRequest {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__UpdateSettingsRequest);
    xHelpDeskServiceType__HelpDeskService HelpDeskService;
    heap_string communitysend, communityreceive;
};

// Responses: the statuses report what the service did; they never decide
// whether an operation succeeded.
class xHelpDeskServiceType__GetConversationListResponseBODY {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__GetConversationListResponseBODY);
    xHelpDeskServiceType__conversations conversations;
    std::int32_t AuthStatus = AuthStatus_successful;
    std::int32_t ActionResult = ActionResult_ok;
};

class xHelpDeskServiceType__GetConversationResponseBODY {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__GetConversationResponseBODY);
    xHelpDeskServiceType__conversation conversation;
    std::int32_t AuthStatus = AuthStatus_successful;
    std::int32_t ActionResult = ActionResult_ok;
};

class xHelpDeskServiceType__CreateConversationResponseBODY {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__CreateConversationResponseBODY);
    std::int32_t ActionResult = ActionResult_ok;
    std::int32_t AuthStatus = AuthStatus_successful;
    heap_string conversationid, messageid;
};

// Two statuses only: built, copied and destroyed trivially.
class xHelpDeskServiceType__DeleteConversationResponseBODY {
public:
    xHelpDeskServiceType__DeleteConversationResponseBODY& operator=(
        const xHelpDeskServiceType__DeleteConversationResponseBODY& other);
    std::int32_t ActionResult = ActionResult_ok;
    std::int32_t AuthStatus = AuthStatus_successful;
};

class xHelpDeskServiceType__GetMessageResponseBODY {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__GetMessageResponseBODY);
    xHelpDeskServiceType__message message;
    std::int32_t AuthStatus = AuthStatus_successful;
    std::int32_t ActionResult = ActionResult_ok;
    heap_string conversationid;
};

class xHelpDeskServiceType__CreateMessageResponseBODY {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__CreateMessageResponseBODY);
    std::int32_t ActionResult = ActionResult_ok;
    std::int32_t AuthStatus = AuthStatus_successful;
    heap_string messageid;
};

class xHelpDeskServiceType__DeleteMessageResponseBODY {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__DeleteMessageResponseBODY);
    std::int32_t ActionResult = ActionResult_ok;
    std::int32_t AuthStatus = AuthStatus_successful;
    heap_string conversationid;
};

class xHelpDeskServiceType__UpdateSettingsResponseBODY {
public:
    MZ_HELPDESK_RECORD(xHelpDeskServiceType__UpdateSettingsResponseBODY);
    std::int32_t ActionResult = ActionResult_ok;
    std::int32_t AuthStatus = AuthStatus_successful;
    heap_string conversationid;
};

}  // namespace corvane::help_desk
