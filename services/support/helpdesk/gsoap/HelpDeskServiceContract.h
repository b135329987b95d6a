// Help-desk contract: SOAP 1.2, document/literal; uploads as DIME attachments.
// The namespace hosts below are placeholders: the client installs the table
// built from its settings on every call.
//gsoap xHelpDeskServiceNS1 service name: HelpDeskService
//gsoap xHelpDeskServiceNS1 service style: document
//gsoap xHelpDeskServiceNS1 service encoding: literal
//gsoap xHelpDeskServiceNS1 service protocol: SOAP1.2
//gsoap xHelpDeskServiceNS1 service namespace: http://www.helpdesk.invalid/services/HelpDeskService
//gsoap xHelpDeskServiceNS1 service location: http://www.helpdesk.invalid/cgi-bin/helpdesk/cgi
//gsoap xHelpDeskServiceNS2 schema namespace: http://schemas.helpdesk.invalid/schemas/soap/HelpDeskService
//gsoap xHelpDeskServiceNS2 schema elementForm: qualified
//gsoap xHelpDeskServiceNS2 schema attributeForm: unqualified
#import "stl.h"

enum xHelpDeskServiceNS2__status { xHelpDeskServiceNS2__status__unknown = 0, xHelpDeskServiceNS2__status__good = 1, xHelpDeskServiceNS2__status__bad = 2, xHelpDeskServiceNS2__status__average = 3 };
enum xHelpDeskServiceNS2__ActionResult { xHelpDeskServiceNS2__ActionResult__ok = 0, xHelpDeskServiceNS2__ActionResult__error = 1 };
enum xHelpDeskServiceNS2__AuthStatus { xHelpDeskServiceNS2__AuthStatus__successful = 0, xHelpDeskServiceNS2__AuthStatus__invalid_USCOREmachine_USCOREid = 1, xHelpDeskServiceNS2__AuthStatus__access_USCOREis_USCOREdenied = 2 };

typedef std::string xHelpDeskServiceNS2__hardwareid "[A-Z0-9]{26}";
typedef std::string xHelpDeskServiceNS2__GuidType "[a-fA-F0-9]{8}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{12}";
typedef std::string xHelpDeskServiceNS2__id "[0-9]";
typedef std::string xsd__GuidType;

// Attachment-capable binary: content (a file name for streamed uploads), size,
// attachment id, MIME type, options.
class xsd__base64Binary {
public:
    unsigned char *__ptr;
    int __size;
    char *id;
    char *type;
    char *options;
};

class xHelpDeskServiceNS2__item { public:
    std::string name 1;
    std::string value 1;
    enum xHelpDeskServiceNS2__status status 0 = xHelpDeskServiceNS2__status__unknown;
};
class xHelpDeskServiceNS2__option { public:
    std::string name 1; std::string current 1; std::string purchased 1; std::string leased 1; std::string datestr 1;
};
class xHelpDeskServiceNS2__chartvalue { public: std::string x 1; std::string y 1; };
class xHelpDeskServiceNS2__chartvalues { public: std::vector<xHelpDeskServiceNS2__chartvalue*> value 1; };
class xHelpDeskServiceNS2__chart { public: std::string name 1; xHelpDeskServiceNS2__chartvalues *values nullptr 1; };
class xHelpDeskServiceNS2__batitem { public:
    std::string name 1;
    std::string value 1;
    xHelpDeskServiceNS2__chart *chart nullptr 1;
    enum xHelpDeskServiceNS2__status status 0 = xHelpDeskServiceNS2__status__unknown;
};
class xHelpDeskServiceNS2__items { public: std::vector<xHelpDeskServiceNS2__item*> item 1; };
class xHelpDeskServiceNS2__versions { public: std::vector<xHelpDeskServiceNS2__item*> version 1; };
class xHelpDeskServiceNS2__envvalues { public: std::vector<xHelpDeskServiceNS2__item*> value 1; };
class xHelpDeskServiceNS2__envitem { public:
    std::string name 1;
    xHelpDeskServiceNS2__envvalues *values nullptr 1;
    xHelpDeskServiceNS2__chart *chart nullptr 1;
};
class xHelpDeskServiceNS2__envitems { public: std::vector<xHelpDeskServiceNS2__envitem*> item 1; };
class xHelpDeskServiceNS2__batitems { public: std::vector<xHelpDeskServiceNS2__batitem*> item 1; };
class xHelpDeskServiceNS2__options { public: std::vector<xHelpDeskServiceNS2__option*> option 1; };
class xHelpDeskServiceNS2__settings { public: xHelpDeskServiceNS2__items *items nullptr 1; };
class xHelpDeskServiceNS2__hardware { public: xHelpDeskServiceNS2__items *items nullptr 1; };
class xHelpDeskServiceNS2__battery { public: xHelpDeskServiceNS2__batitems *items nullptr 1; };
class xHelpDeskServiceNS2__environment { public: xHelpDeskServiceNS2__envitems *items nullptr 1; };
class xHelpDeskServiceNS2__statesnapshot { public:
    xHelpDeskServiceNS2__settings *settings nullptr 1;
    xHelpDeskServiceNS2__options *options nullptr 1;
    xHelpDeskServiceNS2__versions *versions nullptr 1;
    xHelpDeskServiceNS2__hardware *hardware nullptr 1;
    xHelpDeskServiceNS2__hardware *software nullptr 1;
    xHelpDeskServiceNS2__battery *battery nullptr 1;
    xHelpDeskServiceNS2__environment *environment nullptr 1;
};

