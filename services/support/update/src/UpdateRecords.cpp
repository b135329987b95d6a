// Exported copy operations of the update records.
#include "corvane/update/UpdateRecords.h"

namespace corvane::update {

#define MZ_DEFINE_RECORD(T)              \
    T::T() = default;                    \
    T::T(const T&) = default;            \
    T& T::operator=(const T&) = default; \
    T::~T() = default;

MZ_DEFINE_RECORD(xUpdateServiceType__Credential)
MZ_DEFINE_RECORD(xUpdateServiceType__ApplicationPartFile)
MZ_DEFINE_RECORD(xUpdateServiceType__ApplicationName)
MZ_DEFINE_RECORD(xUpdateServiceType__ApplicationPart)
MZ_DEFINE_RECORD(xUpdateServiceType__Application)
MZ_DEFINE_RECORD(xUpdateServiceType__UpdateInfoRequestPart)
MZ_DEFINE_RECORD(xUpdateServiceType__DownloadUpdateInfoRequestPart)
MZ_DEFINE_RECORD(xUpdateServiceType__DownloadUpdateRequestPart)
MZ_DEFINE_RECORD(xUpdateServiceType__UpdateInfoResponsePart)
MZ_DEFINE_RECORD(xUpdateServiceType__DownloadUpdateInfoResponsePart)
MZ_DEFINE_RECORD(xUpdateServiceType__DownloadUpdateResponsePart)
MZ_DEFINE_RECORD(xUpdateServiceType__UpdateInfoRequestBODY)
MZ_DEFINE_RECORD(xUpdateServiceType__DownloadUpdateInfoRequestBODY)
MZ_DEFINE_RECORD(xUpdateServiceType__DownloadUpdateRequestBODY)
MZ_DEFINE_RECORD(xUpdateServiceType__UpdateInfoResponseBODY)
MZ_DEFINE_RECORD(xUpdateServiceType__DownloadUpdateInfoResponseBODY)
MZ_DEFINE_RECORD(xUpdateServiceType__DownloadUpdateResponseBODY)

xUpdateServiceType__Version& xUpdateServiceType__Version::operator=(const xUpdateServiceType__Version&) = default;

}  // namespace corvane::update
