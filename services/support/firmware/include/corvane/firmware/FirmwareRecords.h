// Firmware records exchanged with the hosts of the support library: plain
// values mirroring the firmware contract's types. Codes and sizes of a new
// record are zero.
#pragma once

#include <cstdint>
#include <string>

#define MZ_FIRMWARE_RECORD(T)     \
    T();                          \
    T(const T& other);            \
    T& operator=(const T& other); \
    ~T()

namespace corvane::firmware {

// Wire enumerations, numbered as on the wire.
enum ErrorID : std::int32_t { ErrorID_NO_ERRORS = 0, ErrorID_FILE_NOT_FOUND = 1, ErrorID_INCOMPLETE_REQUEST = 2 };
enum Status : std::int32_t { Status_successful = 0, Status_failed = 1 };
enum Branch : std::int32_t { Branch_Alpha = 0, Branch_Beta = 1, Branch_Release = 2 };
enum VersionType : std::int32_t { VersionType_Stable = 0, VersionType_Latest = 1 };

class xFirmwareServiceType__credentials {
public:
    MZ_FIRMWARE_RECORD(xFirmwareServiceType__credentials);
    std::string login, password;
};

class xFirmwareServiceType__payload {
public:
    MZ_FIRMWARE_RECORD(xFirmwareServiceType__payload);
    std::string Serial, HardwareID, ProductName, BoardName, Revision, Version;
    std::int32_t Branch = Branch_Alpha;
    std::int32_t VersionType = VersionType_Stable;
};

class xFirmwareServiceType__file {
public:
    MZ_FIRMWARE_RECORD(xFirmwareServiceType__file);
    std::string Name, MD5;
    std::uint32_t Size = 0;
    std::string MimeType, URL;
    std::int32_t VersionType = VersionType_Stable;
    std::string ReleaseNotes;
};

class xFirmwareServiceType__ErrorReport {
public:
    MZ_FIRMWARE_RECORD(xFirmwareServiceType__ErrorReport);
    std::int32_t ErrorID = ErrorID_NO_ERRORS;
    std::string Description;
};

class xFirmwareServiceType__user {
public:
    MZ_FIRMWARE_RECORD(xFirmwareServiceType__user);
    std::string firstname, lastname, company;
};

class xFirmwareServiceType__URLRequestBODY {
public:
    MZ_FIRMWARE_RECORD(xFirmwareServiceType__URLRequestBODY);
    xFirmwareServiceType__credentials Credentials;
    xFirmwareServiceType__payload Payload;
};

class xFirmwareServiceType__DownloadRequestBODY {
public:
    MZ_FIRMWARE_RECORD(xFirmwareServiceType__DownloadRequestBODY);
    xFirmwareServiceType__credentials Credentials;
    xFirmwareServiceType__payload Payload;
};

class xFirmwareServiceType__URLResponseBODY {
public:
    MZ_FIRMWARE_RECORD(xFirmwareServiceType__URLResponseBODY);
    std::string URL;
    std::int32_t CredentialsStatus = Status_successful;
    std::int32_t RequestStatus = Status_successful;
    xFirmwareServiceType__ErrorReport ErrorReport;
};

class xFirmwareServiceType__DownloadResponseBODY {
public:
    MZ_FIRMWARE_RECORD(xFirmwareServiceType__DownloadResponseBODY);
    xFirmwareServiceType__payload Payload;
    xFirmwareServiceType__file File;
    std::int32_t CredentialsStatus = Status_successful;
    std::int32_t RequestStatus = Status_successful;
    xFirmwareServiceType__ErrorReport ErrorReport;
};

}  // namespace corvane::firmware
