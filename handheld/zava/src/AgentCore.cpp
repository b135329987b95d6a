/*
 * Compares three version strings with those in the registry when an AgentCore is constructed and
 * writes the ones that differ. The constructor opens the key first, KeepValue then reads before it
 * writes, and a key that does not open ends the work quietly.
 */
#include "AgentCore.h"

#include "device/RegistryAccessController.h"
#include "facade/Maps.h"

#include <utils/ValueConversion.h>

#include <string>

namespace zava {

using namespace q7kdatabase;

const char* const kZavaSoftwareVersion = "160725";

const char* ZavaSoftwareVersion() { return kZavaSoftwareVersion; }

namespace {

void KeepValue(Q7KRegistryAccessController& registry, const char16_t* name, const char* value) {
    char16_t current[64] = {};
    uint32_t length = 64;
    // A value that is missing or cannot be read counts as different, so it is written too.
    if (registry.GetValue(name, current, length) == dbres::Ok && Util::Utf16ToUtf8(current) == value) return;
    registry.SetValue(name, value);
}

}  // namespace

AgentCore::AgentCore() {
    try {
        Maps maps;
        Q7KRegistryAccessController registry;
        if (registry.SetSystem(SystemPC) != dbres::Ok || registry.OpenQ7KLocalMachineKey() != dbres::Ok) return;
        KeepValue(registry, u"ZavaSoftwareVersion", kZavaSoftwareVersion);
        KeepValue(registry, u"ZavaGeneralMapsDBVersion", maps.GetGeneralMapsDBSoftwareVersion());
        KeepValue(registry, u"ZavaMapDBVersion", maps.GetMapDBSoftwareVersion());
        registry.CloseKey();
    } catch (...) {
        // A registry that cannot be written leaves the versions as they are.
    }
}

}  // namespace zava
