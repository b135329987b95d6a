// The whole cycles the import takes off a satellite's carrier phase to keep
// it near its code (the epoch's phase normalisation), kept per file,
// satellite and band from the epoch they were first taken off, so that an
// export writes the phase the receiver measured. A project without the
// PhaseOffsets table (not yet upgraded) records nothing and adds nothing.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/Epoch.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace qvx {

// Written by a reader beside the epochs of one file.
class TQVX_PhaseOffsetRecorder {
public:
    void Open(TXNV_Database* database, int32_t fileId);
    // After the epoch's slots were saved: a row for each satellite and band
    // whose offset differs from the last one kept.
    void Record(TQVX_CustomEpoch& epoch);
    // The rows of the last Record were committed with their epoch, or were
    // rolled back with it (the next epoch then records the change).
    void Committed();
    void Discarded() { pending_.clear(); }
    void Close();

private:
    std::unique_ptr<TXNV_Recordset> rows_;
    int32_t fileId_ = 0;
    std::array<std::array<double, 6>, 256> kept_{};
    std::vector<std::tuple<int, int, double>> pending_;  // sat, band, cycles
};

// Beside the bands' offsets, under a Band that is no band, the channel each
// GLONASS satellite's phases of a file are held in metres with, from a time
// on (TQVX_CustomEpoch::PhaseChannels): a writer turns them back into cycles
// by it, so that a cycle read comes back as the same cycle whatever
// navigation the project gets later. A file without such rows (stored before
// they were kept, or of a reader that keeps none) is turned back by the
// navigation's channels.
constexpr int kPhaseChannelBand = 7;

// Under another Band that is no band, 1 for a satellite whose phase channel
// was given (by an ephemeris or a RINEX 3 header's GLONASS SLOT / FRQ #), not
// taken as 0 for a stand-in: a writer sends only a given one as the
// satellite's channel. A file without such rows (stored before they were
// kept) has none given.
constexpr int kPhaseChannelGivenBand = 8;

// The import's channels of a file, from its start, and which of them were
// given (nothing without the table).
void SavePhaseChannels(TXNV_Database& database, int32_t fileId, const std::map<gnss::models::SatNumber, int>& channels,
                       const std::set<gnss::models::SatNumber>& given = {});

// Read by the writers: the cycles to add back to a stored phase.
class TQVX_PhaseOffsets {
public:
    // Loads the rows of one file (once per file; nothing without the table).
    void Load(TXNV_Database& database, int32_t fileId);
    double Cycles(int32_t fileId, int sat, int band, gnss::models::GpsTime time) const;
    // The phase channels of the file at a time, satellite → channel.
    std::map<gnss::models::SatNumber, int> Channels(int32_t fileId, gnss::models::GpsTime time) const;
    // The value of a row kept under a satellite and band at a time (a
    // channel), -128 where the file keeps none.
    int Channel(int32_t fileId, int sat, int band, gnss::models::GpsTime time) const;
    bool HasChannels(int32_t fileId) const { return withChannels_.count(fileId) != 0; }
    bool Empty() const { return rows_.empty(); }

private:
    friend void MovePhaseOffsets(TXNV_Database&, int32_t, int32_t, gnss::models::GpsTime, gnss::models::GpsTime);
    std::map<int32_t, bool> loaded_;
    std::set<int32_t> withChannels_;
    // (file, sat, band) -> from time -> cycles
    std::map<std::tuple<int32_t, int, int>, std::map<gnss::models::GpsTime, double>> rows_;
};

// The phases of a record set as the receiver measured them, the one path
// every writer (RINEX, RTCM 3, native log) reads them by: the stored value
// turned into cycles by the channel it was held with (PhaseChannel), and the
// whole cycles the import took off added back. Along an arc the cycles are
// continuous wherever the import re-centred the stored value.
class TQVX_MeasuredPhases {
public:
    explicit TQVX_MeasuredPhases(TXNV_Database* database = nullptr) : database_(database) {}
    // Before an epoch's phases are read: loads the rows of its file and gives
    // the epoch the channels its file's GLONASS phases are held with.
    void Begin(TQVX_CustomEpoch& epoch);
    // The phase of a slot's item (a phase item of bands 1..6) in whole cycles
    // as read; NaN where the slot has none or its wavelength is unknown. A
    // GLONASS phase of a file without kept channels goes by the epoch's
    // current ephemeris (the caller selects its time).
    double Cycles(const TQVX_CustomEpoch& epoch, int slot, int item) const;
    // cycles (the stored value in cycles, as GetObs gives it) with the whole
    // cycles taken off added back.
    double AddOffsets(const TQVX_CustomEpoch& epoch, int slot, int item, double cycles) const;
    // Whether the import re-centred the item's stored value since the
    // previous epoch of the same file (a whole-cycle step in the stored value).
    bool Recentred(const TQVX_CustomEpoch& epoch, int slot, int item) const;
    // The frequency channel a writer sends a GLONASS slot's satellite with
    // (after Begin): the epoch's current ephemeris's, else any ephemeris's
    // of the store's window, else the channel the file's phases are held
    // with where it was given (the import takes it from a RINEX 3 header's
    // GLONASS SLOT / FRQ #; a stand-in 0 is no channel), else the one the
    // file's observations gave (GlonassRecords); -128 where none gives one.
    // The slot's own for other systems.
    int GlonassChannel(const TQVX_CustomEpoch& epoch, int slot) const;

private:
    TXNV_Database* database_;
    TQVX_PhaseOffsets offsets_;
    bool channelsHeld_ = false;
    int32_t file_ = 0;
    gnss::models::GpsTime time_ = 0, previous_ = 0;
};

// Copies the rows of one file to another (a file derived epoch by epoch
// from it, as resampling writes); nothing without the table.
void CopyPhaseOffsets(TXNV_Database& database, int32_t fromFile, int32_t toFile);

// The epochs of a file, from first to last, become epochs of another file
// (a merge of files that do not overlap in time): the rows follow them, and
// the other file's own offsets hold again after the last of them.
void MovePhaseOffsets(TXNV_Database& database, int32_t fromFile, int32_t toFile, gnss::models::GpsTime first,
                      gnss::models::GpsTime last);

}  // namespace qvx
