// Receiver registration contract: SOAP 1.2, document/literal, no
// attachments. The hosts below are placeholders: the client installs the
// namespace table and SOAP actions built from its settings on every call.
//gsoap xRegistrationServiceNS1 service name: RegistrationService
//gsoap xRegistrationServiceNS1 service style: document
//gsoap xRegistrationServiceNS1 service encoding: literal
//gsoap xRegistrationServiceNS1 service protocol: SOAP1.2
//gsoap xRegistrationServiceNS1 service namespace: http://www.registration.invalid/services/RegistrationService
//gsoap xRegistrationServiceNS1 service location: http://www.registration.invalid/cgi-bin/registration/cgi
//gsoap xRegistrationServiceNS2 schema namespace: http://schemas.registration.invalid/schemas/soap/RegistrationService
//gsoap xRegistrationServiceNS2 schema elementForm: qualified
//gsoap xRegistrationServiceNS2 schema attributeForm: unqualified
#import "stl.h"

// Symbols with blanks and underscores are spelt _x0020 and _USCORE here.
enum xRegistrationServiceNS2__calibrationtype { xRegistrationServiceNS2__calibrationtype__Undefined = 0, xRegistrationServiceNS2__calibrationtype__InternalAntenna_USCOREAnechoicChamber = 1, xRegistrationServiceNS2__calibrationtype__ExternalAntenna_USCOREAnechoicChamber = 2, xRegistrationServiceNS2__calibrationtype__Accelerometers_USCORETemperatureChamber = 3 };
enum xRegistrationServiceNS2__location { xRegistrationServiceNS2__location__Unknown = 0, xRegistrationServiceNS2__location__Europe = 1, xRegistrationServiceNS2__location__Moscow = 2, xRegistrationServiceNS2__location__USA = 3, xRegistrationServiceNS2__location__DDP_x0020Moscow = 4, xRegistrationServiceNS2__location__USA_x0020Loan = 5, xRegistrationServiceNS2__location__Moscow_x0020Loan = 6, xRegistrationServiceNS2__location__DDP_x0020Moscow_x0020Loan = 7, xRegistrationServiceNS2__location__US_x0020to_x0020Moscow = 8, xRegistrationServiceNS2__location__RMA = 9 };
enum xRegistrationServiceNS2__RequestStatus { xRegistrationServiceNS2__RequestStatus__successful = 0, xRegistrationServiceNS2__RequestStatus__failed = 1 };
enum xRegistrationServiceNS2__CredentialsStatus { xRegistrationServiceNS2__CredentialsStatus__successful = 0, xRegistrationServiceNS2__CredentialsStatus__failed = 1 };
enum xRegistrationServiceNS2__YesNo { xRegistrationServiceNS2__YesNo__yes = 0, xRegistrationServiceNS2__YesNo__no = 1 };

typedef std::string xRegistrationServiceNS2__serial "([a-zA-Z0-9])*" 0:16;
typedef std::string xRegistrationServiceNS2__hardwareid "[a-zA-Z0-9]{26}";
typedef std::string xRegistrationServiceNS2__systemid "[a-fA-F0-9]{32}";
typedef std::string xRegistrationServiceNS2__revision "([0-9])*" 0:5;
typedef std::string xRegistrationServiceNS2__mediumtext "([a-zA-Z0-9])*" 0:1024;
typedef std::string xRegistrationServiceNS2__id "([0-9])*" 0:32;
typedef std::string xRegistrationServiceNS2__uuid "[a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12}";
typedef std::string xsd__date;

class xRegistrationServiceNS2__user { public: std::string firstname 1; std::string lastname 1; std::string company 1; };
class xRegistrationServiceNS2__credentials { public: std::string login 1; std::string password 1; };
class xRegistrationServiceNS2__payload { public:
    xRegistrationServiceNS2__serial Serial 1;
    xRegistrationServiceNS2__hardwareid HardwareID 1;
    xRegistrationServiceNS2__systemid SystemID 1;
    xRegistrationServiceNS2__revision Revision 1;
    xRegistrationServiceNS2__mediumtext Comment 1;
    enum xRegistrationServiceNS2__location Location 1;
    xRegistrationServiceNS2__user *SubmitedBy nullptr 1;
    xsd__date Date 1;
    xRegistrationServiceNS2__id DBID 1;
    xRegistrationServiceNS2__uuid ProductUUID 1;
    std::string ProductName 1;
};
class xRegistrationServiceNS2__calibration { public:
    xRegistrationServiceNS2__uuid ProductUUID 1;
    std::string ProductName 1;
    xRegistrationServiceNS2__serial Serial 1;
    xRegistrationServiceNS2__hardwareid HardwareID 1;
    enum xRegistrationServiceNS2__calibrationtype Type 1;
    std::string JSON 1;
};
class xRegistrationServiceNS2__testreport { public:
    xRegistrationServiceNS2__uuid ProductUUID 1;
    std::string ProductName 1;
    xRegistrationServiceNS2__serial Serial 1;
    xRegistrationServiceNS2__hardwareid HardwareID 1;
    std::string JSON 1;
};

