// Update records exchanged with the hosts of the support library: plain
// values mirroring the update contract's elements; lists live on the process
// heap, so a list filled here can be emptied by the host. Numbers and
// enumeration codes of a new record are zero.
#pragma once

#include "corvane/HeapAllocator.h"

#include <cstdint>
#include <string>
#include <vector>

#define MZ_UPDATE_RECORD(T)       \
    T();                          \
    T(const T& other);            \
    T& operator=(const T& other); \
    ~T()

namespace corvane::update {

template <typename R>
using list = std::vector<R, util::heap_allocator<R>>;

// Wire enumerations, numbered as on the wire.
enum mode : std::int32_t { mode_common = 0, mode_release = 1, mode_prerelease = 2, mode_testing = 3, mode_development = 4 };
enum AuthStatus : std::int32_t { AuthStatus_successful = 0, AuthStatus_invalid_machine_id = 1, AuthStatus_access_is_denied = 2 };
enum ApplicationStatus : std::int32_t {
    ApplicationStatus_newversion = 0,
    ApplicationStatus_noupdate = 1,
    ApplicationStatus_unknownapplication = 2
};
enum InstallerType : std::int32_t { InstallerType_full = 0, InstallerType_patch = 1 };
enum IsActive : std::int32_t { IsActive_yes = 0, IsActive_no = 1 };

class xUpdateServiceType__Credential {
public:
    MZ_UPDATE_RECORD(xUpdateServiceType__Credential);
    std::string machineid;
    std::int32_t mode = mode_common;
};

class xUpdateServiceType__Version {
public:
    xUpdateServiceType__Version() = default;
    xUpdateServiceType__Version(const xUpdateServiceType__Version&) = default;
    xUpdateServiceType__Version& operator=(const xUpdateServiceType__Version& other);
    std::uint32_t Major = 0, Minor = 0, Maintanence = 0, Build = 0;
};

class xUpdateServiceType__ApplicationPartFile {
public:
    MZ_UPDATE_RECORD(xUpdateServiceType__ApplicationPartFile);
    std::string PublicFilePath;
    std::string MD5;
    std::uint32_t Size = 0;
    std::string FileType;
    std::string AttachmentUUID;
    std::string DownloadUrl;
};

class xUpdateServiceType__ApplicationName {
public:
    MZ_UPDATE_RECORD(xUpdateServiceType__ApplicationName);
    std::string Name;
};

class xUpdateServiceType__ApplicationPart {
public:
    MZ_UPDATE_RECORD(xUpdateServiceType__ApplicationPart);
    xUpdateServiceType__Version Version;
    std::int32_t InstallerType = InstallerType_full;
    std::string ShortComment;
    std::int32_t IsActive = IsActive_yes;
    list<xUpdateServiceType__ApplicationPartFile> ApplicationPartFile;
    std::uint32_t Size = 0;
    std::uint32_t UnpackedSize = 0;
};

class xUpdateServiceType__Application {
public:
    MZ_UPDATE_RECORD(xUpdateServiceType__Application);
    xUpdateServiceType__ApplicationName ApplicationName;
    list<xUpdateServiceType__ApplicationPart> ApplicationPart;
    std::string UUID;
};

// The three request parts and the three response parts share one shape each.
#define MZ_UPDATE_REQUEST_PART(T)            \
    class T {                                \
    public:                                  \
        MZ_UPDATE_RECORD(T);                 \
        xUpdateServiceType__Version Version; \
        std::string UUID;                    \
    }
#define MZ_UPDATE_RESPONSE_PART(T)                                     \
    class T {                                                          \
    public:                                                            \
        MZ_UPDATE_RECORD(T);                                           \
        xUpdateServiceType__Application Application;                   \
        std::int32_t ApplicationStatus = ApplicationStatus_newversion; \
        std::string UUID;                                              \
    }

MZ_UPDATE_REQUEST_PART(xUpdateServiceType__UpdateInfoRequestPart);
MZ_UPDATE_REQUEST_PART(xUpdateServiceType__DownloadUpdateInfoRequestPart);
MZ_UPDATE_REQUEST_PART(xUpdateServiceType__DownloadUpdateRequestPart);
MZ_UPDATE_RESPONSE_PART(xUpdateServiceType__UpdateInfoResponsePart);
MZ_UPDATE_RESPONSE_PART(xUpdateServiceType__DownloadUpdateInfoResponsePart);
MZ_UPDATE_RESPONSE_PART(xUpdateServiceType__DownloadUpdateResponsePart);

class xUpdateServiceType__UpdateInfoRequestBODY {
public:
    MZ_UPDATE_RECORD(xUpdateServiceType__UpdateInfoRequestBODY);
    xUpdateServiceType__Credential Credential;
    list<xUpdateServiceType__UpdateInfoRequestPart> UpdateInfoRequestPart;
};

class xUpdateServiceType__DownloadUpdateInfoRequestBODY {
public:
    MZ_UPDATE_RECORD(xUpdateServiceType__DownloadUpdateInfoRequestBODY);
    xUpdateServiceType__Credential Credential;
    list<xUpdateServiceType__DownloadUpdateInfoRequestPart> DownloadUpdateInfoRequestPart;
};

class xUpdateServiceType__DownloadUpdateRequestBODY {
public:
    MZ_UPDATE_RECORD(xUpdateServiceType__DownloadUpdateRequestBODY);
    xUpdateServiceType__Credential Credential;
    list<xUpdateServiceType__DownloadUpdateRequestPart> DownloadUpdateRequestPart;
};

class xUpdateServiceType__UpdateInfoResponseBODY {
public:
    MZ_UPDATE_RECORD(xUpdateServiceType__UpdateInfoResponseBODY);
    std::int32_t AuthStatus = AuthStatus_successful;
    list<xUpdateServiceType__UpdateInfoResponsePart> UpdateInfoResponsePart;
};

class xUpdateServiceType__DownloadUpdateInfoResponseBODY {
public:
    MZ_UPDATE_RECORD(xUpdateServiceType__DownloadUpdateInfoResponseBODY);
    std::int32_t AuthStatus = AuthStatus_successful;
    list<xUpdateServiceType__DownloadUpdateInfoResponsePart> DownloadUpdateInfoResponsePart;
};

class xUpdateServiceType__DownloadUpdateResponseBODY {
public:
    MZ_UPDATE_RECORD(xUpdateServiceType__DownloadUpdateResponseBODY);
    std::int32_t AuthStatus = AuthStatus_successful;
    list<xUpdateServiceType__DownloadUpdateResponsePart> DownloadUpdateResponsePart;
};

#undef MZ_UPDATE_REQUEST_PART
#undef MZ_UPDATE_RESPONSE_PART

}  // namespace corvane::update