class xHelpDeskServiceNS2__user { public: xHelpDeskServiceNS2__id id 1; std::string firstname 1; std::string lastname 1; };
class xHelpDeskServiceNS2__message { public:
    xHelpDeskServiceNS2__id id 1;
    std::string createts 1;
    std::string type 1;
    std::string text 1;
    std::string receivername 1;
    xHelpDeskServiceNS2__statesnapshot *statesnapshot nullptr 1;
    xHelpDeskServiceNS2__user *owner nullptr 1;
};
class xHelpDeskServiceNS2__messages { public: std::vector<xHelpDeskServiceNS2__message*> message 1; };
class xHelpDeskServiceNS2__conversation { public:
    xHelpDeskServiceNS2__id id 1;
    std::string subject 1;
    std::string createts 1;
    std::string stage 1;
    std::string communitysend 1;
    std::string communityreceive 1;
    xHelpDeskServiceNS2__messages *messages nullptr 1;
};
class xHelpDeskServiceNS2__conversations { public: std::vector<xHelpDeskServiceNS2__conversation*> conversation 1; };
class xHelpDeskServiceNS2__FileAttachment { public:
    std::string name 1;
    xsd__base64Binary data 1;
    std::string create_date 1;
    std::string length 1;
    xsd__GuidType uuid 1;
    std::string type 1;
};
class xHelpDeskServiceNS2__HelpDeskService { public:
    xHelpDeskServiceNS2__hardwareid machineid 1;
    xsd__GuidType ProductUUID 1;
};

// Request bodies.
class xHelpDeskServiceNS2__GetConversationListRequest { public: xHelpDeskServiceNS2__HelpDeskService *HelpDeskService nullptr 1; };
class xHelpDeskServiceNS2__GetConversationRequest { public: xHelpDeskServiceNS2__HelpDeskService *HelpDeskService nullptr 1; xHelpDeskServiceNS2__id conversationid 1; };
class xHelpDeskServiceNS2__CreateConversationRequest { public:
    xHelpDeskServiceNS2__HelpDeskService *HelpDeskService nullptr 1;
    xHelpDeskServiceNS2__message *message nullptr 1;
    std::string communitysend 1;
    std::string communityreceive 1;
};
class xHelpDeskServiceNS2__DeleteConversationRequest { public: xHelpDeskServiceNS2__id conversationid 1; xHelpDeskServiceNS2__HelpDeskService *HelpDeskService nullptr 1; };
class xHelpDeskServiceNS2__GetMessageRequest { public: xHelpDeskServiceNS2__HelpDeskService *HelpDeskService nullptr 1; xHelpDeskServiceNS2__id messageid 1; };
class xHelpDeskServiceNS2__CreateMessageRequest { public:
    xHelpDeskServiceNS2__HelpDeskService *HelpDeskService nullptr 1;
    std::vector<xHelpDeskServiceNS2__FileAttachment*> FileAttachments 1;
    xHelpDeskServiceNS2__id conversationid 1;
    xHelpDeskServiceNS2__message *message nullptr 1;
    std::string communitysend 1;
    std::string communityreceive 1;
};
class xHelpDeskServiceNS2__DeleteMessageRequest { public: xHelpDeskServiceNS2__id messageid 1; xHelpDeskServiceNS2__id conversationid 1; xHelpDeskServiceNS2__HelpDeskService *HelpDeskService nullptr 1; };
class xHelpDeskServiceNS2__UpdateSettingsRequest { public: xHelpDeskServiceNS2__HelpDeskService *HelpDeskService nullptr 1; std::string communitysend 1; std::string communityreceive 1; };

