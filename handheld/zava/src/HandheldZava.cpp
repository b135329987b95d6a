/*
 * Drives a handheld from the desktop through the RAPI interface: it connects, puts a fitting agent
 * program on the device, copies files both ways and starts the agent with a command line for the
 * files handed over. Connect finds the device folders that the later calls build their paths from,
 * and Disconnect ends the session. Map imports run the other way: a database is staged, checked by
 * opening it, moved into place and written out as text and XML by RunMapExport. Imports into the
 * work folder need SetLocalDir first. Failures come back as DBRes codes.
 */
#include "HandheldZava.h"

#include "MapTextExport.h"
#include "MapXmlExport.h"

#include "base/FileHelpers.h"
#include "catalogue/GeneralMapsDataDB.h"
#include "base/BoundedText.h"

#include <utils/DurableReplace.h>
#include <utils/ValueConversion.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zava {

namespace fs = std::filesystem;
using namespace q7kdatabase;
using platform::rapi::kInvalidAttributes;

const char16_t* const kAgentBaseName = u"mapvaultZava";
const char16_t* const kCoordSystemsDBName = u"CoordinateSystemDB.db3";

namespace {

const char16_t* const kDefaultProgramFolder = u"\\Mounted Volume\\Release";
const char16_t* const kDeviceGeoData = u"\\Mounted Volume\\GeoData";
const char16_t* const kMapDBFileName = u"data.db";
const char16_t* const kCatalogueFileName = u"GenMapsData.db3";

// The five registry values read from the handheld, in slot order.
const char16_t* const kVersionNames[5] = {u"GeneralMapsDBVersion", u"MapDBVersion", u"ZavaGeneralMapsDBVersion",
                                          u"ZavaMapDBVersion", u"ZavaSoftwareVersion"};
// The values index what ReadDeviceVersions fills from kVersionNames, so both lists must keep the
// same order.
enum VersionSlot { GenVer, MapVer, AgentGenVer, AgentMapVer, AgentSwVer };
// Room for 15 characters and the terminator; FindAgentBuild refuses a longer version piece.
constexpr size_t kVersionLength = 16;

std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }
bool Empty(const char16_t* s) { return !s || !*s; }

fs::path HostPath(const std::u16string& path) { return fs::path(Util::Utf16ToUtf8(path)); }
std::u16string FromHost(const fs::path& path) { return Util::Utf8ToUtf16(path.string()); }

// Desktop paths take '/', device paths '\'.
std::u16string JoinLocal(const std::u16string& folder, const std::u16string& name) {
    if (folder.empty()) return name;
    if (folder.back() == u'/' || folder.back() == u'\\') return folder + name;
    return folder + u'/' + name;
}
// An empty folder gives a path from the device root, \name, where JoinLocal gives the bare name.
std::u16string JoinDevice(const std::u16string& folder, const std::u16string& name) {
    if (!folder.empty() && folder.back() == u'\\') return folder + name;
    return folder + u'\\' + name;
}

// The file name of a desktop or device path: the text after its last separator.
std::u16string FileNamePart(const std::u16string& path) {
    const size_t cut = path.find_last_of(u"\\/");
    return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

std::u16string Decimal(int value) { return Util::Utf8ToUtf16(std::to_string(value)); }

bool HasQuote(const std::u16string& text) { return text.find(u'"') != std::u16string::npos; }

// Joins the parts up to the first empty one: 5, 7 and * give mapvaultZava.5.7.*.exe, while 5 and
// an empty second part give mapvaultZava.5.exe.
std::u16string BuildName(const std::u16string* parts, int count) {
    std::u16string name = kAgentBaseName;
    for (int i = 0; i < count && !parts[i].empty(); ++i) name += u'.' + parts[i];
    return name + u".exe";
}

}  // namespace

// True for a name that stays one entry of the folder it is joined to. Two dots in a row are
// refused anywhere, so a..b fails too, as do control characters and those that separate paths, act
// as wildcards or end a quoted argument.
bool IsPathComponent(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u"..") return false;
    if (name.find(u"..") != std::u16string::npos) return false;
    for (char16_t c : name)
        if (c < 32 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
            c == u'|')
            return false;
    return true;
}

HandheldZava::HandheldZava() = default;

