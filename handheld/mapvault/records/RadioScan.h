// The radio-interference check of a receiver at a shape: the test, its
// measurements (one antenna and cable set-up each) and their channel values
// per satellite system and band.
#pragma once

#include "records/MapObjectBase.h"

#include <vector>

namespace q7kdatabase {

struct MAPVAULT_API SpectrumMeasChannel {
    boost::uuids::uuid MeasID{};
    int SatSys = 0, FrqBand = 0;
    double AGC_Nom = 0, AGC_Meas = 0, AGC_RMS = 0;
    double C_SNR = 0, C_RMS = 0;
    int C_SATS = 0;
    double P_SNR = 0, P_RMS = 0;
    int P_SATS = 0;
    int DataFlags = 0;

    void Reset() { *this = SpectrumMeasChannel(); }
};

class MAPVAULT_API SpectrumMeas : public MapObjectBase {
public:
    SpectrumMeas() { BaseSetObjectType(static_cast<dbschema::EMapObjectType>(17)); }
    // TestID and the object type stay.
    void Reset() override {
        const auto type = ObjectType;
        const auto test = TestID;
        *this = SpectrumMeas();
        ObjectType = type;
        TestID = test;
    }

    std::vector<SpectrumMeasChannel>* GetChannels() { return &Channels; }
    const std::vector<SpectrumMeasChannel>* GetChannels() const { return &Channels; }
    const SpectrumMeasChannel* GetChannel(size_t i) const { return i < Channels.size() ? &Channels[i] : nullptr; }
    size_t GetChannelsCount() const { return Channels.size(); }
    void AddChannel(const SpectrumMeasChannel& c) { Channels.push_back(c); }
    const char16_t* GetAntennaID() const { return AntennaID.c_str(); }
    void SetAntennaID(const char16_t* v) { AntennaID = v ? v : u""; }
    const char16_t* GetCableType() const { return CableType.c_str(); }
    void SetCableType(const char16_t* v) { CableType = v ? v : u""; }
    double GetCableLength() const { return CableLength; }
    void SetCableLength(double v) { CableLength = v; }
    const boost::uuids::uuid* GetTestID() const { return &TestID; }
    void SetTestID(const boost::uuids::uuid& id) { TestID = id; }
    void SetTestID(const boost::uuids::uuid* id) { TestID = id ? *id : boost::uuids::uuid(); }
    dbschema::EAntennaConnection GetAntennaConnection() const { return AntennaConnection; }
    void SetAntennaConnection(dbschema::EAntennaConnection c) { AntennaConnection = c; }
    void SetAntennaConnection(int c) {
        AntennaConnection = static_cast<dbschema::EAntennaConnection>(static_cast<unsigned>(c) <= 2 ? c : 0);
    }
    int GetElevMask() const { return ElevMask; }
    void SetElevMask(int v) { ElevMask = v; }
    int GetSampleCount() const { return SampleCount; }
    void SetSampleCount(int v) { SampleCount = v; }
    double GetAGC() const { return AGC; }
    void SetAGC(double v) { AGC = v; }
    bool GetInbandInterf() const { return InbandInterf; }
    void SetInbandInterf(bool v) { InbandInterf = v; }
    bool GetUHF() const { return UHF; }
    void SetUHF(bool v) { UHF = v; }
    bool GetComBoard() const { return ComBoard; }
    void SetComBoard(bool v) { ComBoard = v; }
    bool GetBluetooth() const { return Bluetooth; }
    void SetBluetooth(bool v) { Bluetooth = v; }
    bool GetWiFi() const { return WiFi; }
    void SetWiFi(bool v) { WiFi = v; }
    bool GetGSM() const { return GSM; }
    void SetGSM(bool v) { GSM = v; }

private:
    std::vector<SpectrumMeasChannel> Channels;
    std::u16string AntennaID, CableType;
    double CableLength = 0.0;
    boost::uuids::uuid TestID{};
    dbschema::EAntennaConnection AntennaConnection{};
    int ElevMask = 0, SampleCount = 0;
    double AGC = 0.0;
    bool InbandInterf = false, UHF = false, ComBoard = false, Bluetooth = false, WiFi = false, GSM = false;
};

class MAPVAULT_API SpectrumTest : public MapObjectBase {
public:
    SpectrumTest() { BaseSetObjectType(static_cast<dbschema::EMapObjectType>(16)); }
    void Reset() override {
        const auto type = ObjectType;
        *this = SpectrumTest();
        ObjectType = type;
    }

    std::vector<SpectrumMeas>* GetMeas() { return &Meas; }
    const std::vector<SpectrumMeas>* GetMeas() const { return &Meas; }
    const boost::uuids::uuid& GetObjID() const { return ObjID; }
    void SetObjID(const boost::uuids::uuid& id) { ObjID = id; }
    const char16_t* GetRcvName() const { return RcvName.c_str(); }
    void SetRcvName(const char16_t* v) { RcvName = v ? v : u""; }
    const char16_t* GetRcvID() const { return RcvID.c_str(); }
    void SetRcvID(const char16_t* v) { RcvID = v ? v : u""; }

private:
    std::vector<SpectrumMeas> Meas;
    boost::uuids::uuid ObjID{};
    std::u16string RcvName, RcvID;
};

}  // namespace q7kdatabase
