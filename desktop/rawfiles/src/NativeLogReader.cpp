/*
 * Decodes native receiver log messages into epochs, times and log properties for the import
 * passes. A message can meet an immediate handler as it is read, or wait in a store until an epoch
 * marker makes DispatchEpochMessages work through the stored bodies in registration order. Each
 * pass installs its own handlers: first time, navigation, epochs. The date base, firmware and
 * antenna count carry over from one pass to the next, so the passes depend on their order. Raw
 * epochs take a separate path and are decoded, positioned and saved in one call.
 */
#include "rawfiles/NativeLogReader.h"
#include "utils/Text.h"

#include "gnss/files/QrlLog.h"

#include "core/LeapSecondsDatabase.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Format.h"
#include "gnss/Ephemeris.h"
#include "gnss/EphemerisStore.h"
#include "gnss/EventFiles.h"
#include "gnss/BroadcastIono.h"
#include "gnss/Almanac.h"
#include "project/CameraEvents.h"
#include "project/Occupation.h"
#include "gnss/SatelliteSlots.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace qvx {

namespace {

using qrl::CodeItem;
using qrl::Get;
using qrl::kDate, qrl::kTime, qrl::kGpsTime, qrl::kAntennaList, qrl::kGlonassSlots, qrl::kSatList;

}  // namespace

// info_ supplies the name, size and time written to the file records. Without a parameter
// database, the one set up by the base class stays in use.
TQVX_QRL_MsgReader::TQVX_QRL_MsgReader(const RFileInfo& info, TXNV_Database* paramDatabase, TXNV_Database* database)
    : TQVX_QRL_BaseReader(info.FileName, database), info_(info) {
    if (paramDatabase) ParamDatabase = paramDatabase;
}

TQVX_QRL_MsgReader::~TQVX_QRL_MsgReader() = default;

// Must run before a pass. systemOf_ maps a receiver's satellite number to its system, or to 0 if
// that system is not imported, so later code needs to test for 0 alone.
void TQVX_QRL_MsgReader::Init() {
    TQVX_QRL_BaseReader::Init();
    importSystems_ = ImportSystemsMask();
    for (int s = 0; s < 256; ++s) {
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(s));
        systemOf_[static_cast<size_t>(s)] = static_cast<uint8_t>((importSystems_ >> system) & 1u ? system : 0);
    }
    // A starting value above real epoch steps; UpdateFileRecords reads it as no interval found.
    minInterval_ = 10000000000;
    firmware_ = qrl::kFirmware370;
    // The computer's own week serves to settle which 1024-week cycle a receiver's date or week
    // belongs to.
    clockWeek_ = gnss::models::GpsTimeToWeek(CurrentGpsTime());
    ClearHandlers();
}

// Starts a pass with an empty table. epochEndId_ goes back to -1 so that the new pass chooses its
// epoch marker afresh.
void TQVX_QRL_MsgReader::ClearHandlers() {
    immediate_.fill(nullptr);
    registrations_.clear();
    epochEndId_ = -1;
}

// The order of these calls is the order of decoding in DispatchEpochMessages, whatever the order
// of messages in the log.
void TQVX_QRL_MsgReader::Register(std::string_view id, int kind, int band) {
    const int index = IdIndex(id);
    registrations_.push_back({index, kind, band});
    MarkDuplicates(index);
}

void TQVX_QRL_MsgReader::SetImmediate(std::string_view id, Immediate handler) {
    immediate_[static_cast<size_t>(IdIndex(id))] = handler;
}

// The immediate handler runs before the base class takes the message. An epoch marker's handler
// therefore works on what was stored before the marker. If the handler throws, the base class does
// not see the message.
void TQVX_QRL_MsgReader::AcceptMessage() {
    if (index_ < kQrlIdCount && immediate_[static_cast<size_t>(index_)]) {
        // The handler may read the window only; the body stays in place.
        (this->*immediate_[static_cast<size_t>(index_)])(window_.data() + bodyStart_, length_);
    }
    TQVX_QRL_BaseReader::AcceptMessage();
}

// firstFlag_ is set again only while no first time is known, so the later passes keep the one
// already found.
void TQVX_QRL_MsgReader::Rewind() {
    StartPass();
    firstFlag_ = firstTime_ == 0;
    firstTimeOfDayPending_ = false;
    markerCount_.fill(0);
}

// Progress runs over both long passes: for a log of 100 MB the navigation pass reports 0 to 50,
// and the epoch pass at 40 MB reports 50 + 20 = 70. The first pass reports 0.
void TQVX_QRL_MsgReader::RunPass() {
    while (ReadMessage()) Progress(navigationPass_ ? Position() / 2 : (epochPass_ ? Size() / 2 + Position() / 2 : 0));
}

// ---- time ----

void TQVX_QRL_MsgReader::SetDateBase(gnss::models::GpsTime base) {
    dateBase_ = base;
    weekStart_ = gnss::models::GpsTimeWeekStart(base);
    weekNumber_ = gnss::models::GpsTimeToWeek(base);
    weekBase_ = weekNumber_ - weekNumber_ % 1024;
    cycleStart_ = FourYearCycleStart(base);
}