HandheldZava::~HandheldZava() {
    // A Disconnect that failed leaves connected_ set, so the session gets one more attempt to end
    // here.
    if (connected_ && device_) device_->Uninit();
}

std::u16string HandheldZava::DeviceFilesFolder() {
    // Beside this library, so the update does not depend on the current folder.
    Dl_info info{};
    // dladdr finds the module that holds this very function; the canonical path follows symbolic
    // links to the folder where the library really lies.
    if (dladdr(reinterpret_cast<void*>(&HandheldZava::DeviceFilesFolder), &info) && info.dli_fname) {
        std::error_code ec;
        const fs::path library = fs::weakly_canonical(fs::path(info.dli_fname), ec);
        if (!ec) return FromHost(library.parent_path() / "DeviceFiles");
    }
    return u"DeviceFiles";
}

DBRes HandheldZava::Connect() {
    if (connected_) return dbres::Ok;
    std::shared_ptr<platform::rapi::IRapi> device = platform::rapi::CurrentDevice();
    if (!device) return dbres::Failure;
    const platform::rapi::InitAnswer answer = device->InitEx();
    if (answer.result != platform::rapi::kInitOk) return dbres::Failure;
    // InitEx starts the connection and the event reports how it ended. A timeout counts as
    // failure, and Uninit then withdraws the started session.
    if (!answer.event || !answer.event->Wait(5000) || answer.event->Result() != platform::rapi::kInitOk) {
        device->Uninit();
        return dbres::Failure;
    }
    // Set before the folders and the agent path are looked up, because GetAgentPath refuses to
    // work unconnected.
    connected_ = true;
    device_ = std::move(device);

    ResolveDeviceFolders();
    // Of the two folders, a missing program folder alone ends the connection. Without a maps
    // folder the link stays up and LoadDeviceMapsList answers BadPath.
    if (programFolder_.empty()) {
        // Undo the start, so that the next Connect looks at the handheld again.
        Disconnect();
        // Disconnect keeps the session when Uninit reports failure, so the state is dropped here
        // by hand.
        if (connected_) {
            connected_ = false;
            device_.reset();
        }
        return dbres::Failure;
    }
    if (DBRes r = GetAgentPath(); r != dbres::Ok) return r;
    const bool agentInstalled = Device()->GetFileAttributes(agentPath_) != kInvalidAttributes;

    std::u16string versions[5];
    if (DBRes r = ReadDeviceVersions(versions, 5); r != dbres::Ok) return r;

    std::u16string buildName;
    // A handheld that does not record both of its database versions gets the Old build.
    if (versions[GenVer].empty() || versions[MapVer].empty()) {
        buildName = std::u16string(kAgentBaseName) + u".Old.exe";
    } else {
        // The star asks for the build's software version. With 5 and 7 recorded and
        // mapvaultZava.5.7.160725.exe in the folder, parts[2] comes back as 160725.
        std::u16string parts[3] = {versions[GenVer], versions[MapVer], u"*"};
        const DBRes found = FindAgentBuild(DeviceFilesFolder(), parts, 3);
        // 31 means that no build was found for these database versions: the handheld keeps what it
        // has and the connection still counts.
        if (found == 31) return dbres::Ok;
        if (found != dbres::Ok) return found;
        if (parts[0].empty() || parts[1].empty() || parts[2].empty()) return dbres::Ok;
        // The agent stays when the database versions it recorded equal the handheld's and
        // CompareVersions, given the build's and the recorded software version, does not answer 8.
        const bool keep = agentInstalled && !versions[AgentGenVer].empty() && !versions[AgentSwVer].empty() &&
                          versions[AgentGenVer] == versions[GenVer] && versions[AgentMapVer] == versions[MapVer] &&
                          CompareVersions(parts[2].c_str(), versions[AgentSwVer].c_str(), kVersionLength) != 8;
        if (keep) return dbres::Ok;
        buildName = BuildName(parts, 3);
    }
    if (buildName.size() >= kMaxPath) return dbres::TooSmall;
    const std::u16string build = JoinLocal(DeviceFilesFolder(), buildName);
    // An agent identical to the build stays: rewriting it at every connection
    // fails while it runs and wears the handheld's storage.
    if (agentInstalled && SameAsDeviceFile(agentPath_, build)) return dbres::Ok;
    if (DBRes r = CopyToDevice(agentPath_, build); r != dbres::Ok) return r;
    // Started without arguments after a new copy; whether it starts does not change the result of
    // Connect.
    StartAgent(u"");
    return dbres::Ok;
}