// Response bodies: statuses and ids travel as attributes.
class xHelpDeskServiceNS2__GetConversationListResponseBODY { public:
    xHelpDeskServiceNS2__conversations *conversations nullptr 1;
    @enum xHelpDeskServiceNS2__AuthStatus AuthStatus 1;
    @enum xHelpDeskServiceNS2__ActionResult ActionResult 1;
};
class xHelpDeskServiceNS2__GetConversationResponseBODY { public:
    xHelpDeskServiceNS2__conversation *conversation nullptr 1;
    @enum xHelpDeskServiceNS2__AuthStatus AuthStatus 1;
    @enum xHelpDeskServiceNS2__ActionResult ActionResult 1;
};
class xHelpDeskServiceNS2__CreateConversationResponseBODY { public:
    @enum xHelpDeskServiceNS2__ActionResult ActionResult 1;
    @enum xHelpDeskServiceNS2__AuthStatus AuthStatus 1;
    @std::string conversationid 1;
    @std::string messageid 1;
};
class xHelpDeskServiceNS2__DeleteConversationResponseBODY { public:
    @enum xHelpDeskServiceNS2__ActionResult ActionResult 1;
    @enum xHelpDeskServiceNS2__AuthStatus AuthStatus 1;
};
class xHelpDeskServiceNS2__GetMessageResponseBODY { public:
    xHelpDeskServiceNS2__message *message nullptr 1;
    @enum xHelpDeskServiceNS2__AuthStatus AuthStatus 1;
    @enum xHelpDeskServiceNS2__ActionResult ActionResult 1;
    @std::string conversationid 1;
};
class xHelpDeskServiceNS2__CreateMessageResponseBODY { public:
    @enum xHelpDeskServiceNS2__ActionResult ActionResult 1;
    @enum xHelpDeskServiceNS2__AuthStatus AuthStatus 1;
    @std::string messageid 1;
};
class xHelpDeskServiceNS2__DeleteMessageResponseBODY { public:
    @enum xHelpDeskServiceNS2__ActionResult ActionResult 1;
    @enum xHelpDeskServiceNS2__AuthStatus AuthStatus 1;
    @std::string conversationid 1;
};
class xHelpDeskServiceNS2__UpdateSettingsResponseBODY { public:
    @enum xHelpDeskServiceNS2__ActionResult ActionResult 1;
    @enum xHelpDeskServiceNS2__AuthStatus AuthStatus 1;
    @std::string conversationid 1;
};

// Operation elements: one body child each, required and nillable.
class _xHelpDeskServiceNS2__GetConversationList { public: xHelpDeskServiceNS2__GetConversationListRequest *xHelpDeskServiceNS2__GetConversationListRequest_ nullptr 1; };
class _xHelpDeskServiceNS2__GetConversationListResponse { public: xHelpDeskServiceNS2__GetConversationListResponseBODY *xHelpDeskServiceNS2__GetConversationListResponseBODY_ nullptr 1; };
class _xHelpDeskServiceNS2__GetConversation { public: xHelpDeskServiceNS2__GetConversationRequest *xHelpDeskServiceNS2__GetConversationRequest_ nullptr 1; };
class _xHelpDeskServiceNS2__GetConversationResponse { public: xHelpDeskServiceNS2__GetConversationResponseBODY *xHelpDeskServiceNS2__GetConversationResponseBODY_ nullptr 1; };
class _xHelpDeskServiceNS2__CreateConversation { public: xHelpDeskServiceNS2__CreateConversationRequest *xHelpDeskServiceNS2__CreateConversationRequest_ nullptr 1; };
class _xHelpDeskServiceNS2__CreateConversationResponse { public: xHelpDeskServiceNS2__CreateConversationResponseBODY *xHelpDeskServiceNS2__CreateConversationResponseBODY_ nullptr 1; };
class _xHelpDeskServiceNS2__DeleteConversation { public: xHelpDeskServiceNS2__DeleteConversationRequest *xHelpDeskServiceNS2__DeleteConversationRequest_ nullptr 1; };
class _xHelpDeskServiceNS2__DeleteConversationResponse { public: xHelpDeskServiceNS2__DeleteConversationResponseBODY *xHelpDeskServiceNS2__DeleteConversationResponseBODY_ nullptr 1; };
class _xHelpDeskServiceNS2__GetMessage { public: xHelpDeskServiceNS2__GetMessageRequest *xHelpDeskServiceNS2__GetMessageRequest_ nullptr 1; };
class _xHelpDeskServiceNS2__GetMessageResponse { public: xHelpDeskServiceNS2__GetMessageResponseBODY *xHelpDeskServiceNS2__GetMessageResponseBODY_ nullptr 1; };
class _xHelpDeskServiceNS2__CreateMessage { public: xHelpDeskServiceNS2__CreateMessageRequest *xHelpDeskServiceNS2__CreateMessageRequest_ nullptr 1; };
class _xHelpDeskServiceNS2__CreateMessageResponse { public: xHelpDeskServiceNS2__CreateMessageResponseBODY *xHelpDeskServiceNS2__CreateMessageResponseBODY_ nullptr 1; };
class _xHelpDeskServiceNS2__DeleteMessage { public: xHelpDeskServiceNS2__DeleteMessageRequest *xHelpDeskServiceNS2__DeleteMessageRequest_ nullptr 1; };
class _xHelpDeskServiceNS2__DeleteMessageResponse { public: xHelpDeskServiceNS2__DeleteMessageResponseBODY *xHelpDeskServiceNS2__DeleteMessageResponseBODY_ nullptr 1; };
class _xHelpDeskServiceNS2__UpdateSettings { public: xHelpDeskServiceNS2__UpdateSettingsRequest *xHelpDeskServiceNS2__UpdateSettingsRequest_ nullptr 1; };
class _xHelpDeskServiceNS2__UpdateSettingsResponse { public: xHelpDeskServiceNS2__UpdateSettingsResponseBODY *xHelpDeskServiceNS2__UpdateSettingsResponseBODY_ nullptr 1; };