// Takes the receiver's calendar date as the new day. A date more than 512 weeks ahead of the
// computer's clock is moved back by 1024 weeks until it fits: with the clock in week 2300, week
// 3300 becomes 2276.
void TQVX_QRL_MsgReader::SetReceiverDate(int year, int month, int day, int scale) {
    gnss::models::GpsTime base = EncodeGpsTime(year, month, day, 0, 0, 0);
    if (leapSeconds_ < 0) leapSeconds_ = gnss::models::LeapSecondsAt(base);
    timeScaleOffset_ = qrl::TimeScaleOffset(scale, leapSeconds_);
    while (gnss::models::GpsTimeToWeek(base) - clockWeek_ > 512) base -= 1024 * gnss::models::kTicksPerWeek;
    // In the epoch pass the date may not fall before the day of the log's first time.
    if (keptDateBase_ != 0 && epochPass_ && keptDateBase_ > base) base = keptDateBase_;
    SetDateBase(base);
    // A change to an earlier date can leave previousTime_ more than a day ahead. It is brought to
    // the new day, so that the next epochs are compared with a time near theirs.
    if (previousTime_ - dateBase_ > gnss::models::kTicksPerDay) previousTime_ = dateBase_;
    if (firstFlag_ && firstTimeOfDayPending_ && dateBase_ != 0) {
        // An epoch time came before the date and was kept as time of day; now it can be placed.
        // lastTime_ is raised if needed, so that the span never ends before it begins.
        firstTime_ = firstTimeOfDay_ + dateBase_ - timeScaleOffset_;
        if (firstTime_ > lastTime_) lastTime_ = firstTime_;
        firstFlag_ = false;
    }
    firstTimeOfDayPending_ = false;
}

// The body is a time of day in milliseconds, which times 10 gives ticks: 36000000 ms, or 10:00,
// becomes 360000000. A short body or a value beyond 86400000 returns false and leaves CurrentTime
// alone.
bool TQVX_QRL_MsgReader::SetEpochTime(const uint8_t* b, int n) {
    if (n < 5) return false;
    const uint32_t ms = Get<uint32_t>(b);
    if (ms > 86400000) return false;
    CurrentTime = int64_t{ms} * 10 + dateBase_ - timeScaleOffset_;
    if (CurrentTime > lastTime_) lastTime_ = CurrentTime;
    if (firstFlag_ && dateBase_ != 0) {
        firstTime_ = CurrentTime;
        firstFlag_ = false;
    } else if (firstFlag_ && !firstTimeOfDayPending_) {
        // The receiver's date may follow the first epoch time: the first
        // time is dated when the date arrives.
        firstTimeOfDay_ = int64_t{ms} * 10;
        firstTimeOfDayPending_ = true;
    }
    return true;
}

// The message carries week and time of week, so it also sets the date base. The week is cut to ten
// bits and completed with weekBase_.
void TQVX_QRL_MsgReader::SetGpsTime(const uint8_t* b, int n) {
    if (n < 7) return;
    const uint32_t ms = Get<uint32_t>(b);
    int64_t week = Get<uint16_t>(b + 4) & 0x3FF;
    if (weekBase_ == 0) {
        // No date is known yet, so the cycle comes from the computer's clock. With the clock in
        // week 2300 and a sent week of 152: 2300 - 152 - 512 = 1636, shifted by ten bits 1, plus 1
        // gives 2, so the base is 2048 and the week 2200.
        if (clockWeek_ - week > 512) weekBase_ = (((clockWeek_ - week - 512) >> 10) + 1) * 1024;
    }
    week += weekBase_;
    CurrentTime = week * gnss::models::kTicksPerWeek + int64_t{ms} * 10;
    SetDateBase(gnss::models::GpsTimeDayStart(CurrentTime));
    if (CurrentTime > lastTime_) lastTime_ = CurrentTime;
    if (firstFlag_) {
        firstTime_ = CurrentTime;
        firstFlag_ = false;
    }
}

void TQVX_QRL_MsgReader::OnDate(const uint8_t* b, int n) {
    if (n < 6) return;
    SetReceiverDate(Get<uint16_t>(b), b[2], b[3], b[4]);
}

void TQVX_QRL_MsgReader::OnFirstEpochTime(const uint8_t* b, int n) {
    // Read before SetEpochTime, since a date message may already have settled the first time.
    // While neither has done so, the pass reads on until a date arrives.
    const bool known = !firstFlag_;
    SetEpochTime(b, n);
    if (known || !firstFlag_) throw ExpReaderEndProcess(GetStr(159));
}

// Week and time come together here, so the pass need not wait for a date message.
void TQVX_QRL_MsgReader::OnFirstGpsTime(const uint8_t* b, int n) {
    SetGpsTime(b, n);
    throw ExpReaderEndProcess(GetStr(159));
}

// ---- handler tables ----