DBRes HandheldZava::Disconnect() {
    registry_.CloseKey();
    agentPath_.clear();
    agentNameStart_ = -1;
    const int32_t result = device_ ? device_->Uninit() : 0;
    // connected_ and device_ stay as they are, so Disconnect can be tried again; AgentPath builds
    // the cleared path anew when needed.
    if (result == platform::rapi::kInitFailed) return dbres::Failure;
    connected_ = false;
    device_.reset();
    return dbres::Ok;
}

// Looks for the path as given and then from the root, changing path only when the rooted form
// exists: Data becomes \Data. 31 means neither was found.
DBRes HandheldZava::CheckDeviceFolder(std::u16string& path) {
    if (!Device() || path.empty()) return 31;
    if (Device()->GetFileAttributes(path) != kInvalidAttributes) return dbres::Ok;
    if (path.front() != u'\\') {
        const std::u16string rooted = u'\\' + path;
        if (Device()->GetFileAttributes(rooted) != kInvalidAttributes) {
            path = rooted;
            return dbres::Ok;
        }
    }
    return 31;
}

DBRes HandheldZava::ResolveDeviceFolders() {
    registry_.CloseKey();
    bool keyOpen = registry_.SetSystem(SystemDevice) == dbres::Ok && registry_.OpenQ7KLocalMachineKey() == dbres::Ok;
    // Leaves out untouched when the key is not open or the value cannot be read; the code below
    // then puts in a default.
    auto read = [&](const char16_t* name, std::u16string& out) {
        if (!keyOpen) return false;
        char16_t buffer[kMaxPath] = {};
        uint32_t length = kMaxPath;
        if (registry_.GetValue(name, buffer, length) != dbres::Ok) return false;
        out = buffer;
        return true;
    };
    std::u16string base;
    if (!read(WCH_REG_DATA_PATH, base) || base.empty()) base = WCH_DEFAULT_DATA_PATH_CE;
    // The data folder is checked, not its Maps subfolder: \Data gives \Data\Maps once \Data
    // exists. An empty mapsFolder_ later means that no data folder was found.
    mapsFolder_ = base;
    if (CheckDeviceFolder(mapsFolder_) == dbres::Ok)
        mapsFolder_ = JoinDevice(mapsFolder_, u"Maps");
    else
        mapsFolder_.clear();
    if (!read(WCH_REG_Q7K_PATH, programFolder_) || programFolder_.empty()) programFolder_ = kDefaultProgramFolder;
    if (CheckDeviceFolder(programFolder_) != dbres::Ok) programFolder_.clear();
    return !mapsFolder_.empty() && !programFolder_.empty() ? dbres::Ok : 31;
}

DBRes HandheldZava::ReadDeviceVersions(std::u16string* slots, int count) {
    DBRes r = registry_.SetSystem(SystemDevice);
    if (r != dbres::Ok) {
        registry_.CloseKey();
        if ((r = registry_.SetSystem(SystemDevice)) != dbres::Ok) return r;
    }
    if ((r = registry_.OpenQ7KLocalMachineKey()) != dbres::Ok) return r;
    // Missing values become empty slots, which is what Connect tests for. The limit of 5 is the
    // size of kVersionNames.
    for (int i = 0; i < count && i < 5; ++i) {
        char16_t buffer[kVersionLength] = {};
        uint32_t length = kVersionLength;
        slots[i] = registry_.GetValue(kVersionNames[i], buffer, length) == dbres::Ok ? buffer : u"";
    }
    return dbres::Ok;
}