// Request bodies: credentials, then the record of the operation.
class xRegistrationServiceNS2__getRegistrationRequestBODY { public: xRegistrationServiceNS2__credentials *Credentials nullptr 1; xRegistrationServiceNS2__payload *Payload nullptr 1; };
class xRegistrationServiceNS2__setRegistrationRequestBODY { public: xRegistrationServiceNS2__credentials *Credentials nullptr 1; xRegistrationServiceNS2__payload *Payload nullptr 1; };
class xRegistrationServiceNS2__getCalibrationRequestBODY { public: xRegistrationServiceNS2__credentials *Credentials nullptr 1; xRegistrationServiceNS2__calibration *Calibration nullptr 1; };
class xRegistrationServiceNS2__setCalibrationRequestBODY { public: xRegistrationServiceNS2__credentials *Credentials nullptr 1; xRegistrationServiceNS2__calibration *Calibration nullptr 1; };
class xRegistrationServiceNS2__getTestReportRequestBODY { public: xRegistrationServiceNS2__credentials *Credentials nullptr 1; xRegistrationServiceNS2__testreport *TestReport nullptr 1; };
class xRegistrationServiceNS2__setTestReportRequestBODY { public: xRegistrationServiceNS2__credentials *Credentials nullptr 1; xRegistrationServiceNS2__testreport *TestReport nullptr 1; };

// Response bodies: the two statuses as attributes; a get also its record.
class xRegistrationServiceNS2__getRegistrationResponseBODY { public: xRegistrationServiceNS2__payload *Payload nullptr 1; @enum xRegistrationServiceNS2__CredentialsStatus CredentialsStatus 1; @enum xRegistrationServiceNS2__RequestStatus RequestStatus 1; };
class xRegistrationServiceNS2__setRegistrationResponseBODY { public: @enum xRegistrationServiceNS2__CredentialsStatus CredentialsStatus 1; @enum xRegistrationServiceNS2__RequestStatus RequestStatus 1; };
class xRegistrationServiceNS2__getCalibrationResponseBODY { public: xRegistrationServiceNS2__calibration *Calibration nullptr 1; @enum xRegistrationServiceNS2__CredentialsStatus CredentialsStatus 1; @enum xRegistrationServiceNS2__RequestStatus RequestStatus 1; };
class xRegistrationServiceNS2__setCalibrationResponseBODY { public: @enum xRegistrationServiceNS2__CredentialsStatus CredentialsStatus 1; @enum xRegistrationServiceNS2__RequestStatus RequestStatus 1; };
class xRegistrationServiceNS2__getTestReportResponseBODY { public: xRegistrationServiceNS2__testreport *TestReport nullptr 1; @enum xRegistrationServiceNS2__CredentialsStatus CredentialsStatus 1; @enum xRegistrationServiceNS2__RequestStatus RequestStatus 1; };
class xRegistrationServiceNS2__setTestReportResponseBODY { public: @enum xRegistrationServiceNS2__CredentialsStatus CredentialsStatus 1; @enum xRegistrationServiceNS2__RequestStatus RequestStatus 1; };

