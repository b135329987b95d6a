// Firmware contract: SOAP 1.2, document/literal; the firmware file comes back
// as an attachment. The hosts below are placeholders: the client installs the
// namespace table and SOAP actions built from its settings on every call.
//gsoap xFirmwareServiceNS1 service name: FirmwareService
//gsoap xFirmwareServiceNS1 service style: document
//gsoap xFirmwareServiceNS1 service encoding: literal
//gsoap xFirmwareServiceNS1 service protocol: SOAP1.2
//gsoap xFirmwareServiceNS1 service namespace: http://www.firmware.invalid/services/FirmwareService
//gsoap xFirmwareServiceNS1 service location: http://www.firmware.invalid/cgi-bin/firmware/cgi
//gsoap xFirmwareServiceNS2 schema namespace: http://schemas.firmware.invalid/schemas/soap/FirmwareService
//gsoap xFirmwareServiceNS2 schema elementForm: qualified
//gsoap xFirmwareServiceNS2 schema attributeForm: unqualified
#import "stl.h"

enum xFirmwareServiceNS2__ErrorID { xFirmwareServiceNS2__ErrorID__NO_ERRORS = 0, xFirmwareServiceNS2__ErrorID__FILE_NOT_FOUND = 1, xFirmwareServiceNS2__ErrorID__INCOMPLETE_REQUEST = 2 };
enum xFirmwareServiceNS2__RequestStatus { xFirmwareServiceNS2__RequestStatus__successful = 0, xFirmwareServiceNS2__RequestStatus__failed = 1 };
enum xFirmwareServiceNS2__CredentialsStatus { xFirmwareServiceNS2__CredentialsStatus__successful = 0, xFirmwareServiceNS2__CredentialsStatus__failed = 1 };
enum xFirmwareServiceNS2__branch { xFirmwareServiceNS2__branch__Alpha = 0, xFirmwareServiceNS2__branch__Beta = 1, xFirmwareServiceNS2__branch__Release = 2 };
enum xFirmwareServiceNS2__versiontype { xFirmwareServiceNS2__versiontype__Stable = 0, xFirmwareServiceNS2__versiontype__Latest = 1 };
enum xFirmwareServiceNS2__YesNo { xFirmwareServiceNS2__YesNo__yes = 0, xFirmwareServiceNS2__YesNo__no = 1 };

typedef std::string xFirmwareServiceNS2__serial "([a-zA-Z0-9])*" 0:16;
typedef std::string xFirmwareServiceNS2__hardwareid "[a-zA-Z0-9]{26}";
typedef std::string xFirmwareServiceNS2__productname "([a-zA-Z0-9])*" 0:127;
typedef std::string xFirmwareServiceNS2__boardname "([a-zA-Z0-9])*" 0:127;
typedef std::string xFirmwareServiceNS2__revision "([0-9])*" 0:5;
typedef std::string xFirmwareServiceNS2__version "[0-9]*_[0-9]*_[a-z0-9]*" 0:15;
typedef std::string xFirmwareServiceNS2__mediumtext "([a-zA-Z0-9])*" 0:1024;
typedef std::string xFirmwareServiceNS2__systemid "[a-fA-F0-9]{32}";
typedef std::string xFirmwareServiceNS2__uuid "[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}";
typedef std::string xFirmwareServiceNS2__id "([0-9])*" 1:32;
typedef std::string xFirmwareServiceNS2__md5;
typedef std::string xsd__anyURI;

// Attachment-capable binary: bytes, size, attachment id, MIME type, options.
class xsd__base64Binary {
public:
    unsigned char *__ptr;
    int __size;
    char *id;
    char *type;
    char *options;
};

