/*
 * Writes one recording from the database as a binary log of framed messages. Prepare picks the
 * recording, then WriteLog opens its rows, writes the header and turns each epoch read into
 * messages. The order matters: CountEpochs supplies the time span that the header and ephemeris
 * load use, and WriteHeader selects the phase tables before the epoch receives them. Within an
 * epoch, the satellite list fixes the slot order that the measurement arrays follow. Codes and
 * phases hang on the item 1 code: it goes out whole, the others as small differences from it in
 * seconds.
 */
#include "rawfiles/NativeLogWriter.h"

#include "gnss/models/Calendar.h"
#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "core/LeapSecondsDatabase.h"
#include "core/ResStrings.h"
#include "gnss/EphemerisStore.h"
#include "gnss/EventFiles.h"
#include "gnss/FileHeader.h"
#include "gnss/SatelliteSlots.h"
#include "gnss/files/QrlLog.h"
#include "project/ObservationRecordset.h"
#include "rawfiles/QrlFraming.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace qvx {

namespace {

// Appends the bytes of v in the machine's own order, with no padding between calls. The argument's
// type sets the width, so the casts at the call sites are part of the message layout: a week
// passed as uint16_t takes 2 bytes, as int it would take 4. T must be trivially copyable.
template <class T>
void Put(std::string& s, T v) {
    const size_t at = s.size();
    s.resize(at + sizeof v);
    std::memcpy(s.data() + at, &v, sizeof v);
}

// Items count from 1: item 1 is bit 1 of Present but element 0 of Items. A value flagged present
// but not finite counts as missing.
bool Has(const ObsSlotRecord& s, int item) { return (s.Present >> item) & 1u && std::isfinite(s.Items[item - 1].value); }

// A tick is a tenth of a millisecond, and the result is rounded: 12345678 ticks into the day give
// 1234568 ms.
uint32_t MsOfDay(gnss::models::GpsTime t) {
    return static_cast<uint32_t>(std::llround(static_cast<double>(gnss::models::GpsTimeOfDay(t)) / 10.0));
}

// How far from the C/A code a phase may drift before it is moved by whole
// cycles anew (a new lock): a float of seconds holds 250 m to 9 micrometres.
constexpr double kPhaseReach = 250.0;

// Bands 1..5 with their signal characters.
constexpr struct {
    // The band number selects the item numbers and the character selects the message identifiers.
    // The two differ: band 2 goes out under '1' and band 4 under '2'.
    int band;
    char c;
} kBands[] = {{1, 'C'}, {2, '1'}, {3, '3'}, {4, '2'}, {5, '5'}};

}  // namespace

