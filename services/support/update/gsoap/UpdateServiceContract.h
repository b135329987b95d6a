// Update contract: SOAP 1.2, document/literal; update files come back as
// DIME attachments. The hosts below are placeholders: the client installs the
// namespace table and SOAP actions built from its settings on every call.
//gsoap xUpdateServiceNS1 service name: UpdateService
//gsoap xUpdateServiceNS1 service style: document
//gsoap xUpdateServiceNS1 service encoding: literal
//gsoap xUpdateServiceNS1 service protocol: SOAP1.2
//gsoap xUpdateServiceNS1 service namespace: http://www.update.invalid/services/UpdateService
//gsoap xUpdateServiceNS1 service location: http://www.update.invalid/cgi-bin/update/cgi
//gsoap xUpdateServiceNS2 schema namespace: http://schemas.update.invalid/schemas/soap/UpdateService
//gsoap xUpdateServiceNS2 schema elementForm: qualified
//gsoap xUpdateServiceNS2 schema attributeForm: unqualified
#import "stl.h"

enum xUpdateServiceNS2__AuthStatus { xUpdateServiceNS2__AuthStatus__successful = 0, xUpdateServiceNS2__AuthStatus__invalid_USCOREmachine_USCOREid = 1, xUpdateServiceNS2__AuthStatus__access_USCOREis_USCOREdenied = 2 };
enum xUpdateServiceNS2__ApplicationStatus { xUpdateServiceNS2__ApplicationStatus__newversion = 0, xUpdateServiceNS2__ApplicationStatus__noupdate = 1, xUpdateServiceNS2__ApplicationStatus__unknownapplication = 2 };
enum xUpdateServiceNS2__mode { xUpdateServiceNS2__mode__common = 0, xUpdateServiceNS2__mode__release = 1, xUpdateServiceNS2__mode__prerelease = 2, xUpdateServiceNS2__mode__testing = 3, xUpdateServiceNS2__mode__development = 4 };
enum xUpdateServiceNS2__InstallerType { xUpdateServiceNS2__InstallerType__full = 0, xUpdateServiceNS2__InstallerType__patch = 1 };
enum xUpdateServiceNS2__IsActive { xUpdateServiceNS2__IsActive__yes = 0, xUpdateServiceNS2__IsActive__no = 1 };

typedef std::string xUpdateServiceNS2__hardwareid "[A-Z0-9]{26}";
typedef std::string xUpdateServiceNS2__GuidType "[a-fA-F0-9]{8}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{12}";
typedef std::string xUpdateServiceNS2__md5;

// Attachment-capable binary: bytes, size, attachment id, MIME type, options.
class xsd__base64Binary {
public:
    unsigned char *__ptr;
    int __size;
    char *id;
    char *type;
    char *options;
};

class xUpdateServiceNS2__Credential { public:
    xUpdateServiceNS2__hardwareid machineid 1;
    enum xUpdateServiceNS2__mode mode 1;
};
class xUpdateServiceNS2__Version { public:
    unsigned int Major 1;
    unsigned int Minor 1;
    unsigned int Maintanence 1;
    unsigned int Build 1;
};
class xUpdateServiceNS2__ApplicationName { public: @std::string Name 1; };
class xUpdateServiceNS2__ApplicationPartFile { public:
    @std::string PublicFilePath 1;
    @std::string MD5 1;
    @unsigned int Size 1;
    @std::string *FileType 0;
    @std::string *AttachmentUUID 0;
    @std::string *DownloadUrl 0;
};
class xUpdateServiceNS2__ApplicationPart { public:
    @unsigned int Size 1;
    @unsigned int UnpackedSize 1;
    xUpdateServiceNS2__Version *Version nullptr 1;
    enum xUpdateServiceNS2__InstallerType InstallerType 1;
    std::string *ShortComment 0;
    enum xUpdateServiceNS2__IsActive *IsActive 0;
    std::vector<xUpdateServiceNS2__ApplicationPartFile*> ApplicationPartFile 0;
};
class xUpdateServiceNS2__Application { public:
    @std::string UUID 1;
    xUpdateServiceNS2__ApplicationName *ApplicationName nullptr 1;
    std::vector<xUpdateServiceNS2__ApplicationPart*> ApplicationPart 0;
};

class xUpdateServiceNS2__UpdateInfoRequestPart { public: @std::string UUID 1; xUpdateServiceNS2__Version *Version 0; };
class xUpdateServiceNS2__DownloadUpdateInfoRequestPart { public: @std::string UUID 1; xUpdateServiceNS2__Version *Version 0; };
class xUpdateServiceNS2__DownloadUpdateRequestPart { public: @std::string UUID 1; xUpdateServiceNS2__Version *Version 0; };

class xUpdateServiceNS2__UpdateInfoResponsePart { public:
    @std::string UUID 1;
    xUpdateServiceNS2__Application *Application 0;
    enum xUpdateServiceNS2__ApplicationStatus ApplicationStatus 1;
};
class xUpdateServiceNS2__DownloadUpdateInfoResponsePart { public:
    @std::string UUID 1;
    xUpdateServiceNS2__Application *Application 0;
    enum xUpdateServiceNS2__ApplicationStatus ApplicationStatus 1;
};
class xUpdateServiceNS2__DownloadUpdateResponsePart { public:
    @std::string UUID 1;
    xUpdateServiceNS2__Application *Application 0;
    enum xUpdateServiceNS2__ApplicationStatus ApplicationStatus 1;
};