// Operation elements: one body child each, required and nillable.
class _xRegistrationServiceNS2__getRegistrationRequest { public: xRegistrationServiceNS2__getRegistrationRequestBODY *getRegistrationRequestBODY nullptr 1; };
class _xRegistrationServiceNS2__getRegistrationResponse { public: xRegistrationServiceNS2__getRegistrationResponseBODY *getRegistrationResponseBODY nullptr 1; };
class _xRegistrationServiceNS2__setRegistrationRequest { public: xRegistrationServiceNS2__setRegistrationRequestBODY *setRegistrationRequestBODY nullptr 1; };
class _xRegistrationServiceNS2__setRegistrationResponse { public: xRegistrationServiceNS2__setRegistrationResponseBODY *setRegistrationResponseBODY nullptr 1; };
class _xRegistrationServiceNS2__getCalibrationRequest { public: xRegistrationServiceNS2__getCalibrationRequestBODY *getCalibrationRequestBODY nullptr 1; };
class _xRegistrationServiceNS2__getCalibrationResponse { public: xRegistrationServiceNS2__getCalibrationResponseBODY *getCalibrationResponseBODY nullptr 1; };
class _xRegistrationServiceNS2__setCalibrationRequest { public: xRegistrationServiceNS2__setCalibrationRequestBODY *setCalibrationRequestBODY nullptr 1; };
class _xRegistrationServiceNS2__setCalibrationResponse { public: xRegistrationServiceNS2__setCalibrationResponseBODY *setCalibrationResponseBODY nullptr 1; };
class _xRegistrationServiceNS2__getTestReportRequest { public: xRegistrationServiceNS2__getTestReportRequestBODY *getTestReportRequestBODY nullptr 1; };
class _xRegistrationServiceNS2__getTestReportResponse { public: xRegistrationServiceNS2__getTestReportResponseBODY *getTestReportResponseBODY nullptr 1; };
class _xRegistrationServiceNS2__setTestReportRequest { public: xRegistrationServiceNS2__setTestReportRequestBODY *setTestReportRequestBODY nullptr 1; };
class _xRegistrationServiceNS2__setTestReportResponse { public: xRegistrationServiceNS2__setTestReportResponseBODY *setTestReportResponseBODY nullptr 1; };

//gsoap xRegistrationServiceNS1 service method-action: getRegistration http://wsdl.registration.invalid/RegistrationService?action=getRegistration
int __xRegistrationServiceNS1__getRegistration(_xRegistrationServiceNS2__getRegistrationRequest *xRegistrationServiceNS2__getRegistrationRequest, _xRegistrationServiceNS2__getRegistrationResponse &xRegistrationServiceNS2__getRegistrationResponse);
//gsoap xRegistrationServiceNS1 service method-action: setRegistration http://wsdl.registration.invalid/RegistrationService?action=setRegistration
int __xRegistrationServiceNS1__setRegistration(_xRegistrationServiceNS2__setRegistrationRequest *xRegistrationServiceNS2__setRegistrationRequest, _xRegistrationServiceNS2__setRegistrationResponse &xRegistrationServiceNS2__setRegistrationResponse);
//gsoap xRegistrationServiceNS1 service method-action: getCalibration http://wsdl.registration.invalid/RegistrationService?action=getCalibration
int __xRegistrationServiceNS1__getCalibration(_xRegistrationServiceNS2__getCalibrationRequest *xRegistrationServiceNS2__getCalibrationRequest, _xRegistrationServiceNS2__getCalibrationResponse &xRegistrationServiceNS2__getCalibrationResponse);
//gsoap xRegistrationServiceNS1 service method-action: setCalibration http://wsdl.registration.invalid/RegistrationService?action=setCalibration
int __xRegistrationServiceNS1__setCalibration(_xRegistrationServiceNS2__setCalibrationRequest *xRegistrationServiceNS2__setCalibrationRequest, _xRegistrationServiceNS2__setCalibrationResponse &xRegistrationServiceNS2__setCalibrationResponse);
//gsoap xRegistrationServiceNS1 service method-action: getTestReport http://wsdl.registration.invalid/RegistrationService?action=getTestReport
int __xRegistrationServiceNS1__getTestReport(_xRegistrationServiceNS2__getTestReportRequest *xRegistrationServiceNS2__getTestReportRequest, _xRegistrationServiceNS2__getTestReportResponse &xRegistrationServiceNS2__getTestReportResponse);
//gsoap xRegistrationServiceNS1 service method-action: setTestReport http://wsdl.registration.invalid/RegistrationService?action=setTestReport
int __xRegistrationServiceNS1__setTestReport(_xRegistrationServiceNS2__setTestReportRequest *xRegistrationServiceNS2__setTestReportRequest, _xRegistrationServiceNS2__setTestReportResponse &xRegistrationServiceNS2__setTestReportResponse);