TQVX_QRL_Writer::TQVX_QRL_Writer(const std::string& fileName, TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_BinaryFileWriter(fileName, database) {
    // A null paramDatabase leaves the member as the base class set it.
    if (paramDatabase) ParamDatabase = paramDatabase;
}

TQVX_QRL_Writer::~TQVX_QRL_Writer() = default;

std::unique_ptr<TQVX_Epoch> TQVX_QRL_Writer::CreateEpoch() { return std::make_unique<TQVX_Epoch>(Database, ParamDatabase, true); }

void TQVX_QRL_Writer::Prepare(int32_t recID) {
    recID_ = recID;
    // A negative count marks the cache as empty, so CountEpochs queries again for the new
    // recording instead of returning the previous count and time span.
    count_ = -1;
    auto rs = Database->OpenRecordsetBound(
        "SELECT RinexFiles.FileID FROM RinexFiles INNER JOIN Recordset ON RinexFiles.FileID = Recordset.FileID "
        "WHERE Recordset.RecID = ?",
        {recID});
    // Without a matching file the id is 0, and WriteLog then asks for the free events of file 0.
    fileID_ = rs->Eof() ? 0 : rs->GetInteger("FileID");
}

// Also fills begTime_ and endTime_, so it must run before code that uses them. The result is kept
// until the next Prepare.
int TQVX_QRL_Writer::CountEpochs() {
    if (count_ >= 0) return count_;
    auto rs = Database->OpenRecordsetBound(
        "SELECT Count(EpochID) AS Cnt, Min(GPSTime) AS BegTime, Max(GPSTime) AS EndTime FROM Epochs WHERE RecID = ?", {recID_});
    count_ = rs->Eof() ? 0 : rs->GetInteger("Cnt");
    // Min and Max over no rows are null in SQL, so the times are read only when there are epochs;
    // otherwise the two members keep their old values.
    if (count_ > 0) {
        begTime_ = std::llround(rs->GetDouble("BegTime") * gnss::models::kTicksPerSecond);
        endTime_ = std::llround(rs->GetDouble("EndTime") * gnss::models::kTicksPerSecond);
    }
    return count_;
}

size_t TQVX_QRL_Writer::WriteMessage(int index, const std::string& body) {
    const std::string m = FrameQrlMessage(index, body);
    Write(m.data(), m.size());
    return m.size();
}

// The stamp holds only the time of day, not the date. A zero byte separates it from the text,
// which is cut after 201 characters.
void TQVX_QRL_Writer::WriteText(gnss::models::GpsTime t, const std::string& text) {
    std::string b;
    Put(b, MsOfDay(t));
    b.push_back('\0');
    b += text.substr(0, 201);
    WriteMessage(IdIndex("=="), b);
}

void TQVX_QRL_Writer::WriteHeader() {
    TQVX_Recordset rec(Database, ParamDatabase);
    rec.LoadByID(recID_);
    const TQVX_Receiver& receiver = rec.FileHeader->Receiver;
    std::string qr = "RLOGF QRL " + receiver.ReceiverType + " Receiver Log File";
    // Pads with spaces to at least 80 characters; a longer receiver type is kept whole.
    qr.resize(std::max<size_t>(qr.size(), 80), ' ');
    WriteMessage(IdIndex("QR"), qr);
    WriteMessage(IdIndex("MF"), "QR01010");
    // Each parameter becomes one PM message, for example rcv/id="123",@ for the value 123.
    auto pm = [this](const std::string& key, const std::string& value) {
        WriteMessage(IdIndex("PM"), key + "=\"" + value + "\",@");
    };
    pm("rcv/ver/main", receiver.ReceiverFirmwareVersion);
    pm("rcv/id", receiver.ReceiverNumber);
    pm("rcv/ver/board", receiver.Board);
    pm("rcv/sn", receiver.SerialNumber);
    WriteText(begTime_, "_ANT=" + rec.Antenna->ID);
    // A slant height carries its "S", as the reader takes the height text;
    // without it the height would come back as a vertical one.
    WriteText(begTime_, WideFormatDot("_ANH=%.6f%s", rec.Antenna->Height, rec.Antenna->Slant ? "S" : ""));
    // The reader takes its quarter-cycle shifts from the firmware named
    // above (3.7.0 when the text holds no number): the phases follow them.
    phaseTables_.SelectForFirmware(FirmwareNumberOf(receiver.ReceiverFirmwareVersion, kFirmwareSplit));
}

void TQVX_QRL_Writer::WriteLog() {
    Name = GetStr(392) + "...";
    auto epoch = CreateEpoch();
    epoch->Init();
    // Sorting by time and then satellite keeps the rows of one epoch together, with its satellites
    // in a steady order.
    epoch->SetRecordset(
        Database->OpenRecordset(FormatText("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON e.EpochID = s.EpochID "
                                           "WHERE (e.RecId = %d) and (s.SatCode < 3) ORDER BY e.GPSTime,s.SatNum;",
                                           recID_)),
        true);
    std::unique_ptr<TQVX_FreeEvent> events;
    if (FreeEvents) {
        events = std::make_unique<TQVX_FreeEvent>(Database, ParamDatabase);
        events->SetRecordset(
            Database->OpenRecordsetBound("SELECT * FROM FreeEvents WHERE FileID = ? ORDER BY GPSTime;", {fileID_}), true);
    }
    // Besides refusing an empty recording, this call sets the time span used by the loads and the
    // header below.
    if (CountEpochs() == 0) throw ExceptionQVX("No records selected for output");
    StartProgress(count_);
    // Two hours on each side: the ephemerides valid at the first and last epochs.
    epoch->Ephemerides()->Load(begTime_ - 7200 * gnss::models::kTicksPerSecond, endTime_ + 7200 * gnss::models::kTicksPerSecond);
    epoch->IonoStore()->LoadAround(begTime_, endTime_);
    epoch->SetFillCaFromP(false);
    WriteHeader();
    // Copied only now, because WriteHeader has just selected the tables for the firmware it named.
    epoch->PhaseTables = phaseTables_;
    first_ = true;
    lastList_.clear();
    if (events) events->Read();
    phases_ = TQVX_MeasuredPhases(Database);
    // Cycle offsets belong to one log. Left over from an earlier one, they would be taken as
    // running arcs and could flag a new lock at a satellite's first phase.
    arcCycles_.clear();
    int done = 0;
    // Read returns true when the epochs have run out.
    while (!epoch->Read()) {
        phases_.Begin(*epoch);
        // Events up to and including the epoch's time go out ahead of its messages, which keeps
        // the log in time order.
        while (events && events->Time <= epoch->GPSTime) {
            WriteText(events->Time, events->FormatFreeEvent());
            events->Read();
        }
        WriteEpochMessages(*epoch);
        Progress(++done);
    }
    Flush();
}

void TQVX_QRL_Writer::WriteEphemerides(TQVX_CustomEpoch& e, gnss::models::GpsTime t) {
    auto* store = dynamic_cast<TQVX_EphemArray*>(e.Ephemerides());
    if (!store) return;
    // The cycle of this write's date, as the reader takes it after the RD
    // before it: a log across 1 January of a leap year dates its records right.
    cycleStart_ = FourYearCycleStart(t);
    store->SelectTime(t);
    // The first write takes the satellites seen now; later ones take the set saved at the write
    // before. A satellite new to the set since then therefore waits for the following write.
    const gnss::models::SatSet previous = first_ ? e.SeenSatellites() : ephemerisSet_;
    ephemerisSet_ = e.SeenSatellites();
    std::string b;
    for (size_t i = 1; i < 256; ++i) {
        const auto sat = static_cast<gnss::models::SatNumber>(i);
        const int system = gnss::models::SatNumberToSystem(sat);
        if (!previous.test(i) ||
            (gnss::SatSystemOf(system) != gnss::SatSystem::Gps && gnss::SatSystemOf(system) != gnss::SatSystem::Glonass))
            continue;
        const gnss::models::EphemData* p = store->EphemDataOf(sat);
        if (!p) continue;
        b.clear();
        if (gnss::SatSystemOf(system) == gnss::SatSystem::Gps) {
            // The 122-byte layout that the reader takes.
            b.push_back(static_cast<char>(gnss::models::SatNumberToPrn(sat)));
            Put(b, static_cast<uint32_t>(p->tom));
            b.push_back(static_cast<char>(p->flags));
            Put(b, static_cast<int16_t>(p->iodc));
            Put(b, p->toc);
            Put(b, static_cast<int8_t>(p->Aoi));
            b.push_back(static_cast<char>(p->Health));
            Put(b, static_cast<int16_t>(p->TocGpsWeek));
            // The order of the fields is the layout, and these four narrow from double to float.
            for (double v : {p->tgd, p->af2, p->af1, p->af0}) Put(b, static_cast<float>(v));
            Put(b, p->toe);
            Put(b, static_cast<int16_t>(p->iode));
            Put(b, p->roota);
            Put(b, p->ecc);
            // Angles go out in half circles, so pi/2 radians becomes 0.5. These four stay doubles,
            // while the rates below are floats.
            for (double v : {p->mo, p->Omega0, p->io, p->omega}) Put(b, v / std::numbers::pi);
            for (double v : {p->deltan, p->Omegadot, p->idot}) Put(b, static_cast<float>(v / std::numbers::pi));
            for (double v : {p->crc, p->crs, p->cuc, p->cus, p->cic, p->cis}) Put(b, static_cast<float>(v));
            WriteMessage(IdIndex("GE"), b);
        } else {
            // The reference time is Moscow time less 3 h: the day of the
            // four-year cycle and tb count from Moscow midnight.
            const int64_t seconds = (p->Time - cycleStart_) / gnss::models::kTicksPerSecond + 10800;
            b.push_back(static_cast<char>(gnss::models::SatNumberToPrn(sat)));
            Put(b, p->freqNum);
            // Days count from 1. A record 79200 s after the cycle start gives 79200 + 10800 =
            // 90000 s, which is day 2 with 3600 s left for the time of day below.
            Put(b, static_cast<int16_t>(gnss::models::FloorDiv(seconds, 86400) + 1));
            Put(b, static_cast<int32_t>(p->Tk + 10800));
            Put(b, static_cast<int32_t>(gnss::models::FloorMod(seconds, 86400)));
            b.push_back(static_cast<char>(p->Health));
            b.push_back(static_cast<char>(p->Aoi));
            b.push_back(static_cast<char>(p->flags));
            for (double v : p->pos) Put(b, v);
            for (double v : p->vel) Put(b, static_cast<float>(v));
            for (double v : p->acc) Put(b, static_cast<float>(v));
            Put(b, p->minusTauC);
            // The clock offset leaves with its sign reversed, while af1 keeps its own.
            Put(b, static_cast<float>(-p->af0));
            Put(b, static_cast<float>(p->af1));
            Put(b, static_cast<int32_t>(std::llround(p->tGPS)));
            b.push_back(static_cast<char>(p->nFt));
            b.push_back(static_cast<char>(p->nN4));
            Put(b, static_cast<int16_t>(p->flags2));
            WriteMessage(IdIndex("NE"), b);
        }
    }
}

void TQVX_QRL_Writer::WriteIonosphere(TQVX_CustomEpoch& e, gnss::models::GpsTime t) {
    TQVX_IonoArray* iono = e.IonoStore();
    // Writes nothing when the store has no set to select for this time.
    if (!iono || !iono->SelectNearest(t)) return;
    const IonoData& d = iono->Current();
    std::string b;
    Put(b, d.tot);
    Put(b, d.week);
    for (float v : d.alpha) Put(b, v);
    for (float v : d.beta) Put(b, v);
    WriteMessage(IdIndex("IO"), b);
}

// SI with the receiver's numbers: GLONASS as 45 + its frequency number. A
// GLONASS satellite of unknown frequency is listed as 255, which the reader
// skips, so it gets no NN entry either: the slots of the others stay in step.
void TQVX_QRL_Writer::WriteSatelliteList(TQVX_CustomEpoch& e) {
    const int n = e.SlotCount();
    // satellites and their channels: a list again when either changes
    std::vector<int> list;
    // Both passes go by slot index, and the arrays in WriteEpochMessages have one entry per slot
    // in this same order.
    for (int i = 0; i < n; ++i) {
        list.push_back(int{e.Slot(i).Sat});
        list.push_back(gnss::SatSystemOf(e.Slot(i).System) == gnss::SatSystem::Glonass ? phases_.GlonassChannel(e, i) : 0);
    }
    // lastList_ starts empty, so a leading epoch without slots writes no list.
    if (list == lastList_) return;
    std::string si, nn;
    for (int i = 0; i < n; ++i) {
        const ObsSlotRecord& s = e.Slot(i);
        const auto sat = static_cast<gnss::models::SatNumber>(s.Sat);
        if (gnss::SatSystemOf(s.System) != gnss::SatSystem::Glonass) {
            si.push_back(static_cast<char>(s.Sat));
            continue;
        }
        const int k = phases_.GlonassChannel(e, i);
        if (k < -7 || k > 24) {
            si.push_back(static_cast<char>(255));
            continue;
        }
        // Channel -7 becomes 38 and channel 24 becomes 69. NN gains one number for each of these
        // entries, in the order they stand in SI.
        si.push_back(static_cast<char>(45 + k));
        nn.push_back(static_cast<char>(gnss::models::SatNumberToPrn(sat)));
    }
    WriteMessage(IdIndex("SI"), si);
    if (!nn.empty()) WriteMessage(IdIndex("NN"), nn);
    lastList_ = std::move(list);
}

void TQVX_QRL_Writer::WriteEpochMessages(TQVX_CustomEpoch& e) {
    const gnss::models::GpsTime t = e.GPSTime;
    const int n = e.SlotCount();
    std::string b;
    Put(b, MsOfDay(t));
    WriteMessage(IdIndex("~~"), b);

    // At ten ticks to the millisecond, 600000 ticks are 60 s. The two periods below are 100 s and
    // 4000 s. The first epoch writes all of them wherever it falls.
    if (first_ || t % 600000 == 0) {
        const auto week = static_cast<uint16_t>(gnss::models::GpsTimeToWeek(t));
        const auto leap = static_cast<int8_t>(gnss::models::LeapSecondsAt(t));
        b.clear();
        Put(b, 0.0);
        Put(b, 0.0f);
        Put(b, uint32_t{0});
        Put(b, week);
        Put(b, leap);
        Put(b, uint8_t{7});
        Put(b, static_cast<uint16_t>(week + 1));
        // The same leap count stands on both sides of the following week, so the message announces
        // no change.
        Put(b, leap);
        WriteMessage(IdIndex("UO"), b);
        const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
        b.clear();
        Put(b, c.year);
        b.push_back(static_cast<char>(c.month));
        b.push_back(static_cast<char>(c.day));
        b.push_back('\0');
        WriteMessage(IdIndex("RD"), b);
    }
    if (first_ || t % 1000000 == 0) WriteEphemerides(e, t);
    if (first_ || t % 40000000 == 0) WriteIonosphere(e, t);
    WriteSatelliteList(e);
    // A missing solution shows as a non-finite or zero X, and then no position is written.
    if (std::isfinite(e.Solution.X) && e.Solution.X != 0) {
        b.clear();
        Put(b, e.Solution.X);
        Put(b, e.Solution.Y);
        Put(b, e.Solution.Z);
        Put(b, static_cast<float>(e.Solution.Rms * e.Solution.pdop));
        b.push_back('\x01');
        WriteMessage(IdIndex("PO"), b);
    }

    b.clear();
    bool any = false;
    for (int i = 0; i < n; ++i) {
        const double el = e.Slot(i).Elevation;
        int d = std::isnan(el) ? 255 : static_cast<int>(std::nearbyint(el / 0.017453292519943295));
        // A rounded 0 counts as unknown, like NaN or more than 90, and becomes 255; a negative
        // angle becomes 0. So 29.6 degrees gives 30, 0.3 gives 255 and -2 gives 0. Only values
        // from 1 to 90 make the message worth writing.
        if (d == 0 || d > 90) d = 255;
        if (d < 0) d = 0;
        any = any || (d >= 1 && d <= 90);
        b.push_back(static_cast<char>(d));
    }
    if (any) WriteMessage(IdIndex("EL"), b);

    b.clear();
    any = false;
    for (int i = 0; i < n; ++i) {
        const ObsSlotRecord& s = e.Slot(i);
        const bool has = Has(s, 1);
        any = any || has;
        // Metres become seconds of travel: 21,000,000 m is about 0.07 s. A slot without the code
        // gets the large filler, so the following slots keep their places.
        Put(b, has ? e.GetSlot(i).ValueWithPcv(1) / gnss::kSpeedOfLight : 2147483647.0);
    }
    // The other measurements of the epoch are written only if at least one slot has this code.
    if (any) {
        WriteMessage(IdIndex("RC"), b);
        for (const auto& [band, c] : kBands) {
            // Each band owns three items in a row: band 1 has 1, 2 and 3, band 5 has 13, 14 and
            // 15.
            const int code = (band - 1) * 3 + 1, phase = code + 1, doppler = code + 2;
            const std::string ch(1, c);
            std::string rel, ph, dop, snr, lock;
            bool anyRel = false, anyPh = false, anyDop = false, anySnr = false;
            for (int i = 0; i < n; ++i) {
                const ObsSlotRecord& s = e.Slot(i);
                TQVX_ObsSlot& slot = e.GetSlot(i);
                // A missing base is NaN, which spreads through the subtractions below and leaves
                // this slot's relative code and phase as NaN.
                const double base = Has(s, 1) ? slot.ValueWithPcv(1) : NAN;
                if (band != 1) {
                    // The difference is small enough for a float: a code 6 m longer than the base
                    // gives about 2e-8 s.
                    const double v = Has(s, code) ? (slot.ValueWithPcv(code) - base) / gnss::kSpeedOfLight : NAN;
                    anyRel = anyRel || std::isfinite(v);
                    Put(rel, static_cast<float>(v));
                }
                double p = NAN;
                bool slip = false;
                if (Has(s, phase)) {
                    slip = (s.Items[phase - 1].lossOfLock & 1) != 0;
                    // in metres of the carrier by the channel the log's satellite list gives
                    const int k = phases_.GlonassChannel(e, i);
                    const double f = k >= -7 && k <= 24 ? gnss::models::CarrierFrequency(s.System, phase, k) : 0;
                    const double lambda = f > 0 ? gnss::kSpeedOfLight / f : 0;
                    const double cycles = phases_.Cycles(e, i, phase);
                    double metres = s.Items[phase - 1].value;
                    if (lambda > 0 && std::isfinite(cycles) && std::isfinite(base)) {
                        // One offset is kept per satellite and band, and it stays the same while
                        // the arc runs, so changes in phase pass through untouched.
                        const auto key = std::make_pair(int{s.Sat}, band);
                        const auto arc = arcCycles_.find(key);
                        const bool away =
                            arc != arcCycles_.end() && std::fabs((cycles + arc->second) * lambda - base) > kPhaseReach;
                        // The offset is chosen only at an arc's start, a slip or excessive drift.
                        // Choosing it at each epoch would put cycle jumps into a continuous phase.
                        if (arc == arcCycles_.end() || slip || away) {
                            // moved anew after the band's first phase: a new lock
                            slip = slip || arc != arcCycles_.end();
                            // near its code as the import keeps a phase: within 100 m as it is
                            const double measured = cycles * lambda;
                            // With a 0.2 m wave, a base of 21,000,000 m and 5000 cycles, the phase
                            // measures 1000 m, so the offset is 104,995,000 cycles and the sum
                            // lands on the base. Rounding to whole cycles keeps the fraction of
                            // the phase.
                            arcCycles_[key] =
                                std::fabs(measured - base) > 100.0 ? std::nearbyint((base - measured) / lambda) : 0.0;
                        }
                        metres = (cycles + arcCycles_[key]) * lambda;
                    } else {
                        // no carrier known: as stored, a new lock where the import re-centred it
                        slip = slip || phases_.Recentred(e, i, phase);
                    }
                    const double held = lambda > 0 ? lambda : slot.ItemWavelength(phase);
                    // The shift is in cycles, so it is scaled by the wavelength: 0.25 of a 0.2 m
                    // wave takes 0.05 m off the phase. Without a wavelength no shift is applied.
                    const double shift = held != 0 ? held * phaseTables_.QuarterCycleShift(s.System, band) : 0;
                    p = (metres - base - shift) / gnss::kSpeedOfLight;
                }
                anyPh = anyPh || std::isfinite(p);
                Put(ph, static_cast<float>(p));
                // Zero tells of a new lock. A slot without a phase gets the continuous value, as
                // nothing set slip.
                Put(lock, static_cast<uint16_t>(slip ? 0 : qrl::kLockContinuous));
                const bool hasD = Has(s, doppler);
                anyDop = anyDop || hasD;
                // The sign is reversed and the value counted in ten-thousandths: 1234.5 becomes
                // -12345000. The largest int32 marks a missing value.
                Put(dop, hasD ? static_cast<int32_t>(-std::llround(s.Items[doppler - 1].value * 10000)) : int32_t{0x7FFFFFFF});
                // 255 marks a missing code. A band whose values are all 0 or 255 writes no E
                // message.
                const uint8_t q = Has(s, code) ? s.Items[code - 1].quality : 255;
                anySnr = anySnr || (q > 0 && q != 255);
                snr.push_back(static_cast<char>(q));
            }
            // Band 1 never sets anyRel, since its code is the base itself, already sent in RC.
            if (anyRel) WriteMessage(IdIndex(ch + "R"), rel);
            if (anyPh) WriteMessage(IdIndex(band == 1 ? "CP" : ch + "P"), ph);
            // each phase's loss of lock, which the reader takes from these flags
            if (anyPh) WriteMessage(IdIndex("F" + ch), lock);
            if (anyDop) WriteMessage(IdIndex("D" + ch), dop);
            if (anySnr) WriteMessage(IdIndex("E" + ch), snr);
        }
    }
    // Cleared last, because WriteEphemerides also reads it during the first epoch.
    first_ = false;
}

}  // namespace qvx