class xUpdateServiceNS2__UpdateInfoRequestBODY { public:
    xUpdateServiceNS2__Credential *Credential nullptr 1;
    std::vector<xUpdateServiceNS2__UpdateInfoRequestPart*> UpdateInfoRequestPart 0;
};
class xUpdateServiceNS2__DownloadUpdateInfoRequestBODY { public:
    xUpdateServiceNS2__Credential *Credential nullptr 1;
    std::vector<xUpdateServiceNS2__DownloadUpdateInfoRequestPart*> DownloadUpdateInfoRequestPart 1;
};
class xUpdateServiceNS2__DownloadUpdateRequestBODY { public:
    xUpdateServiceNS2__Credential *Credential nullptr 1;
    std::vector<xUpdateServiceNS2__DownloadUpdateRequestPart*> DownloadUpdateRequestPart 1;
};
class xUpdateServiceNS2__UpdateInfoResponseBODY { public:
    enum xUpdateServiceNS2__AuthStatus AuthStatus 1;
    std::vector<xUpdateServiceNS2__UpdateInfoResponsePart*> UpdateInfoResponsePart 0;
};
class xUpdateServiceNS2__DownloadUpdateInfoResponseBODY { public:
    enum xUpdateServiceNS2__AuthStatus AuthStatus 1;
    std::vector<xUpdateServiceNS2__DownloadUpdateInfoResponsePart*> DownloadUpdateInfoResponsePart 0;
};
class xUpdateServiceNS2__DownloadUpdateResponseBODY { public:
    enum xUpdateServiceNS2__AuthStatus AuthStatus 1;
    std::vector<xUpdateServiceNS2__DownloadUpdateResponsePart*> DownloadUpdateResponsePart 0;
};

// Top-level elements: one child each, required and nillable.
class _xUpdateServiceNS2__UpdateInfoRequest { public: xUpdateServiceNS2__UpdateInfoRequestBODY *UpdateInfoRequestBODY nullptr 1; };
class _xUpdateServiceNS2__UpdateInfoResponse { public: xUpdateServiceNS2__UpdateInfoResponseBODY *UpdateInfoResponseBODY nullptr 1; };
class _xUpdateServiceNS2__DownloadUpdateInfoRequest { public: xUpdateServiceNS2__DownloadUpdateInfoRequestBODY *DownloadUpdateInfoRequestBODY nullptr 1; };
class _xUpdateServiceNS2__DownloadUpdateInfoResponse { public: xUpdateServiceNS2__DownloadUpdateInfoResponseBODY *DownloadUpdateInfoResponseBODY nullptr 1; };
class _xUpdateServiceNS2__DownloadUpdateRequest { public: xUpdateServiceNS2__DownloadUpdateRequestBODY *DownloadUpdateRequestBODY nullptr 1; };
class _xUpdateServiceNS2__DownloadUpdateResponse { public: xUpdateServiceNS2__DownloadUpdateResponseBODY *DownloadUpdateResponseBODY nullptr 1; };
class _xUpdateServiceNS2__DownloadUpdateResponseFile { public: std::vector<xsd__base64Binary> file 1; };

// The DownloadUpdate reply: two Body elements, in either order.
struct __xUpdateServiceNS1__DownloadUpdateResponse {
    _xUpdateServiceNS2__DownloadUpdateResponse *xUpdateServiceNS2__DownloadUpdateResponse;
    _xUpdateServiceNS2__DownloadUpdateResponseFile *xUpdateServiceNS2__DownloadUpdateResponseFile;
};

//gsoap xUpdateServiceNS1 service method-action: GetUpdateInfo http://actions.update.invalid/UpdateService?action=GetUpdateInfo
int __xUpdateServiceNS1__GetUpdateInfo(_xUpdateServiceNS2__UpdateInfoRequest *xUpdateServiceNS2__UpdateInfoRequest, _xUpdateServiceNS2__UpdateInfoResponse &xUpdateServiceNS2__UpdateInfoResponse);
//gsoap xUpdateServiceNS1 service method-action: DownloadUpdateInfo http://actions.update.invalid/UpdateService?action=DownloadUpdateInfo
int __xUpdateServiceNS1__DownloadUpdateInfo(_xUpdateServiceNS2__DownloadUpdateInfoRequest *xUpdateServiceNS2__DownloadUpdateInfoRequest, _xUpdateServiceNS2__DownloadUpdateInfoResponse &xUpdateServiceNS2__DownloadUpdateInfoResponse);
//gsoap xUpdateServiceNS1 service method-action: DownloadUpdate http://actions.update.invalid/UpdateService?action=DownloadUpdate
int __xUpdateServiceNS1__DownloadUpdate(_xUpdateServiceNS2__DownloadUpdateRequest *xUpdateServiceNS2__DownloadUpdateRequest, struct __xUpdateServiceNS1__DownloadUpdateResponse &response);