void TQVX_QRL_MsgReader::SetFirstTimeHandlers() {
    ClearHandlers();
    SetImmediate("RD", &TQVX_QRL_MsgReader::OnDate);
    SetImmediate("~~", &TQVX_QRL_MsgReader::OnFirstEpochTime);
    SetImmediate("::", &TQVX_QRL_MsgReader::OnFirstEpochTime);
    SetImmediate("GT", &TQVX_QRL_MsgReader::OnFirstGpsTime);
    SetImmediate("rM", &TQVX_QRL_MsgReader::OnFirstRawTime);
}

// Date and time are handled at once and also registered for dispatch. The immediate OnDate makes
// the new week available to ephemerides that follow before the next epoch marker.
void TQVX_QRL_MsgReader::SetNavigationHandlers() {
    ClearHandlers();
    SetImmediate("RD", &TQVX_QRL_MsgReader::OnDate);
    SetImmediate("~~", &TQVX_QRL_MsgReader::OnNavigationEpochEnd);
    SetImmediate("||", &TQVX_QRL_MsgReader::OnNavigationEpochEnd);
    SetImmediate("::", &TQVX_QRL_MsgReader::OnNavigationEpochEnd);
    SetImmediate("PM", &TQVX_QRL_MsgReader::OnReceiverParameter);
    SetImmediate("QR", &TQVX_QRL_MsgReader::OnDescription);
    SetImmediate("AN", &TQVX_QRL_MsgReader::OnAntennaCount);
    SetImmediate("IO", &TQVX_QRL_MsgReader::OnIonosphere);
    for (const char* id : {"UO", "IU", "CU"}) SetImmediate(id, &TQVX_QRL_MsgReader::OnTimeParameters);
    SetImmediate("NU", &TQVX_QRL_MsgReader::OnGlonassTimeParameters);
    SetImmediate("rM", &TQVX_QRL_MsgReader::OnRawTime);
    SetImmediate("==", &TQVX_QRL_MsgReader::OnNavigationText);
    SetImmediate("XA", &TQVX_QRL_MsgReader::OnEventsPresent);
    SetImmediate("XB", &TQVX_QRL_MsgReader::OnEventsPresent);
    // The ephemerides and almanacs of the systems imported.
    static const struct {
        gnss::SatSystem system;
        const char* almanac;
        const char* ephemeris;
        Immediate decode;
    } kNavigation[] = {
        {gnss::SatSystem::Gps, "GA", "GE", &TQVX_QRL_MsgReader::OnKeplerEphemeris},
        {gnss::SatSystem::Glonass, "NA", "NE", &TQVX_QRL_MsgReader::OnGlonassEphemeris},
        {gnss::SatSystem::Galileo, "EA", "EN", &TQVX_QRL_MsgReader::OnKeplerEphemeris},
        {gnss::SatSystem::Sbas, nullptr, "WE", &TQVX_QRL_MsgReader::OnSbasEphemeris},
        {gnss::SatSystem::Irnss, "IA", "IE", &TQVX_QRL_MsgReader::OnKeplerEphemeris},
        {gnss::SatSystem::Qzss, "QA", "QE", &TQVX_QRL_MsgReader::OnKeplerEphemeris},
        {gnss::SatSystem::Beidou, "CA", "CN", &TQVX_QRL_MsgReader::OnKeplerEphemeris},
    };
    for (const auto& k : kNavigation) {
        // the import mask has bit i for stored system code i
        if (!((importSystems_ >> gnss::Index(k.system)) & 1u)) continue;
        SetImmediate(k.ephemeris, k.decode);
        if (k.almanac) SetImmediate(k.almanac, &TQVX_QRL_MsgReader::OnAlmanac);
        // the SBAS WD message is read past, not kept
        if (k.system == gnss::SatSystem::Sbas) SetImmediate("WD", &TQVX_QRL_MsgReader::OnIgnored);
    }
    Register("RD", kDate);
    Register("~~", kTime);
    Register("GT", kGpsTime);
}

// Event markers get a handler only if the navigation pass saw an event, because the event objects
// exist only in that case.
void TQVX_QRL_MsgReader::SetEpochHandlers() {
    ClearHandlers();
    SetImmediate("~~", &TQVX_QRL_MsgReader::OnEpochEnd);
    SetImmediate("||", &TQVX_QRL_MsgReader::OnEpochEnd);
    SetImmediate("::", &TQVX_QRL_MsgReader::OnColonEpochEnd);
    for (const char* id : {"Aa", "Ab", "Ac", "Ad"}) SetImmediate(id, &TQVX_QRL_MsgReader::OnAntennaWrapper);
    SetImmediate("PO", &TQVX_QRL_MsgReader::OnPosition);
    SetImmediate("PV", &TQVX_QRL_MsgReader::OnPositionVelocity);
    SetImmediate("TO", &TQVX_QRL_MsgReader::OnTimeOffset);
    SetImmediate("DP", &TQVX_QRL_MsgReader::OnDop);
    SetImmediate("rM", &TQVX_QRL_MsgReader::OnRawEpoch);
    SetImmediate("MR", &TQVX_QRL_MsgReader::OnRotation);
    SetImmediate("==", &TQVX_QRL_MsgReader::OnEventText);
    if (eventsPresent_) {
        SetImmediate("XA", &TQVX_QRL_MsgReader::OnEventMarker);
        SetImmediate("XB", &TQVX_QRL_MsgReader::OnEventMarker);
    }
    for (const Registration& r : qrl::EpochRegistrations(BandSelection)) {
        registrations_.push_back(r);
        MarkDuplicates(r.id);
    }
}