class xFirmwareServiceNS2__credentials { public: std::string login 1; std::string password 1; };
class xFirmwareServiceNS2__payload { public:
    xFirmwareServiceNS2__serial Serial 1;
    xFirmwareServiceNS2__hardwareid HardwareID 1;
    xFirmwareServiceNS2__productname ProductName 1;
    xFirmwareServiceNS2__boardname BoardName 1;
    xFirmwareServiceNS2__revision Revision 1;
    xFirmwareServiceNS2__version Version 1;
    enum xFirmwareServiceNS2__branch Branch 1;
    enum xFirmwareServiceNS2__versiontype VersionType 1;
};
class xFirmwareServiceNS2__file { public:
    @std::string Name 1;
    @std::string MD5 1;
    @unsigned int Size 1;
    @std::string MimeType 1;
    @std::string URL 1;
    @enum xFirmwareServiceNS2__versiontype VersionType 1;
    @std::string ReleaseNotes 1;
};
class xFirmwareServiceNS2__ErrorReport { public:
    enum xFirmwareServiceNS2__ErrorID ErrorID 1;
    std::string Description 1;
};
class xFirmwareServiceNS2__user { public: std::string firstname 1; std::string lastname 1; std::string company 1; };

class xFirmwareServiceNS2__URLRequestBODY { public:
    xFirmwareServiceNS2__credentials *Credentials nullptr 1;
    xFirmwareServiceNS2__payload *Payload nullptr 1;
};
class xFirmwareServiceNS2__DownloadRequestBODY { public:
    xFirmwareServiceNS2__credentials *Credentials nullptr 1;
    xFirmwareServiceNS2__payload *Payload nullptr 1;
};
class xFirmwareServiceNS2__URLResponseBODY { public:
    @enum xFirmwareServiceNS2__CredentialsStatus CredentialsStatus 1;
    @enum xFirmwareServiceNS2__RequestStatus RequestStatus 1;
    xsd__anyURI URL 1;
    xFirmwareServiceNS2__ErrorReport *ErrorReport nullptr 1;
};
class xFirmwareServiceNS2__DownloadResponseBODY { public:
    @enum xFirmwareServiceNS2__CredentialsStatus CredentialsStatus 1;
    @enum xFirmwareServiceNS2__RequestStatus RequestStatus 1;
    xFirmwareServiceNS2__payload *Payload nullptr 1;
    xFirmwareServiceNS2__file *File nullptr 1;
    xFirmwareServiceNS2__ErrorReport *ErrorReport nullptr 1;
};
// Message elements: one child each (the file list one or more).
class _xFirmwareServiceNS2__URLRequest { public: xFirmwareServiceNS2__URLRequestBODY *URLRequestBODY nullptr 1; };
class _xFirmwareServiceNS2__URLResponse { public: xFirmwareServiceNS2__URLResponseBODY *URLResponseBODY nullptr 1; };
class _xFirmwareServiceNS2__DownloadRequest { public: xFirmwareServiceNS2__DownloadRequestBODY *DownloadRequestBODY nullptr 1; };
class _xFirmwareServiceNS2__DownloadResponse { public: xFirmwareServiceNS2__DownloadResponseBODY *DownloadResponseBODY nullptr 1; };
class _xFirmwareServiceNS2__DownloadResponseFile { public: std::vector<xsd__base64Binary> file 1; };

// The Download reply: two Body elements, in either order.
struct __xFirmwareServiceNS1__DownloadResponse {
    _xFirmwareServiceNS2__DownloadResponse *xFirmwareServiceNS2__DownloadResponse;
    _xFirmwareServiceNS2__DownloadResponseFile *xFirmwareServiceNS2__DownloadResponseFile;
};

//gsoap xFirmwareServiceNS1 service method-action: URL http://actions.firmware.invalid/FirmwareService?action=URL
int __xFirmwareServiceNS1__URL(_xFirmwareServiceNS2__URLRequest *xFirmwareServiceNS2__URLRequest, _xFirmwareServiceNS2__URLResponse &xFirmwareServiceNS2__URLResponse);
//gsoap xFirmwareServiceNS1 service method-action: Download http://actions.firmware.invalid/FirmwareService?action=Download
int __xFirmwareServiceNS1__Download(_xFirmwareServiceNS2__DownloadRequest *xFirmwareServiceNS2__DownloadRequest, struct __xFirmwareServiceNS1__DownloadResponse &response);