DBRes HandheldZava::FindAgentBuild(const std::u16string& folder, std::u16string* parts, int count) {
    if (folder.empty() || count < 0 || !parts) return dbres::InvalidArgument;
    const std::u16string pattern = BuildName(parts, count);
    if (pattern.size() >= kMaxPath) return dbres::TooSmall;
    // '*' stands for one version piece; the first match in name order counts.
    const std::u16string prefix = pattern.substr(0, pattern.find(u'*'));
    const bool wildcard = pattern.find(u'*') != std::u16string::npos;
    std::vector<std::u16string> names;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives an empty loop instead of an exception, and so
    // ends in 31 below.
    for (const auto& entry : fs::directory_iterator(HostPath(folder), ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::u16string name = FromHost(entry.path().filename());
        // The length test makes the star stand for at least one character. mapvaultZava.5.7.exe
        // matches the 17-character prefix and the ending, which share a dot, but its 20 characters
        // are not more than 17 + 4.
        if (wildcard ? (name.starts_with(prefix) && name.ends_with(u".exe") && name.size() > prefix.size() + 4) : name == pattern)
            names.push_back(name);
    }
    if (names.empty()) return 31;
    // Directory order is not defined, so sorting makes the choice repeatable. It goes by text,
    // which puts 10 before 9.
    std::sort(names.begin(), names.end());
    std::vector<std::u16string> pieces;
    size_t start = 0;
    const std::u16string& found = names.front();
    for (;;) {
        const size_t dot = found.find(u'.', start);
        // For the last piece dot is npos, and substr cuts the oversized length at the end of the
        // name.
        pieces.push_back(found.substr(start, dot - start));
        if (dot == std::u16string::npos) break;
        start = dot + 1;
    }
    // Room for the base name, three versions and the ending: mapvaultZava, 5, 7, 160725, exe.
    if (pieces.size() > 5) return dbres::TooSmall;
    for (const auto& piece : pieces)
        if (piece.size() > 31) return dbres::TooSmall;
    // Piece 0 is the base name, so parts[i] takes piece i + 1. Parts past the version pieces keep
    // what the caller put in.
    for (int i = 0; i < count && size_t(i + 1) < pieces.size(); ++i) {
        const std::u16string& piece = pieces[i + 1];
        if (piece.empty() || piece == u"exe") break;
        if (piece.size() >= kVersionLength) return dbres::TooSmall;
        parts[i] = piece;
    }
    return dbres::Ok;
}

DBRes HandheldZava::GetAgentPath() {
    if (!connected_) return dbres::NotOpen;
    if (programFolder_.empty()) return 21;
    agentPath_ = JoinDevice(programFolder_, std::u16string(kAgentBaseName) + u".exe");
    // Index of the base name within the path: \Mounted Volume\Release\mapvaultZava.exe has 40
    // characters, and taking off 12 for the name and 4 for .exe gives 24.
    agentNameStart_ = int(agentPath_.size() - std::char_traits<char16_t>::length(kAgentBaseName) - 4);
    return dbres::Ok;
}

// Builds the path on demand and gives null when not connected or without a program folder. The
// pointer leads to the member itself, so Disconnect empties the text behind it.
const std::u16string* HandheldZava::AgentPath() {
    if ((agentPath_.empty() || agentNameStart_ < 0) && GetAgentPath() != dbres::Ok) return nullptr;
    return &agentPath_;
}

DBRes HandheldZava::LoadDeviceMapsList() {
    // Emptied first, so a failed load leaves no names of an earlier list.
    mapNames_.clear();
    if (mapsFolder_.empty()) return dbres::BadPath;
    if (!Device()) return dbres::NotOpen;
    const auto entries = Device()->FindFiles(JoinDevice(mapsFolder_, u"*"));
    if (!entries || entries->empty()) return 31;
    for (const auto& entry : *entries) {
        if (!entry.IsFolder() || entry.name.empty() || entry.name.front() == u'$') continue;
        // A folder counts as a map when it holds data.db. Folders without one are passed over, so
        // the result can be Ok with an empty list.
        const std::u16string db = JoinDevice(JoinDevice(mapsFolder_, entry.name), kMapDBFileName);
        if (db.size() >= kMaxPath) continue;
        if (Device()->GetFileAttributes(db) == kInvalidAttributes) continue;
        mapNames_.push_back(entry.name);
    }
    return dbres::Ok;
}

DBRes HandheldZava::SetLocalDir(const char16_t* path) {
    std::u16string folder = Text(path);
    if (folder.empty()) {
        std::error_code ec;
        const fs::path temp = fs::temp_directory_path(ec);
        if (ec) {
            workFolder_.clear();
            return dbres::Failure;
        }
        folder = FromHost(temp);
        if (folder.back() != u'/') folder += u'/';
    }
    workFolder_ = folder;
    // On failure the folder is cleared again, so later imports answer BadPath instead of writing
    // to a folder that is not there.
    if (DBRes r = CreateDirectoryW(SystemPC, workFolder_.c_str()); r != dbres::Ok) {
        workFolder_.clear();
        return r;
    }
    return dbres::Ok;
}

// Whatever cannot be read counts as different, so Connect falls back to copying the build.
bool HandheldZava::SameAsDeviceFile(const std::u16string& deviceFile, const std::u16string& localFile) {
    std::ifstream local(HostPath(localFile), std::ios::binary);
    if (!local) return false;
    const std::string wanted((std::istreambuf_iterator<char>(local)), std::istreambuf_iterator<char>());
    auto file = Device()->CreateFile(deviceFile, platform::rapi::Access::Read, platform::rapi::Disposition::OpenExisting);
    if (!file) return false;
    std::string have;
    char block[65536];
    for (;;) {
        uint32_t read = 0;
        if (!file->Read(block, sizeof block, read)) return false;
        if (read == 0) break;
        have.append(block, read);
        if (have.size() > wanted.size()) return false;
    }
    return have == wanted;
}

DBRes HandheldZava::CopyToDevice(const std::u16string& deviceFile, const std::u16string& localFile) {
    if (DBRes r = DBCopyFile(SystemDevice, deviceFile.c_str(), SystemPC, localFile.c_str()); r != dbres::Ok) return r;
    // The emulator runs only files the host may execute; a handheld runs any
    // program file it holds.
    if (deviceFile.ends_with(u".exe"))
        if (auto* folder = dynamic_cast<platform::rapi::FolderDevice*>(Device()))
            if (auto host = folder->MapPath(deviceFile)) ::chmod(host->c_str(), 0755);
    return dbres::Ok;
}

DBRes HandheldZava::StartAgent(const std::u16string& commandLine) {
    const std::u16string* agent = AgentPath();
    if (!agent || !Device()) return dbres::Failure;
    return Device()->CreateProcess(*agent, commandLine) ? dbres::Ok : dbres::Failure;
}

// Command lines ---------------------------------------------------------------

DBRes HandheldZava::HandOff(const std::u16string& deviceFile, const std::u16string& localFile, const std::u16string& line,
                            bool agentFirst) {
    // Checked before the copy, so a line that is too long leaves no file on the handheld.
    if (line.size() > kMaxCommandLine) return dbres::TooSmall;
    if (agentFirst && !AgentPath()) return dbres::Failure;
    if (!Device()) return dbres::Failure;
    // The file has to be in place before the agent starts, because the line names it by its device
    // path.
    if (DBRes r = DBCopyFile(SystemDevice, deviceFile.c_str(), SystemPC, localFile.c_str()); r != dbres::Ok) return r;
    return StartAgent(line);
}

DBRes HandheldZava::HandOffPoints(const char16_t* map, int layerIndex, const char16_t* file, int count) {
    if (Empty(map) || Empty(file)) return dbres::InvalidArgument;
    const std::u16string name = FileNamePart(Text(file).substr(0, kMaxPath));
    // A double quote would end the argument early and re-split the agent's line.
    if (HasQuote(map) || !IsPathComponent(name)) return dbres::InvalidArgument;
    const std::u16string deviceFile = JoinDevice(mapsFolder_, name);
    if (deviceFile.size() >= kMaxPath) return dbres::TooSmall;
    // Map M, index 7, /tmp/p.txt and count 120 with the maps folder \Data\Maps give 1 "M" 7
    // "\Data\Maps\p.txt" 120. The quotes keep names with blanks in one argument.
    const std::u16string line =
        u"1 \"" + Text(map) + u"\" " + Decimal(layerIndex) + u" \"" + deviceFile + u"\" " + Decimal(count);
    return HandOff(deviceFile, Text(file), line, false);
}

DBRes HandheldZava::HandOffMapData(const char16_t* map, int layerNumber, const char16_t* file) {
    if (Empty(file)) return dbres::InvalidArgument;
    const std::u16string name = FileNamePart(Text(file).substr(0, kMaxPath));
    // The map may be null or empty here, as ExportClassifierXML passes it, so Text comes before
    // HasQuote: a string cannot be built from null.
    if (HasQuote(Text(map)) || !IsPathComponent(name)) return dbres::InvalidArgument;
    const std::u16string deviceFile = JoinDevice(mapsFolder_, name);
    const std::u16string line = u"2 \"" + Text(map) + u"\" " + Decimal(layerNumber) + u" \"" + deviceFile + u"\" ";
    return HandOff(deviceFile, Text(file), line, false);
}

DBRes HandheldZava::HandOffLocalization(const char16_t* map, int layer1, int layer2, const char16_t* file) {
    if (Empty(map) || Empty(file)) return dbres::InvalidArgument;
    if (!AgentPath()) return dbres::Failure;
    const std::u16string name = FileNamePart(Text(file).substr(0, kMaxPath));
    if (HasQuote(map) || !IsPathComponent(name)) return dbres::InvalidArgument;
    const std::u16string deviceFile = JoinDevice(mapsFolder_, name);
    if (deviceFile.size() >= kMaxPath) return dbres::InvalidArgument;
    const std::u16string line =
        u"3  \"" + Text(map) + u"\" " + Decimal(layer1) + u" " + Decimal(layer2) + u" \"" + deviceFile + u"\"";
    return HandOff(deviceFile, Text(file), line, true);
}

// Transfers ---------------------------------------------------------------------

DBRes HandheldZava::RunMapExport() {
    const std::u16string folder = workMap_.GetDBDir();
    DBRes r;
    {
        // The callback fetches a file from the handheld and gives Failure without a device, as in
        // an offline import. The surrounding block ends the exporter's life before workMap_ is
        // closed.
        MapTextExport text(workMap_, folder, [this](const std::u16string& local, const std::u16string& device) {
            return Device() ? DBCopyFile(SystemPC, local.c_str(), SystemDevice, device.c_str()) : dbres::Failure;
        });
        r = text.WriteMapInfo();
        // Map info and map data decide the result; the parts written after them do not change it.
        if (r == dbres::Ok) r = text.WriteMapData();
        if (r != dbres::Ok) {
            text.CloseTextData();
            AbortMapExport();
            return r;
        }
        text.WriteParcels();
        text.WriteTrajectories();
        WriteMapDataXml(workMap_, folder);
        text.WriteResources();
        WriteCoordSystems(workMap_, folder);
    }
    workMap_.CloseDB();
    return dbres::Ok;
}

void HandheldZava::AbortMapExport() {
    // Releases the database file and forgets the folder, so a failed import does not remain the
    // current map.
    workMap_.CloseDB();
    currentMapFolder_.clear();
}

namespace {

// Copies a map database into a staging folder of its own and opens it there
// once: a file that is no map database is refused before anything beside it
// changes. The staging folder is gone again when this fails.
DBRes StageMapDatabase(const std::u16string& staging, SystemType system, const std::u16string& source) {
    std::error_code ec;
    fs::remove_all(HostPath(staging), ec);
    DBRes r = CreateDirectoryW(SystemPC, staging.c_str());
    if (r == dbres::Ok) r = DBCopyFile(SystemPC, JoinLocal(staging, kMapDBFileName).c_str(), system, source.c_str());
    if (r == dbres::Ok) {
        // The probe opens the copy, not the source file, and is closed before the copy is moved or
        // removed.
        FieldMapDB probe;
        probe.SetDBDir(staging);
        r = probe.OpenDB();
        probe.CloseDB();
    }
    if (r != dbres::Ok) fs::remove_all(HostPath(staging), ec);
    return r;
}

// Moves the staged database into folder as its data.db and drops the staging folder.
DBRes TakeStagedDatabase(const std::u16string& staging, const std::u16string& folder) {
    std::error_code ec;
    const auto staged = HostPath(JoinLocal(staging, kMapDBFileName));
    // Whole and synced in place, so that a power cut leaves the old database or the whole new one.
    durable::MoveIntoPlace(staged, HostPath(JoinLocal(folder, kMapDBFileName)), ec);
    // A separate code, since remove_all would overwrite the result of the move in ec.
    std::error_code ignored;
    fs::remove_all(HostPath(staging), ignored);
    return ec ? dbres::Failure : dbres::Ok;
}

}  // namespace

DBRes HandheldZava::ImportIntoWorkFolder(const std::u16string& name, SystemType system, const std::u16string& sourceDb,
                                         bool replace) {
    const std::u16string localMap = JoinLocal(workFolder_, name);
    currentMapFolder_ = localMap;
    // Closed before the folder it may lie in is deleted or refilled.
    workMap_.CloseDB();
    // The database comes in beside the folder first and must open as a map:
    // an import that cannot get one leaves the earlier local copy as it was.
    const std::u16string incoming = JoinLocal(workFolder_, u"." + name + u".incoming");
    DBRes r = StageMapDatabase(incoming, system, sourceDb);
    if (r == dbres::Ok) {
        // Reached with a database that has opened, so the earlier copy goes only when there is one
        // to take its place. Without replace, other files in the folder stay.
        if (replace) DeleteDirectory(localMap.c_str());
        r = CreateDirectoryW(SystemPC, localMap.c_str());
    }
    if (r == dbres::Ok) {
        workMap_.SetDBDir(localMap);
        r = workMap_.CreateDBDirStructure();
    }
    if (r == dbres::Ok) r = TakeStagedDatabase(incoming, localMap);
    if (r == dbres::Ok) r = workMap_.OpenDB();
    if (r != dbres::Ok) {
        std::error_code ec;
        fs::remove_all(HostPath(incoming), ec);
        AbortMapExport();
        return r;
    }
    return RunMapExport();
}

DBRes HandheldZava::ImportDeviceMap(const char16_t* name) {
    if (!connected_) return dbres::NotOpen;
    if (!IsPathComponent(Text(name))) return dbres::InvalidArgument;
    if (workFolder_.empty()) return dbres::BadPath;
    return ImportIntoWorkFolder(name, SystemDevice, JoinDevice(JoinDevice(mapsFolder_, name), kMapDBFileName), true);
}

// Needs no handheld. SetDefaultMapsDir runs first because GetMapsDir supplies the source path.
DBRes HandheldZava::ImportLocalMap(const char16_t* name, Maps& maps) {
    if (DBRes r = maps.SetDefaultMapsDir(); r != dbres::Ok) return r;
    if (!IsPathComponent(Text(name))) return dbres::InvalidArgument;
    if (workFolder_.empty()) return dbres::BadPath;
    return ImportIntoWorkFolder(name, SystemPC, JoinLocal(JoinLocal(maps.GetMapsDir(), name), kMapDBFileName), false);
}

DBRes HandheldZava::ImportMapFile(const char16_t* file, SystemType system, char16_t* folder, int /*folderLength*/,
                                  char16_t* nameBuffer, int nameLength) {
    workMap_.CloseDB();
    if (Empty(file) || !folder) return dbres::BadPath;
    // The folder is an input here: it must already name the target, and an empty one gives
    // TooSmall.
    if (!*folder) return dbres::TooSmall;
    const std::u16string target = folder;
    if (DBRes r = CreateDirectoryW(SystemPC, target.c_str()); r != dbres::Ok) return r;
    // A file that does not open as a map leaves a map already in the folder as it was.
    const std::u16string staging = JoinLocal(target, u".incoming");
    DBRes staged = StageMapDatabase(staging, system, file);
    if (staged == dbres::Ok) staged = TakeStagedDatabase(staging, target);
    if (staged != dbres::Ok) {
        AbortMapExport();
        return staged;
    }
    workMap_.SetDBDir(target);
    if (DBRes r = workMap_.OpenDB(); r != dbres::Ok) {
        AbortMapExport();
        return r;
    }
    // One character and the terminator need a length of 2. A name that cannot be had leaves the
    // buffer empty and does not fail the import.
    if (nameBuffer && nameLength > 1) {
        FullMapInfo info;
        if (workMap_.GetMap(info, workMap_.GetMapID()) != dbres::Ok ||
            DBStrCpy(nameBuffer, size_t(nameLength), info.Name.c_str()) != dbres::Ok)
            nameBuffer[0] = 0;
    }
    return RunMapExport();
}

DBRes HandheldZava::ExportLocalMap(const char16_t* path) {
    if (Empty(path)) return dbres::InvalidArgument;
    if (!connected_) return dbres::NotOpen;
    const fs::path host = HostPath(path);
    std::error_code ec;
    if (!fs::exists(host, ec)) return 31;
    if (fs::is_directory(host, ec)) {
        if (!fs::exists(host / "data.db", ec)) return 31;
        // The engine copies no folders (24); were it to, the agent takes note as for a file.
        if (DBRes r = CopyDirectory(SystemDevice, mapsFolder_.c_str(), SystemPC, path); r != dbres::Ok) return r;
        return StartAgentForNewMap();
    }
    if (FromHost(host.filename()) != kMapDBFileName) return dbres::BadPath;
    FieldMapDB source;
    source.SetDBDir(FromHost(host.parent_path()));
    if (DBRes r = source.OpenDB(); r != dbres::Ok) return r;
    // The folder on the handheld takes the name stored in the database, not the name of the local
    // folder it lies in.
    const std::u16string name = source.GetName();
    source.CloseDB();
    if (name.empty()) return dbres::Failure;
    // The name comes from the file: it must stay one folder of the maps folder.
    if (!IsPathComponent(name)) return dbres::InvalidArgument;
    const std::u16string deviceMap = JoinDevice(mapsFolder_, name);
    if (mapsFolder_.empty() || !Device() || !Device()->CreateDirectory(deviceMap)) return dbres::Failure;
    if (DBRes r = DBCopyFile(SystemDevice, JoinDevice(deviceMap, kMapDBFileName).c_str(), SystemPC, path); r != dbres::Ok)
        return r;
    return StartAgentForNewMap();
}

DBRes HandheldZava::StartAgentForNewMap() {
    // Code 0: the agent runs its start-up only, which takes note of the new map.
    if (DBRes r = GetAgentPath(); r != dbres::Ok) return r;
    return StartAgent(u"0");
}

DBRes HandheldZava::ImportCoordSystemsDB(const char16_t* deviceFile, const char16_t* localFolder) {
    if (!connected_) return dbres::NotOpen;
    const std::u16string folder = Empty(localFolder) ? workFolder_ : Text(localFolder);
    if (folder.empty()) return dbres::InvalidArgument;
    const std::u16string target = JoinLocal(folder, kCoordSystemsDBName);
    const std::u16string source = Empty(deviceFile) ? JoinDevice(kDeviceGeoData, kCoordSystemsDBName) : Text(deviceFile);
    return DBCopyFile(SystemPC, target.c_str(), SystemDevice, source.c_str());
}

DBRes HandheldZava::ExportCoordSystemsDB(const char16_t* localFile) {
    if (!connected_) return dbres::NotOpen;
    if (Empty(localFile)) return dbres::InvalidArgument;
    // The copy goes to the same fixed GeoData path that ImportCoordSystemsDB reads by default,
    // whatever the local file is called.
    return DBCopyFile(SystemDevice, JoinDevice(kDeviceGeoData, kCoordSystemsDBName).c_str(), SystemPC, localFile);
}

DBRes HandheldZava::GetGeoid(const char16_t* name, const char16_t* localFolder) {
    if (Empty(name) || Empty(localFolder)) return dbres::InvalidArgument;
    if (!IsPathComponent(name)) return dbres::InvalidArgument;
    if (programFolder_.size() >= kMaxPath) return dbres::InvalidArgument;
    const size_t cut = programFolder_.find_last_of(u'\\');
    const std::u16string parent = cut == std::u16string::npos ? std::u16string() : programFolder_.substr(0, cut);
    const std::u16string source = parent + u"\\GeoData\\" + name;
    const std::u16string target = JoinLocal(localFolder, name);
    if (source.size() >= kMaxPath || target.size() >= kMaxPath) return dbres::TooSmall;
    return DBCopyFile(SystemPC, target.c_str(), SystemDevice, source.c_str());
}

DBRes HandheldZava::ImportCoordSystems() {
    if (!connected_) return dbres::NotOpen;
    if (workFolder_.empty()) return dbres::BadPath;
    if (DBRes r = DBCopyFile(SystemPC, JoinLocal(workFolder_, kCatalogueFileName).c_str(), SystemDevice,
                             JoinDevice(mapsFolder_, kCatalogueFileName).c_str());
        r != dbres::Ok)
        return r;
    currentMapFolder_ = workFolder_;
    GeneralMapsDataDB catalogue;
    // The catalogue is opened from the local copy, and its coordinate systems are written out to
    // the same work folder.
    catalogue.SetDBDir(workFolder_);
    if (DBRes r = catalogue.OpenDB(); r != dbres::Ok) return r;
    return WriteCoordSystems(catalogue, workFolder_);
}

}  // namespace zava