// ---- epoch messages ----

void TQVX_QRL_MsgReader::DispatchEpochMessages() {
    for (const auto& r : registrations_) {
        if (!HasStored(r.id)) continue;
        const auto body = Stored(r.id);
        if (!RunRegistration(r, body)) {
            ClearEpochStore();
            throw ExcpQRLReaderBadMessageSize(FormatText(
                "%s on tag %s on time %f",
                FormatText("Bad message size %d/%d", static_cast<int>(body.size()) - 1, static_cast<int>(sats_.size())),
                std::string(QrlIdText(r.id)), static_cast<double>(CurrentTime) / gnss::models::kTicksPerSecond));
        }
    }
    ClearEpochStore();
}

// Starts a new epoch: slots and counts of the antennas are cleared and sats_ is rebuilt. Value
// messages match sats_ by position, so a satellite that is not imported still gets an entry, with
// slot 255 for none.
bool TQVX_QRL_MsgReader::BuildSatelliteList(const uint8_t* b, int n) {
    sats_.clear();
    int glonass = 0;
    for (auto& a : antennas_) {
        if (a.epoch) a.epoch->ClearSlots();
        a.count = 0;
    }
    for (int i = 0; i < n; ++i) {
        const uint8_t rcv = b[i];
        SatEntry e{systemOf_[rcv], rcv, 0, 255};
        // Without an entry in the antenna list the satellite belongs to antenna 0.
        if (i < static_cast<int>(antennaOf_.size())) e.antenna = antennaOf_[static_cast<size_t>(i)];
        int k = 0;
        if (gnss::SatSystemOf(e.system) == gnss::SatSystem::Glonass) {
            // The list names GLONASS satellites by frequency channel; their slot numbers come in a
            // separate message in the same order. The third GLONASS satellite of the list takes
            // glonassSlots_[2]. A slot of 255 gives satellite 0, which is left out below.
            const uint8_t slot = glonass < glonassSlotCount_ ? glonassSlots_[static_cast<size_t>(glonass)] : 255;
            ++glonass;
            e.sat = slot == 255 ? 0 : gnss::models::MakeSatNumber(slot, 2);
            // Receiver number 38 is channel -7, 45 is channel 0.
            k = rcv - 45;
        }
        AntennaState& a = antennas_[e.antenna];
        if (gnss::SatSystemOf(e.system) != gnss::SatSystem::None && e.sat != 0 && a.epoch) {
            TQVX_CustomEpoch& ep = *a.epoch;
            // Looked up before AddSlot, which would otherwise find the new slot itself. If a
            // satellite is listed twice, its values cannot be told apart, so both slots lose their
            // satellite number.
            const int dup = ep.SlotOfSat(e.sat);
            e.slot = static_cast<uint8_t>(ep.AddSlot(e.sat));
            if (gnss::SatSystemOf(e.system) == gnss::SatSystem::Glonass) ep.Slot(e.slot).GlonassK = static_cast<int8_t>(k);
            if (dup >= 0) {
                ep.Slot(dup).Sat = 0;
                ep.Slot(e.slot).Sat = 0;
                Log(FormatText("Duplicate satellite number %d %f", int{e.sat},
                               static_cast<double>(CurrentTime) / gnss::models::kTicksPerSecond));
            }
            ++a.count;
        }
        sats_.push_back(e);
    }
    return true;
}

// Decodes one stored body by its kind. False means a size that does not match the satellite list,
// and the caller then gives up the epoch.
bool TQVX_QRL_MsgReader::RunRegistration(const Registration& r, std::span<const uint8_t> body) {
    const uint8_t* b = body.data();
    const int n = static_cast<int>(body.size());
    switch (r.kind) {
        case kDate:
            OnDate(b, n);
            return true;
        case kTime:
            // A bad time is not treated as a wrong size: CurrentTime stays and the dispatch goes
            // on.
            return SetEpochTime(b, n) || true;
        case kGpsTime:
            SetGpsTime(b, n);
            return true;
        case kAntennaList:
            antennaOf_.clear();
            for (int i = 0; i + 1 < n; ++i) {
                const int a = b[i] - 'a';
                // Letter a is antenna 0, b is 1; a letter out of range counts as antenna 0.
                antennaOf_.push_back(static_cast<uint8_t>(a >= 0 && a < kAntennas ? a : 0));
            }
            return true;
        case kGlonassSlots: {
            // Slots beyond the message become 255, so numbers from an earlier, longer list do not
            // linger.
            const int count = std::min(n - 1, static_cast<int>(glonassSlots_.size()));
            for (int i = 0; i < static_cast<int>(glonassSlots_.size()); ++i)
                glonassSlots_[static_cast<size_t>(i)] = i < count ? b[i] : 255;
            glonassSlotCount_ = static_cast<int>(glonassSlots_.size());
            return true;
        }
        case kSatList:
            return BuildSatelliteList(b, n - 1);
        default:
            break;
    }
    const int size = qrl::ValueBytes(r.kind);
    // One value per satellite and one trailing byte: 12 satellites with 2-byte values need a body
    // of 25 bytes. A size of 0 marks a kind that has no value decoding.
    if (size == 0 || (n - 1) / size != static_cast<int>(sats_.size()) || (n - 1) % size != 0) return false;
    // Time since the previous epoch, handed to the value decoding; 0 when either time is missing.
    const int64_t interval = previousTime_ != 0 && CurrentTime != 0 ? CurrentTime - previousTime_ : 0;
    for (size_t i = 0; i < sats_.size(); ++i) {
        const SatEntry& e = sats_[i];
        AntennaState& a = antennas_[e.antenna];
        if (e.slot == 255 || !a.epoch) continue;
        uint32_t mask = 0;
        qrl::ApplyEpochValue(r, b + i * static_cast<size_t>(size), a.epoch->Slot(e.slot), e.system, firmware_,
                             &gnss::models::CarrierFrequency, interval, mask);
        a.systemMask[e.system] |= mask;
    }
    return true;
}

