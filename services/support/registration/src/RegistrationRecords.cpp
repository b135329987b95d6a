// Exported copy operations of the registration records.
#include "corvane/registration/RegistrationRecords.h"

namespace corvane::registration {

#define MZ_DEFINE_RECORD(T)              \
    T::T() = default;                    \
    T::T(const T&) = default;            \
    T& T::operator=(const T&) = default; \
    T::~T() = default;

MZ_DEFINE_RECORD(xRegistrationServiceType__user)
MZ_DEFINE_RECORD(xRegistrationServiceType__credentials)
MZ_DEFINE_RECORD(xRegistrationServiceType__payload)
MZ_DEFINE_RECORD(xRegistrationServiceType__calibration)
MZ_DEFINE_RECORD(xRegistrationServiceType__testreport)
MZ_DEFINE_RECORD(xRegistrationServiceType__getRegistrationRequestBODY)
MZ_DEFINE_RECORD(xRegistrationServiceType__setRegistrationRequestBODY)
MZ_DEFINE_RECORD(xRegistrationServiceType__getCalibrationRequestBODY)
MZ_DEFINE_RECORD(xRegistrationServiceType__setCalibrationRequestBODY)
MZ_DEFINE_RECORD(xRegistrationServiceType__getTestReportRequestBODY)
MZ_DEFINE_RECORD(xRegistrationServiceType__setTestReportRequestBODY)
MZ_DEFINE_RECORD(xRegistrationServiceType__getRegistrationResponseBODY)
MZ_DEFINE_RECORD(xRegistrationServiceType__getCalibrationResponseBODY)
MZ_DEFINE_RECORD(xRegistrationServiceType__getTestReportResponseBODY)

#define MZ_DEFINE_ASSIGNMENT(T) T& T::operator=(const T&) = default;
MZ_DEFINE_ASSIGNMENT(xRegistrationServiceType__setRegistrationResponseBODY)
MZ_DEFINE_ASSIGNMENT(xRegistrationServiceType__setCalibrationResponseBODY)
MZ_DEFINE_ASSIGNMENT(xRegistrationServiceType__setTestReportResponseBODY)

}  // namespace corvane::registration
