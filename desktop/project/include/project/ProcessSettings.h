// Which processing engine treats a piece of work and with which
// parameters: engine 1 (RTK, table RTK_Settings with its 256-value array in
// RTK_r) and engine 2 (static, table StaticSettings), bound by a row of
// ProcessSettings that also marks the project's two default rows.
#pragma once

#include "core/ProgramDatabase.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qvx {

class TQVX_EngineSettings {
public:
    explicit TQVX_EngineSettings(TXNV_Database* database) : Database(database) {}
    virtual ~TQVX_EngineSettings() = default;
    virtual void Load(int32_t settingsID) {}
    virtual void Save() {}
    virtual void Assign(const TQVX_EngineSettings& source) {
        Database = source.Database;
        SettingsID = source.SettingsID;
    }
    // Takes the id of an equal stored row; false when there is none.
    virtual bool FindEqual() = 0;

    TXNV_Database* Database;
    int32_t SettingsID = 0;
};

// The RTK parameter record: one member a column of RTK_Settings.
struct RTKParams {
    int32_t ma = 2;
    double sigPhi = 0.05, sigCode = 5.0, ThrPhi = 3.0, ThrCode = 6.0;
    bool AttPrefixed = false, AttMode = false;
    int32_t nft = 4;
    bool Estdt = false, bRescale = true, bAver = true, bCheck = false;
    double Qp = 1.0;
    int32_t nPoint = 2, numCycS = 5, nRestart = 9999999;
    double dMemoryFactor = 0.9997;
    bool bGPS = true, bGLN = true;
    double Elev = 12.0, AzimMin = 0, AzimMax = 0, MinPot = 31.0;
    uint8_t environment = 1;
    bool Iono = true, Test = false, Catcher = false, MP = false;
    uint8_t Dynamics = 2;
    double scion = 2.0, Tion = 0;
    double dLatgr = 19191, dLatmin = 19191, dLatsec = 19191, dLongr = 19191, dLonmin = 19191, dLonsec = 19191, dEllht = 19191;
    bool bPrecb = false;
    std::string cLatdir = "N", cLondir = "E";
    int32_t numChanW = 2, nBase = 0;
    uint8_t bMode = 3;
    bool bBack = false, bMMTT = false;
    double Lag = 9.0;
    bool bWL = false, bCAONLY = false, bUsePrecEph = false;
    std::string EphDir;
    double MinPot2 = 31.0;
    bool bKnown = false, bKnownStat = true;
    double dLatgrK = 19191, dLatminK = 19191, dLatsecK = 19191, dLongrK = 19191, dLonminK = 19191, dLonsecK = 19191,
           dEllhtK = 19191;
    std::string cLatdirK = "N", cLondirK = "E";
};

class TQVX_RTKSettings : public TQVX_EngineSettings {
public:
    using TQVX_EngineSettings::TQVX_EngineSettings;
    void Load(int32_t settingsID) override;
    void Save() override;
    void Assign(const TQVX_EngineSettings& source) override;
    bool FindEqual() override { return false; }

    RTKParams Params;
    std::array<double, 256> R{};
};

class TQVX_StaticSettings : public TQVX_EngineSettings {
public:
    using TQVX_EngineSettings::TQVX_EngineSettings;
    void Load(int32_t settingsID) override;
    void Save() override;
    void Assign(const TQVX_EngineSettings& source) override;
    bool FindEqual() override;

    int32_t MinElevation = 0;
    uint8_t EngineMode = 0, TropoModel = 0;
    bool UsePreciseNav = false, IonoCorr = false;
    int32_t MaxDist = 0;
    double Pressure = 0, Temperature = 0, Humidity = 0;
    bool Quendal = false;
};

// The name of a static frequency mode 1..10 and of an RTK mode 0..3.
std::string StaticModeName(int mode);
std::string RTKModeName(int mode);

class TQVX_ProcessSettings {
public:
    explicit TQVX_ProcessSettings(TXNV_Database* database) : Database(database) {}

    void Assign(const TQVX_ProcessSettings& source);
    void LoadDefault(uint8_t engine, bool isStatic);
    void SaveAsDefault(bool isStatic);
    void Load(int32_t id);
    void Save();
    bool FindStored();
    void CreateEngineSettings();
    void StoreEngineSettings();
    void SetSettingsID(int32_t value);
    void SetDatabase(TXNV_Database* database);

    TXNV_Database* Database;
    int32_t SettingsID = 0;
    int32_t ID = 0;
    uint8_t Engine = 0;
    bool Default = false;
    std::unique_ptr<TQVX_EngineSettings> EngineSettings;
};

}  // namespace qvx