// ---- immediate handlers ----

void TQVX_QRL_MsgReader::OnNavigationEpochEnd(const uint8_t*, int) {
    if (epochEndId_ < 0) {
        epochEndId_ = index_;
        if (index_ == IdIndex("||")) SetImmediate("~~", nullptr);
        if (index_ == IdIndex("~~")) SetImmediate("||", nullptr);
    }
    DispatchEpochMessages();
    ++navigationEpochs_;
}

void TQVX_QRL_MsgReader::OnEpochEnd(const uint8_t*, int) {
    if (epochEndId_ < 0) {
        epochEndId_ = index_;
        // The other two markers are switched off for the rest of the pass, so an epoch is
        // completed once.
        for (const char* id : {"~~", "||", "::"})
            if (IdIndex(id) != index_) SetImmediate(id, nullptr);
    }
    CompleteEpoch();
}

// The body holds the time of the epoch being closed, so CurrentTime is set before the epoch is
// completed.
void TQVX_QRL_MsgReader::OnColonEpochEnd(const uint8_t* b, int n) {
    SetEpochTime(b, n);
    OnEpochEnd(b, n);
}

// Reads parameter lines of the form name="value" and keeps those that describe the receiver. Lines
// without an equals sign or a closing quote are ignored.
void TQVX_QRL_MsgReader::OnReceiverParameter(const uint8_t* b, int n) {
    const std::string text(reinterpret_cast<const char*>(b), static_cast<size_t>(std::max(n - 2, 0)));
    // A "/par" block and the lines that continue it (starting with a blank)
    // are the receiver's whole parameter tree, taken until its braces close.
    const bool continues = parBraces_ > 0 && !text.empty() && text[0] == ' ';
    if (continues || text.rfind("/par", 0) == 0) {
        if (!continues) parBraces_ = 0;
        for (char c : text) parBraces_ += c == '{' ? 1 : c == '}' ? -1 : 0;
        if (parBraces_ < 0) parBraces_ = 0;
        return;
    }
    parBraces_ = 0;
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return;
    const std::string key = text::Trim(text.substr(0, eq));
    const size_t q1 = text.find('"', eq), q2 = q1 == std::string::npos ? q1 : text.find('"', q1 + 1);
    if (q2 == std::string::npos) return;
    const std::string value = text.substr(q1 + 1, q2 - q1 - 1);
    if (key == "rcv/ver/main") {
        firmwareText_ = value.substr(0, 100);
        // The leading digits and dots make one number for comparing versions: 3.7.2 gives 3 *
        // 10000 + 7 * 100 + 2 = 30702. Missing parts count as 0, and text without a leading number
        // leaves firmware_ as it was.
        const std::string digits = value.substr(0, value.find_first_not_of("0123456789."));
        int a = 0, b2 = 0, c = 0;
        if (std::sscanf(digits.c_str(), "%d.%d.%d", &a, &b2, &c) >= 1) firmware_ = a * 10000 + b2 * 100 + c;
    } else if (key == "rcv/id") {
        // A repeated id is accepted, a different one throws: the file record has room for one
        // receiver.
        if (!receiverId_.empty() && receiverId_ != value)
            throw ExcpQRLDupReceiver(FormatText("rcv/id was changed:\n%s\n%s", receiverId_, value));
        receiverId_ = value;
    } else if (key == "rcv/ver/board") {
        board_ = value;
    } else if (key == "rcv/sn") {
        serial_ = value;
    } else if (key == "rcv/igs") {
        receiverType_ = value.substr(0, 20);
    }
}