//gsoap xHelpDeskServiceNS1 service method-action: GetConversationList http://wsdl.helpdesk.invalid/HelpDeskService?action=GetConversationList
int __xHelpDeskServiceNS1__GetConversationList(_xHelpDeskServiceNS2__GetConversationList *xHelpDeskServiceNS2__GetConversationList, _xHelpDeskServiceNS2__GetConversationListResponse &xHelpDeskServiceNS2__GetConversationListResponse);
//gsoap xHelpDeskServiceNS1 service method-action: GetConversation http://wsdl.helpdesk.invalid/HelpDeskService?action=GetConversation
int __xHelpDeskServiceNS1__GetConversation(_xHelpDeskServiceNS2__GetConversation *xHelpDeskServiceNS2__GetConversation, _xHelpDeskServiceNS2__GetConversationResponse &xHelpDeskServiceNS2__GetConversationResponse);
//gsoap xHelpDeskServiceNS1 service method-action: CreateConversation http://wsdl.helpdesk.invalid/HelpDeskService?action=CreateConversation
int __xHelpDeskServiceNS1__CreateConversation(_xHelpDeskServiceNS2__CreateConversation *xHelpDeskServiceNS2__CreateConversation, _xHelpDeskServiceNS2__CreateConversationResponse &xHelpDeskServiceNS2__CreateConversationResponse);
//gsoap xHelpDeskServiceNS1 service method-action: DeleteConversation http://wsdl.helpdesk.invalid/HelpDeskService?action=DeleteConversation
int __xHelpDeskServiceNS1__DeleteConversation(_xHelpDeskServiceNS2__DeleteConversation *xHelpDeskServiceNS2__DeleteConversation, _xHelpDeskServiceNS2__DeleteConversationResponse &xHelpDeskServiceNS2__DeleteConversationResponse);
//gsoap xHelpDeskServiceNS1 service method-action: GetMessage http://wsdl.helpdesk.invalid/HelpDeskService?action=GetMessage
int __xHelpDeskServiceNS1__GetMessage(_xHelpDeskServiceNS2__GetMessage *xHelpDeskServiceNS2__GetMessage, _xHelpDeskServiceNS2__GetMessageResponse &xHelpDeskServiceNS2__GetMessageResponse);
//gsoap xHelpDeskServiceNS1 service method-action: CreateMessage http://wsdl.helpdesk.invalid/HelpDeskService?action=CreateMessage
int __xHelpDeskServiceNS1__CreateMessage(_xHelpDeskServiceNS2__CreateMessage *xHelpDeskServiceNS2__CreateMessage, _xHelpDeskServiceNS2__CreateMessageResponse &xHelpDeskServiceNS2__CreateMessageResponse);
//gsoap xHelpDeskServiceNS1 service method-action: DeleteMessage http://wsdl.helpdesk.invalid/HelpDeskService?action=DeleteMessage
int __xHelpDeskServiceNS1__DeleteMessage(_xHelpDeskServiceNS2__DeleteMessage *xHelpDeskServiceNS2__DeleteMessage, _xHelpDeskServiceNS2__DeleteMessageResponse &xHelpDeskServiceNS2__DeleteMessageResponse);
//gsoap xHelpDeskServiceNS1 service method-action: UpdateSettings http://wsdl.helpdesk.invalid/HelpDeskService?action=UpdateSettings
int __xHelpDeskServiceNS1__UpdateSettings(_xHelpDeskServiceNS2__UpdateSettings *xHelpDeskServiceNS2__UpdateSettings, _xHelpDeskServiceNS2__UpdateSettingsResponse &xHelpDeskServiceNS2__UpdateSettingsResponse);
