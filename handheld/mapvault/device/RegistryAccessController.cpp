// The registry controller over the PC's registry stores and the handheld's
// registry through the remote API. The handheld's engine has only its own
// registry, the local system there, and no remote one.
#include "device/RegistryAccessController.h"

#include "base/EngineBuild.h"

#include <platform/Rapi.h>
#include <platform/Registry.h>
#include <platform/ShellFolders.h>
#include <utils/ValueConversion.h>

#include <cstring>

namespace q7kdatabase {

const char16_t* const WCH_REG_SOFTWARE_CORVANEGNSS_Q7K = u"Software\\Corvane GNSS\\Q7K";
const char16_t* const WCH_REG_DATA_PATH = u"Data Path";
const char16_t* const WCH_REG_Q7K_PATH = u"Q7K Path";
const char16_t* const WCH_GENERAL_MAPS_DB_VERSION = u"GeneralMapsDBVersion";
const char16_t* const WCH_MAP_DB_VERSION = u"MapDBVersion";
const char16_t* const WCH_MAP_DB_ENGINE_VERSION = u"MapDBEngineVersion";
const char16_t* const WCH_DEFAULT_DATA_PATH_CE = u"\\Mounted Volume\\KQV Data";
const char16_t* const WCH_EMPTY = u"";
const char* const CH_EMPTY = "";

namespace {

constexpr uint32_t kAllAccess = 0x2001F;  // KEY_READ | KEY_WRITE
constexpr size_t kMaxValueChars = 260;

// The PC's machine-wide values live in a store of their own beside the user's.
platform::Registry& LocalMachineStore() {
    static platform::Registry store(platform::GetSpecialFolder(platform::SpecialFolder::CommonAppData) / "registry.ini");
    return store;
}

platform::Registry& PcStore(HKEY root) {
    return root == HKEY_LOCAL_MACHINE_ROOT ? LocalMachineStore() : platform::Registry::CurrentUser();
}

platform::rapi::RootKey DeviceRoot(HKEY root) {
    return root == HKEY_CURRENT_USER_ROOT ? platform::rapi::RootKey::CurrentUser : platform::rapi::RootKey::LocalMachine;
}

// The system result of a call on the handheld: 0 when it succeeded, else
// the device's error (21 when no device is connected).
int32_t DeviceResult(const std::shared_ptr<platform::rapi::IRapi>& device, bool ok, int32_t fallback) {
    if (!device) return static_cast<int32_t>(platform::rapi::kErrorNotReady);
    if (ok) return 0;
    const int32_t e = static_cast<int32_t>(device->LastError());
    return e != 0 ? e : fallback;
}

bool KnownRoot(HKEY root) { return root == HKEY_CURRENT_USER_ROOT || root == HKEY_LOCAL_MACHINE_ROOT; }

// A system this build can reach: on the handheld only its own.
bool Reachable(SystemType system) { return system == SystemPC || (system == SystemDevice && !engine::kDeviceBuild); }

// Whether values go to the PC's stores rather than a device's registry (the
// connected handheld's, or on the handheld its own).
bool OnPcStore(SystemType system) { return system == SystemPC && !engine::kDeviceBuild; }

}  // namespace

struct RegistryAccessController::Key {
    SystemType system;
    HKEY root;
    std::u16string path;
    std::string Utf8Path() const { return Util::Utf16ToUtf8(path); }
};

RegistryAccessController::RegistryAccessController() = default;
RegistryAccessController::~RegistryAccessController() { CloseKey(); }
RegistryAccessController::RegistryAccessController(const RegistryAccessController& other) = default;
RegistryAccessController& RegistryAccessController::operator=(const RegistryAccessController& other) = default;

DBRes RegistryAccessController::SetSystem(SystemType system) {
    if (key_ && system != system_) return dbres::AlreadyOpen;
    system_ = system;
    return dbres::Ok;
}

DBRes RegistryAccessController::OpenKey(HKEY root, const char16_t* subkey, uint32_t access) {
    if (key_) return dbres::AlreadyOpen;
    if (!Reachable(system_)) return dbres::Failure;
    if (OnPcStore(system_) && access == 0) access = kAllAccess;
    const std::u16string path = subkey ? subkey : u"";
    if (!KnownRoot(root)) {
        error_ = kRegErrorInvalidParameter;
        return dbres::Failure;
    }
    if (OnPcStore(system_)) {
        // Opening creates a missing key, as RegCreateKeyEx does.
        auto& store = PcStore(root);
        const std::string key = Util::Utf16ToUtf8(path);
        error_ = store.KeyExists(key) || store.CreateKey(key) ? 0 : kRegErrorWriteFault;
    } else {
        auto device = platform::rapi::CurrentDevice();
        error_ = DeviceResult(device, device && device->RegKeyExists(DeviceRoot(root), path), kRegErrorFileNotFound);
    }
    if (error_ != 0) return dbres::Failure;
    key_ = std::make_shared<Key>(Key{system_, root, path});
    return dbres::Ok;
}

DBRes RegistryAccessController::CreateKey(HKEY root, const char16_t* subkey) {
    if (key_) return dbres::AlreadyOpen;
    if (root == HKEY_NULL || !subkey || !*subkey) return dbres::InvalidArgument;
    if (!Reachable(system_)) return dbres::Failure;
    if (!KnownRoot(root)) {
        error_ = kRegErrorInvalidParameter;
        return dbres::Failure;
    }
    if (OnPcStore(system_)) {
        error_ = PcStore(root).CreateKey(Util::Utf16ToUtf8(subkey)) ? 0 : kRegErrorWriteFault;
    } else {
        auto device = platform::rapi::CurrentDevice();
        error_ = DeviceResult(device, device && device->RegCreateKey(DeviceRoot(root), subkey), kRegErrorWriteFault);
    }
    if (error_ != 0) return dbres::Failure;
    key_ = std::make_shared<Key>(Key{system_, root, subkey});
    return dbres::Ok;
}

DBRes RegistryAccessController::CloseKey() {
    if (!key_) return dbres::Ok;
    if (system_ != SystemPC && system_ != SystemDevice && system_ != 0) {
        error_ = 0;
        return dbres::Failure;
    }
    error_ = 0;
    key_.reset();
    return dbres::Ok;
}

DBRes RegistryAccessController::GetValue(const char16_t* name, void* data, uint32_t& size) {
    if (!key_) return dbres::NotOpen;
    if (!data) return dbres::InvalidArgument;
    if (!Reachable(system_)) return dbres::Failure;
    const std::u16string valueName = name ? name : u"";
    std::optional<std::u16string> text;
    if (OnPcStore(system_)) {
        auto value = PcStore(key_->root).ReadString(key_->Utf8Path(), Util::Utf16ToUtf8(valueName));
        if (value) text = Util::Utf8ToUtf16(*value);
        error_ = text ? 0 : kRegErrorFileNotFound;
    } else {
        auto device = platform::rapi::CurrentDevice();
        if (device) text = device->RegQueryString(DeviceRoot(key_->root), key_->path, valueName);
        error_ = DeviceResult(device, text.has_value(), kRegErrorFileNotFound);
    }
    if (!text) return dbres::Failure;
    const uint32_t needed = static_cast<uint32_t>((text->size() + 1) * 2);
    if (size < needed) {
        size = needed;
        error_ = kRegErrorMoreData;
        return dbres::Failure;
    }
    std::memcpy(data, text->c_str(), needed);
    size = needed;
    return dbres::Ok;
}

DBRes RegistryAccessController::GetValue(const char16_t* name, char16_t* text, uint32_t& length) {
    length *= 2;
    return GetValue(name, static_cast<void*>(text), length);
}

DBRes RegistryAccessController::SetValue(const char16_t* name, const char16_t* text) {
    if (!key_) return dbres::NotOpen;
    const std::u16string value = text ? text : u"";
    if (value.size() >= kMaxValueChars) return dbres::InvalidArgument;
    if (!Reachable(system_)) return dbres::Failure;
    const std::u16string valueName = name ? name : u"";
    if (OnPcStore(system_)) {
        error_ = PcStore(key_->root).WriteString(key_->Utf8Path(), Util::Utf16ToUtf8(valueName), Util::Utf16ToUtf8(value))
                     ? 0
                     : kRegErrorWriteFault;
    } else {
        auto device = platform::rapi::CurrentDevice();
        error_ = DeviceResult(device, device && device->RegSetString(DeviceRoot(key_->root), key_->path, valueName, value),
                              kRegErrorWriteFault);
    }
    return error_ == 0 ? dbres::Ok : dbres::Failure;
}

DBRes RegistryAccessController::SetValue(const char16_t* name, const char* utf8) {
    if (!utf8) return dbres::Failure;
    const std::u16string wide = Util::Utf8ToUtf16(utf8);
    return SetValue(name, wide.c_str());
}

DBRes Q7KRegistryAccessController::OpenQ7KKey(HKEY hive) {
    if (hive != HKEY_NULL && hive == hive_) return dbres::Ok;
    if (!KnownRoot(hive)) return dbres::InvalidArgument;
    if (system_ == SystemDevice) hive = HKEY_LOCAL_MACHINE_ROOT;
    if (key_) {
        hive_ = HKEY_NULL;
        const DBRes r = RegistryAccessController::CloseKey();
        if (key_) return r == dbres::Ok ? dbres::Failure : r;
    }
    DBRes r = OpenKey(hive, WCH_REG_SOFTWARE_CORVANEGNSS_Q7K, 0);
    if (r != dbres::Ok) r = CreateKey(hive, WCH_REG_SOFTWARE_CORVANEGNSS_Q7K);
    if (r != dbres::Ok) {
        hive_ = HKEY_NULL;
        return r;
    }
    hive_ = key_ ? hive : HKEY_NULL;
    return dbres::Ok;
}

DBRes Q7KRegistryAccessController::CloseKey() {
    hive_ = HKEY_NULL;
    return RegistryAccessController::CloseKey();
}

}  // namespace q7kdatabase