// Takes the text between the ninth character and the words Receiver Log File, without blanks at
// either end. CreateFileRecord uses it as receiver type if rcv/igs gave none.
void TQVX_QRL_MsgReader::OnDescription(const uint8_t* b, int n) {
    const std::string text(reinterpret_cast<const char*>(b), static_cast<size_t>(n));
    if (text.find("RLOGF QRL") == std::string::npos) return;
    const size_t end = text.find("Receiver Log File");
    const std::string part = text.size() > 9 ? text.substr(9, end == std::string::npos ? std::string::npos : end - 9) : "";
    size_t a = 0, z = part.size();
    while (a < z && static_cast<unsigned char>(part[a]) <= ' ') ++a;
    while (z > a && static_cast<unsigned char>(part[z - 1]) <= ' ') --z;
    description_ = part.substr(a, z - a);
}

// Site, antenna, event and dynamic-mode texts: "_SIT=name", "_ANT=type",
// "_ANH=height", "_EVT", "_DYM"; the first of each kind holds.
void TQVX_QRL_MsgReader::OnNavigationText(const uint8_t* b, int n) {
    if (n < 6 || b[4] != 0) return;
    const std::string text(reinterpret_cast<const char*>(b + 5), static_cast<size_t>(n - 6));
    const std::string key = text.substr(0, 4);
    const size_t eq = text.find('=');
    const std::string value = eq == std::string::npos ? std::string() : text::Trim(text.substr(eq + 1));
    if (key == "_ANH" && !haveAntennaHeight_) {
        // "1.500S" is a slant height, "1.500V" or a bare number a vertical one.
        try {
            // The flag goes through a local variable, so a height that cannot be parsed changes
            // nothing and a later _ANH text can still be taken.
            bool slant = false;
            antennaHeight_ = ParseAntennaHeightText(value, slant);
            antennaSlant_ = slant;
            haveAntennaHeight_ = true;
        } catch (const std::exception&) {
        }
    } else if (key == "_ANT" && antennaName_.empty()) {
        antennaName_ = text::DecodeEightBit(value, 60);
    } else if (key == "_SIT" && siteName_.empty()) {
        siteName_ = text::DecodeEightBit(value, 60);
    } else if (key == "_EVT") {
        eventsPresent_ = true;
    } else if (key == "_DYM") {
        ++dynamicTexts_;
    }
}

// The highest letter sets the count: c alone gives 3 antennas. The last byte is not a letter and
// is left out.
void TQVX_QRL_MsgReader::OnAntennaCount(const uint8_t* b, int n) {
    for (int i = 0; i + 1 < n; ++i) {
        const int a = b[i] - 'a' + 1;
        if (a >= 1 && a <= kAntennas) antennaCount_ = std::max(antennaCount_, a);
    }
}

// Writes into the epoch of currentAntenna_. A clcType of 1 tells CompleteEpoch that the receiver
// supplied a position.
void TQVX_QRL_MsgReader::OnPosition(const uint8_t* b, int n) {
    if (n < 30 || !antennas_[static_cast<size_t>(currentAntenna_)].epoch) return;
    SolutionBlock& c = antennas_[static_cast<size_t>(currentAntenna_)].epoch->Coordinates;
    c.clcType = 1;
    c.X = Get<double>(b);
    c.Y = Get<double>(b + 8);
    c.Z = Get<double>(b + 16);
    c.Rms = Get<float>(b + 24);
    c.pdop = 1.0f;
    c.SolutionType = b[28];
}

void TQVX_QRL_MsgReader::OnPositionVelocity(const uint8_t* b, int n) {
    if (n < 46 || !antennas_[static_cast<size_t>(currentAntenna_)].epoch) return;
    TQVX_CustomEpoch& ep = *antennas_[static_cast<size_t>(currentAntenna_)].epoch;
    ep.Coordinates.clcType = 1;
    ep.Coordinates.X = Get<double>(b);
    ep.Coordinates.Y = Get<double>(b + 8);
    ep.Coordinates.Z = Get<double>(b + 16);
    ep.Coordinates.Rms = Get<float>(b + 24);
    ep.Velocity.vx = Get<float>(b + 28);
    ep.Velocity.vy = Get<float>(b + 32);
    ep.Velocity.vz = Get<float>(b + 36);
    ep.Velocity.Sigma = Get<float>(b + 40);
    ep.Velocity.Type = 1;
    ep.Coordinates.SolutionType = b[44];
}

void TQVX_QRL_MsgReader::OnTimeOffset(const uint8_t* b, int n) {
    if (n < 9 || !antennas_[static_cast<size_t>(currentAntenna_)].epoch) return;
    // The offset is turned from seconds into metres: 0.001 s is 299792.458 m.
    antennas_[static_cast<size_t>(currentAntenna_)].epoch->Coordinates.TOffset = Get<double>(b) * gnss::kSpeedOfLight;
}

void TQVX_QRL_MsgReader::OnDop(const uint8_t* b, int n) {
    if (n < 13 || !antennas_[static_cast<size_t>(currentAntenna_)].epoch) return;
    SolutionBlock& c = antennas_[static_cast<size_t>(currentAntenna_)].epoch->Coordinates;
    const float h = Get<float>(b), v = Get<float>(b + 4);
    c.hdop = h;
    // PDOP is not in the message and follows from its parts: 0.9 and 1.2 give 1.5.
    c.pdop = std::sqrt(h * h + v * v);
    c.tdop = Get<float>(b + 8);
}

