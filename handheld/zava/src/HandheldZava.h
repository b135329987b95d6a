// The handheld link: one process-wide object that connects to a handheld
// over the remote API, keeps its agent current from the agent builds beside
// the library, lists its maps, copies maps and files both ways and hands
// files to the agent with a command line. Results are DBRes values.
#pragma once

#include "base/DBRes.h"
#include "device/MessageZava.h"
#include "device/RegistryAccessController.h"
#include "facade/Maps.h"
#include "mapdb/FieldMapDB.h"

#include <platform/Rapi.h>

#include <memory>
#include <string>
#include <vector>

namespace zava {

using q7kdatabase::DBRes;

// Longest command line the agent is started with, terminator excluded.
constexpr size_t kMaxCommandLine = 1024;
// Paths are joined into buffers of this many characters, terminator included.
constexpr size_t kMaxPath = 260;

extern const char16_t* const kAgentBaseName;       // "mapvaultZava"
extern const char16_t* const kCoordSystemsDBName;  // "CoordinateSystemDB.db3"

// A name that may become one component of a path: not empty, no separator,
// no "..", no characters a device file name cannot hold.
bool IsPathComponent(const std::u16string& name);

class HandheldZava {
public:
    HandheldZava();
    ~HandheldZava();
    HandheldZava(const HandheldZava&) = delete;
    HandheldZava& operator=(const HandheldZava&) = delete;

    DBRes Connect();
    DBRes Disconnect();
    bool Connected() const { return connected_; }
    DBRes ResolveDeviceFolders();
    DBRes CheckDeviceFolder(std::u16string& path);
    DBRes ReadDeviceVersions(std::u16string* slots, int count);
    DBRes FindAgentBuild(const std::u16string& folder, std::u16string* parts, int count);
    DBRes GetAgentPath();
    const std::u16string* AgentPath();
    DBRes LoadDeviceMapsList();
    DBRes SetLocalDir(const char16_t* path);

    const std::vector<std::u16string>& DeviceMapNames() const { return mapNames_; }
    const std::u16string& DeviceMapsFolder() const { return mapsFolder_; }
    const std::u16string& DeviceProgramFolder() const { return programFolder_; }
    const std::u16string& LocalWorkFolder() const { return workFolder_; }

    // Agent hand-offs: copy the file into the device maps folder and start the
    // agent with command 1, 2 or 3.
    DBRes HandOffPoints(const char16_t* map, int layerIndex, const char16_t* file, int count);
    DBRes HandOffMapData(const char16_t* map, int layerNumber, const char16_t* file);
    DBRes HandOffLocalization(const char16_t* map, int layer1, int layer2, const char16_t* file);

    // Transfers.
    DBRes ImportDeviceMap(const char16_t* name);
    DBRes ImportLocalMap(const char16_t* name, q7kdatabase::Maps& maps);
    DBRes ImportMapFile(const char16_t* file, q7kdatabase::SystemType system, char16_t* folder, int folderLength,
                        char16_t* nameBuffer, int nameLength);
    DBRes ExportLocalMap(const char16_t* path);
    DBRes ImportCoordSystemsDB(const char16_t* deviceFile, const char16_t* localFolder);
    DBRes ExportCoordSystemsDB(const char16_t* localFile);
    DBRes ImportCoordSystems();
    DBRes GetGeoid(const char16_t* name, const char16_t* localFolder);

    // The folder of agent builds: "DeviceFiles" beside the library.
    static std::u16string DeviceFilesFolder();

private:
    // The device's remote API while connected; null otherwise.
    platform::rapi::IRapi* Device() const { return device_.get(); }
    DBRes CopyToDevice(const std::u16string& deviceFile, const std::u16string& localFile);
    DBRes StartAgent(const std::u16string& commandLine);
    DBRes StartAgentForNewMap();
    DBRes HandOff(const std::u16string& deviceFile, const std::u16string& localFile, const std::u16string& line, bool agentFirst);
    bool SameAsDeviceFile(const std::u16string& deviceFile, const std::u16string& localFile);
    DBRes ImportIntoWorkFolder(const std::u16string& name, q7kdatabase::SystemType system, const std::u16string& sourceDb,
                               bool replace);
    DBRes RunMapExport();
    void AbortMapExport();

    q7kdatabase::FieldMapDB workMap_;
    q7kdatabase::Q7KRegistryAccessController registry_;
    q7kdatabase::Q7KMessageZava messages_;
    bool connected_ = false;
    std::u16string mapsFolder_;
    std::u16string programFolder_;
    std::u16string workFolder_;
    std::u16string currentMapFolder_;
    std::vector<std::u16string> mapNames_;
    std::u16string agentPath_;
    int agentNameStart_ = -1;
    std::shared_ptr<platform::rapi::IRapi> device_;
};

}  // namespace zava
