// Registration records exchanged with the hosts of the support library:
// plain values mirroring the registration contract's records; texts live on
// the process heap. Enumeration fields of a new record are zero.
#pragma once

#include "corvane/HeapAllocator.h"

#include <cstdint>
#include <string>

#define MZ_REGISTRATION_RECORD(T) \
    T();                          \
    T(const T& other);            \
    T& operator=(const T& other); \
    ~T()

namespace corvane::registration {

using heap_string = std::basic_string<char, std::char_traits<char>, util::heap_allocator<char>>;

// Wire enumerations, numbered as on the wire.
enum calibrationtype : std::int32_t {
    calibrationtype_Undefined = 0,
    calibrationtype_InternalAntenna_AnechoicChamber = 1,
    calibrationtype_ExternalAntenna_AnechoicChamber = 2,
    calibrationtype_Accelerometers_TemperatureChamber = 3
};
enum location : std::int32_t {
    location_Unknown = 0,
    location_Europe = 1,
    location_Moscow = 2,
    location_USA = 3,
    location_DDP_Moscow = 4,
    location_USA_Loan = 5,
    location_Moscow_Loan = 6,
    location_DDP_Moscow_Loan = 7,
    location_US_to_Moscow = 8,
    location_RMA = 9
};
enum Status : std::int32_t { Status_successful = 0, Status_failed = 1 };

class xRegistrationServiceType__user {
public:
    MZ_REGISTRATION_RECORD(xRegistrationServiceType__user);
    heap_string firstname, lastname, company;
};

class xRegistrationServiceType__credentials {
public:
    MZ_REGISTRATION_RECORD(xRegistrationServiceType__credentials);
    heap_string login, password;
};

class xRegistrationServiceType__payload {
public:
    MZ_REGISTRATION_RECORD(xRegistrationServiceType__payload);
    heap_string Serial, HardwareID, SystemID, Revision, Comment;
    std::int32_t Location = location_Unknown;
    xRegistrationServiceType__user SubmitedBy;
    heap_string Date, DBID, ProductUUID, ProductName;
};

class xRegistrationServiceType__calibration {
public:
    MZ_REGISTRATION_RECORD(xRegistrationServiceType__calibration);
    heap_string ProductUUID, ProductName, Serial, HardwareID;
    std::int32_t Type = calibrationtype_Undefined;
    heap_string JSON;
};

class xRegistrationServiceType__testreport {
public:
    MZ_REGISTRATION_RECORD(xRegistrationServiceType__testreport);
    heap_string ProductUUID, ProductName, Serial, HardwareID, JSON;
};

#define MZ_REGISTRATION_REQUEST(T, R, M)                   \
    class T {                                              \
    public:                                                \
        MZ_REGISTRATION_RECORD(T);                         \
        xRegistrationServiceType__credentials Credentials; \
        R M;                                               \
    }
#define MZ_REGISTRATION_GET_RESPONSE(T, R, M)               \
    class T {                                               \
    public:                                                 \
        MZ_REGISTRATION_RECORD(T);                          \
        R M;                                                \
        std::int32_t CredentialsStatus = Status_successful; \
        std::int32_t RequestStatus = Status_successful;     \
    }
// The "set" replies are two codes: only their assignment is exported.
#define MZ_REGISTRATION_SET_RESPONSE(T)                     \
    class T {                                               \
    public:                                                 \
        T& operator=(const T& other);                       \
        std::int32_t CredentialsStatus = Status_successful; \
        std::int32_t RequestStatus = Status_successful;     \
    }

MZ_REGISTRATION_REQUEST(xRegistrationServiceType__getRegistrationRequestBODY, xRegistrationServiceType__payload, Payload);
MZ_REGISTRATION_REQUEST(xRegistrationServiceType__setRegistrationRequestBODY, xRegistrationServiceType__payload, Payload);
MZ_REGISTRATION_REQUEST(xRegistrationServiceType__getCalibrationRequestBODY, xRegistrationServiceType__calibration, Calibration);
MZ_REGISTRATION_REQUEST(xRegistrationServiceType__setCalibrationRequestBODY, xRegistrationServiceType__calibration, Calibration);
MZ_REGISTRATION_REQUEST(xRegistrationServiceType__getTestReportRequestBODY, xRegistrationServiceType__testreport, TestReport);
MZ_REGISTRATION_REQUEST(xRegistrationServiceType__setTestReportRequestBODY, xRegistrationServiceType__testreport, TestReport);
MZ_REGISTRATION_GET_RESPONSE(xRegistrationServiceType__getRegistrationResponseBODY, xRegistrationServiceType__payload, Payload);
MZ_REGISTRATION_GET_RESPONSE(xRegistrationServiceType__getCalibrationResponseBODY, xRegistrationServiceType__calibration,
                             Calibration);
MZ_REGISTRATION_GET_RESPONSE(xRegistrationServiceType__getTestReportResponseBODY, xRegistrationServiceType__testreport,
                             TestReport);
MZ_REGISTRATION_SET_RESPONSE(xRegistrationServiceType__setRegistrationResponseBODY);
MZ_REGISTRATION_SET_RESPONSE(xRegistrationServiceType__setCalibrationResponseBODY);
MZ_REGISTRATION_SET_RESPONSE(xRegistrationServiceType__setTestReportResponseBODY);

#undef MZ_REGISTRATION_REQUEST
#undef MZ_REGISTRATION_GET_RESPONSE
#undef MZ_REGISTRATION_SET_RESPONSE

}  // namespace corvane::registration