// The attitude of the antenna platform: its time and the first quaternion terms.
void TQVX_QRL_MsgReader::OnRotation(const uint8_t* b, int n) {
    if (n < 21 || !antennas_[static_cast<size_t>(currentAntenna_)].epoch) return;
    RotationBlock& r = antennas_[static_cast<size_t>(currentAntenna_)].epoch->Rotation;
    r.Time = Get<int32_t>(b);
    r.q00 = Get<float>(b + 4);
    r.q01 = Get<float>(b + 8);
    r.q02 = Get<float>(b + 12);
    r.q12 = Get<float>(b + 16);
    r.Valid = true;
}

// Unpacks a message addressed to one antenna. The ids Aa to Ad lie side by side, so the difference
// is the antenna number from 0 to 3. Two bytes name the inner message, whose immediate handler
// gets the rest; without a handler it is skipped. A wrapper naming itself is refused, which
// prevents endless recursion.
void TQVX_QRL_MsgReader::OnAntennaWrapper(const uint8_t* b, int n) {
    currentAntenna_ = index_ - IdIndex("Aa");
    if (n < 3) return;
    const int inner = IdIndex(std::string_view(reinterpret_cast<const char*>(b), 2));
    if (inner >= kQrlIdCount || !immediate_[static_cast<size_t>(inner)] || inner == index_) return;
    // The inner body keeps the wrapper's trailer, which the inner handlers do not read.
    (this->*immediate_[static_cast<size_t>(inner)])(b + 2, n - 2);
}

// ---- raw epochs ----

void TQVX_QRL_MsgReader::DecodeRawEpoch(const uint8_t* b, int n, TQVX_CustomEpoch* epoch) {
    const int size = n - 2;  // without the two unchecked trailer bytes
    if (size < 12) throw ExceptionQVX("TQVX_QRL_MsgReader.RawMessage: bad header size");
    const uint16_t weekField = Get<uint16_t>(b + 2);
    const uint32_t ms = Get<uint32_t>(b + 4);
    const uint16_t layout = Get<uint16_t>(b + 10);
    const int top = weekField >> 13;
    if (top == 1 || top == 2) throw ExceptionQVX("TQVX_QRL_MsgReader.RawMessage: Not implemented yet");
    // Eleven bits hold the week less 1024: 1176 stands for week 2200. With other accepted values
    // of the top bits, CurrentTime stays as it is.
    if (top == 0)
        CurrentTime =
            gnss::models::GpsTimeWeekStart(gnss::models::WeekSecondsToGpsTime((weekField & 0x7FF) + 1024, 0)) + int64_t{ms} * 10;
    if (CurrentTime > lastTime_) lastTime_ = CurrentTime;
    if (firstFlag_ && CurrentTime != 0) {
        firstTime_ = CurrentTime;
        firstFlag_ = false;
    }
    if (!epoch) return;
    const int type = layout >> 13, count = (layout >> 8) & 0x1F;
    if ((layout >> 5) & 7) throw ExceptionQVX("TQVX_QRL_MsgReader.RawMessage: bad header size");
    // The low five bits give the bytes beyond the base size. Accepted are 10 + 4 = 14 for type 0,
    // 10 for type 1 and 6 for type 2, so the fixed offsets used below stay inside a record.
    const int base = type == 2 ? 6 : 10, recordSize = base + (layout & 0x1F);
    if (type > 2 || recordSize != (type == 0 ? 14 : type == 1 ? 10 : 6))
        throw ExceptionQVX("TQVX_QRL_MsgReader.RawMessage: bad SlotRec size");
    epoch->ClearSlots();
    epoch->GPSTime = CurrentTime;
    // Each satellite header is followed by its signal records.
    int at = 12;
    for (int i = 0; i < count; ++i) {
        if (at + 6 > size) throw ExceptionQVX("TQVX_QRL_MsgReader.RawMessage: bad header size");
        // Units of 0.02 m: 1100000000 is a range of 22000000 m. The signals below are stored as
        // small differences from it.
        const double range = Get<uint32_t>(b + at) * 0.02;
        const int rcv = b[at + 4], signalCount = (b[at + 5] & 7) + 1;
        at += 6;
        if (at + signalCount * recordSize > size) throw ExceptionQVX("TQVX_QRL_MsgReader.RawMessage: bad SlotRec size");
        const uint8_t* rec = b + at;
        // Moves past the records before a satellite can be skipped, so the next header is found in
        // either case.
        at += signalCount * recordSize;
        if (rcv > 70) continue;
        gnss::models::SatNumber sat;
        bool glonass = rcv >= 38;
        if (glonass)
            sat = gnss::models::MakeSatNumber(Get<uint16_t>(rec) >> 11, 2);
        else
            sat = gnss::models::MakeSatNumber(rcv, 1);
        if (sat == 0 || epoch->SlotOfSat(sat) >= 0) continue;
        ObsSlotRecord& s = epoch->Slot(epoch->AddSlot(sat));
        if (glonass) s.GlonassK = static_cast<int8_t>(rcv - 45);
        for (int k = 0; k < signalCount; ++k, rec += recordSize) {
            // The first record of a GLONASS satellite holds the slot number in this place, read
            // above from its top five bits, so its code offset is 0.
            const double codeOffset = glonass && k == 0 ? 0 : Get<int16_t>(rec) * 0.02;
            const int32_t word = Get<int32_t>(rec + 2);
            static constexpr int kBandOfCode[4] = {1, 2, 4, 3};
            const int signal = (word >> 9) & 7;
            if (signal > 3) throw ExceptionQVX("TQVX_QRL_MsgReader.RawMessage: no such code");
            const int band = kBandOfCode[signal], code = CodeItem(band);
            s.Items[code - 1].value = range + codeOffset;
            if (type <= 1) {
                // whole dB-Hz and tenths
                const double strength = (word & 0x3F) + (Get<uint16_t>(rec + 8) >> 12) * 0.1;
                s.Items[code - 1].quality = static_cast<uint8_t>(std::nearbyint(strength));
                SetFineStrength(s, band, strength);
            }
            s.Items[code].value = range + (word >> 12) * 0.0005;
            // Code, phase and Doppler lie side by side in Items. Bit n of Present stands for
            // Items[n - 1], so the code at code - 1 has bit code.
            s.Present |= (1u << code) | (1u << (code + 1));
            if (type == 0) {
                s.Items[code + 1].value = (Get<int32_t>(rec + 10) >> 7) * 0.001;
                s.Present |= 1u << (code + 2);
            }
        }
    }
    epoch->UpdateObsMask();
}

