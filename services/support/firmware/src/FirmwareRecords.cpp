// Exported copy operations of the firmware records.
#include "corvane/firmware/FirmwareRecords.h"

namespace corvane::firmware {

#define MZ_DEFINE_RECORD(T)              \
    T::T() = default;                    \
    T::T(const T&) = default;            \
    T& T::operator=(const T&) = default; \
    T::~T() = default;

MZ_DEFINE_RECORD(xFirmwareServiceType__credentials)
MZ_DEFINE_RECORD(xFirmwareServiceType__payload)
MZ_DEFINE_RECORD(xFirmwareServiceType__file)
MZ_DEFINE_RECORD(xFirmwareServiceType__ErrorReport)
MZ_DEFINE_RECORD(xFirmwareServiceType__user)
MZ_DEFINE_RECORD(xFirmwareServiceType__URLRequestBODY)
MZ_DEFINE_RECORD(xFirmwareServiceType__DownloadRequestBODY)
MZ_DEFINE_RECORD(xFirmwareServiceType__URLResponseBODY)
MZ_DEFINE_RECORD(xFirmwareServiceType__DownloadResponseBODY)

}  // namespace corvane::firmware
