// The receiver, antenna and controller a job was measured with, kept as job
// settings.
#pragma once

#include <string>

struct TEquipmentInfo {
    std::u16string ReceiverName;
    std::u16string ReceiverSN;
    std::u16string AntennaID;
    std::u16string ControllerName;
    std::u16string ControllerSN;

    void SetReceiverName(const char16_t* t) { ReceiverName = t ? t : u""; }
    void SetReceiverSN(const char16_t* t) { ReceiverSN = t ? t : u""; }
    void SetAntennaID(const char16_t* t) { AntennaID = t ? t : u""; }
    void SetControllerName(const char16_t* t) { ControllerName = t ? t : u""; }
    void SetControllerSN(const char16_t* t) { ControllerSN = t ? t : u""; }
};