void TQVX_QRL_MsgReader::OnFirstRawTime(const uint8_t* b, int n) {
    DecodeRawEpoch(b, n, nullptr);
    throw ExpReaderEndProcess(GetStr(159));
}

void TQVX_QRL_MsgReader::OnRawTime(const uint8_t* b, int n) { DecodeRawEpoch(b, n, nullptr); }

// Handles a raw epoch from decoding to saving, for antenna 0. Its first epoch takes the file
// record made ahead if that is still free. The slots are cleared at the end, so that no later
// epoch finds them.
void TQVX_QRL_MsgReader::OnRawEpoch(const uint8_t* b, int n) {
    AntennaState& a = antennas_[0];
    if (!a.epoch) return;
    TQVX_CustomEpoch& ep = *a.epoch;
    DecodeRawEpoch(b, n, &ep);
    if (ep.SlotCount() == 0) return;
    if (ep.FileID == 0) {
        ep.FileID = fileIdForRaw_ != 0 ? fileIdForRaw_ : CreateFileRecord();
        a.fileId = ep.FileID;
        fileIdForRaw_ = 0;
    }
    for (int k = 0; k < ep.SlotCount(); ++k) a.systemMask[ep.Slot(k).System] |= ep.Slot(k).Present;
    a.sats |= ep.SeenSatellites();
    if (ComputePositions) {
        ep.FillSlotTimes();
        ep.SetEpochFlags(0);
        ComputeRawPosition(ep);
    }
    ep.FillSlotTimes();
    SaveEpoch(a, ep, Database);
    a.mask |= ep.EpochItemSet();
    ep.ClearSlots();
}

// rawFailed_ carries a failure over to the next epoch, and a success clears it. After a first
// failure one more attempt is made without the satellite that lacked an ephemeris; if that works,
// the failure does not count.
void TQVX_QRL_MsgReader::ComputeRawPosition(TQVX_CustomEpoch& ep) {
    std::string error;
    auto attempt = [&] {
        try {
            ep.ComputePositionAuto();
            rawFailed_ = false;
            return true;
        } catch (const ExcCancelledByUser&) {
            throw;
        } catch (const std::exception& e) {
            error = e.what();
            // A failed epoch keeps no position of an earlier one.
            ClearEpochStateRecord(ep.Solution);
            return false;
        }
    };
    if (attempt()) return;
    if (rawFailed_) {
        // Two raw epochs in a row without a position: the log has no usable
        // navigation data, and the rest is imported without positions.
        ComputePositions = false;
        Log(error);
        Log(GetStr(181));
        return;
    }
    rawFailed_ = true;
    const gnss::models::SatNumber missing = ep.Ephemerides() ? ep.Ephemerides()->LastMissing : gnss::models::SatNumber{0};
    // Leaving out a satellite that this epoch does not contain would change nothing, so there is
    // no second attempt.
    if (missing == 0 || !ep.SeenSatellites().test(missing)) return;
    // Once more without the satellite whose ephemeris was not found, for
    // this epoch only.
    const gnss::models::SatSet excluded = ep.ExcludedSatellites;
    gnss::models::SatSet without = excluded;
    without.set(missing);
    ep.SetExcludedSatellites(without);
    Log(FormatText(GetStr(476), int{missing}));
    attempt();
    ep.SetExcludedSatellites(excluded);
}

}  // namespace qvx
