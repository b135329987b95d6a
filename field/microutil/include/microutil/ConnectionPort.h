// The connection port of a field device: a port number (1 to 99 are valid)
// with flag bits for Bluetooth, unregistered, USB and the fourth port kind.
#pragma once

#include <cstdint>

class TConnectionPort {
public:
    enum ECommPort : std::int32_t {
        PORT_BLUETOOTH = 0x100,
        PORT_UNREGISTERED = 0x200,
        PORT_USB = 0x400,
        PORT_KORL = 0x800,
        PORT_FLAGS = 0xF00,
    };

    TConnectionPort() : value_(1) {}
    TConnectionPort(std::int32_t value) : value_(value) {}

    std::int32_t GetCommPort() const { return value_ & ~std::int32_t(PORT_FLAGS); }
    bool IsBluetooth() const { return (value_ & PORT_BLUETOOTH) != 0; }
    bool IsUnregistered() const { return (value_ & PORT_UNREGISTERED) != 0; }
    bool IsUSB() const { return (value_ & PORT_USB) != 0; }
    bool IsKorl() const { return (value_ & PORT_KORL) != 0; }
    bool IsValidPort() const { return GetCommPort() >= 1 && GetCommPort() <= 99; }
    std::int32_t Value() const { return value_; }

    bool operator==(const TConnectionPort& other) const { return value_ == other.value_; }

private:
    std::int32_t value_;
};
