// String values of one registry key on the PC (the current user's registry
// store, or a machine store beside it) or on the connected handheld (its
// registry over the remote API). Sizes are UTF-16 byte counts, terminator
// included, as the registry reports them; the last system result is kept.
#pragma once

#include "base/DBRes.h"
#include "base/MapvaultExport.h"
#include "base/FileHelpers.h"

#include <cstdint>
#include <memory>
#include <string>

namespace q7kdatabase {

// Root keys, with the numbers the Windows registry gives them.
using HKEY = uintptr_t;
constexpr HKEY HKEY_NULL = 0;
constexpr HKEY HKEY_CURRENT_USER_ROOT = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE_ROOT = 0x80000002u;

MAPVAULT_API extern const char16_t* const WCH_REG_SOFTWARE_CORVANEGNSS_Q7K;
MAPVAULT_API extern const char16_t* const WCH_REG_DATA_PATH;
MAPVAULT_API extern const char16_t* const WCH_REG_Q7K_PATH;
MAPVAULT_API extern const char16_t* const WCH_GENERAL_MAPS_DB_VERSION;
MAPVAULT_API extern const char16_t* const WCH_MAP_DB_VERSION;
MAPVAULT_API extern const char16_t* const WCH_MAP_DB_ENGINE_VERSION;
MAPVAULT_API extern const char16_t* const WCH_DEFAULT_DATA_PATH_CE;
MAPVAULT_API extern const char16_t* const WCH_EMPTY;
MAPVAULT_API extern const char* const CH_EMPTY;

// System results the controller reports.
constexpr int32_t kRegErrorFileNotFound = 2;
constexpr int32_t kRegErrorInvalidParameter = 87;
constexpr int32_t kRegErrorMoreData = 234;
constexpr int32_t kRegErrorWriteFault = 29;

class MAPVAULT_API RegistryAccessController {
public:
    RegistryAccessController();
    ~RegistryAccessController();
    RegistryAccessController(const RegistryAccessController& other);
    RegistryAccessController& operator=(const RegistryAccessController& other);

    DBRes SetSystem(SystemType system);
    SystemType GetSystem() const { return system_; }
    int32_t GetError() const { return error_; }
    // The open key, or null.
    const void* GetKey() const { return key_.get(); }
    bool Connected() const { return key_ != nullptr; }

    DBRes OpenKey(HKEY root, const char16_t* subkey, uint32_t access);
    DBRes CreateKey(HKEY root, const char16_t* subkey);
    DBRes CloseKey();
    // data receives the value's UTF-16 text with its terminator; size is
    // bytes in and out (234 and the needed size when too small).
    DBRes GetValue(const char16_t* name, void* data, uint32_t& size);
    // length: characters in; on return the byte count the registry reported.
    DBRes GetValue(const char16_t* name, char16_t* text, uint32_t& length);
    DBRes SetValue(const char16_t* name, const char16_t* text);
    DBRes SetValue(const char16_t* name, const char* utf8);

protected:
    struct Key;
    SystemType system_ = SystemPC;
    int32_t error_ = 0;
    std::shared_ptr<Key> key_;
};

class MAPVAULT_API Q7KRegistryAccessController : public RegistryAccessController {
public:
    DBRes OpenQ7KKey(HKEY hive);
    DBRes OpenQ7KLocalMachineKey() { return OpenQ7KKey(HKEY_LOCAL_MACHINE_ROOT); }
    DBRes OpenQ7KCurrentUserKey() { return OpenQ7KKey(HKEY_CURRENT_USER_ROOT); }
    HKEY GetCurHive() const { return hive_; }
    DBRes CloseKey();

private:
    HKEY hive_ = HKEY_NULL;
};

}  // namespace q7kdatabase
