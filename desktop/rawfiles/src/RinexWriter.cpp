/*
 * Writes the RINEX 2 parts of an observation export: the list of observation types, the epoch
 * lines and the value lines of each satellite. PrepareObsTypes has to run first, as it decides
 * which codes become columns and which slot item fills each of them per system. The order of
 * codes_ is then shared by the header, the value lines and the per-satellite counts, so it must
 * not change while a file is being written. SlotItem may still swap an item for a single
 * satellite.
 */
#include "rawfiles/RinexWriter.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "rawfiles/RinexReader.h"

#include <algorithm>
#include <cmath>

namespace qvx {

// Starts from the table Rinex2Item gives and redirects some L1 and L2 band codes to the signal the
// file really holds. The result is indexed by code, 1 to 42, with entry 0 unused and 0 meaning
// that the system has no such code.
std::array<int, 43> Rinex2ExportItems(int v, int system, gnss::models::ObsSet set, bool setKnown, bool caPhaseDoppler) {
    std::array<int, 43> items{};
    for (int code = 1; code <= 42; ++code) items[static_cast<size_t>(code)] = Rinex2Item(v, system, code);
    const gnss::SatSystem sys = gnss::SatSystemOf(system);
    // From version 4 on the C/A signal has codes of its own, such as LA, so nothing needs to share
    // a column there.
    if (v < 1 || v > 3 || (sys != gnss::SatSystem::Gps && sys != gnss::SatSystem::Glonass)) return items;
    const auto at = [&items](const char* code) -> int& {
        return items[static_cast<size_t>(gnss::models::RinexObsCodeIndex(code))];
    };
    // On request L1 and S1 take the C/A items whatever the file holds, while D1 moves only if item
    // 3 is there and otherwise stays on 6.
    if (caPhaseDoppler) {
        at("L1") = 2;
        at("S1") = 19;
        if (ItemInSet(3, set)) at("D1") = 3;
    } else {
        // the P-code band where the file holds it, else its C/A signal
        if (ItemInSet(3, set) && !ItemInSet(6, set)) at("D1") = 3;
        // A file with item 2 but not 5 gets L1 from 2; with both, L1 stays on 5. Without a known
        // set, absence proves nothing and the table's choice stands.
        if (setKnown && ItemInSet(2, set) && !ItemInSet(5, set)) at("L1") = 2;
        if (setKnown && ItemInSet(19, set) && !ItemInSet(20, set)) at("S1") = 19;
    }
    // L2 of a file without the P-code phase (GLONASS and L2C receivers):
    // RINEX 2 has one L2, which then carries the civil signal's phase
    if (setKnown && ItemInSet(8, set) && !ItemInSet(11, set)) {
        at("L2") = 8;
        // D2 and S2 can move only after L2 has, and each stays put if the file holds its own item
        // 12 or 22.
        if (ItemInSet(9, set) && !ItemInSet(12, set)) at("D2") = 9;
        if (ItemInSet(21, set) && !ItemInSet(22, set)) at("S2") = 21;
    }
    return items;
}

TQVX_RinexWriter::TQVX_RinexWriter(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_RinexObservations(database, paramDatabase) {
    Settings.Version = 3;
    Settings.ProgramName = "Morvex";
    // The bit number is the system index, so this selects systems 1 and 2 and bit 0 is unused.
    Settings.Systems = static_cast<uint16_t>((1u << 1) | (1u << 2));
    SystemText = "M (MIXED)";
}

std::string TQVX_RinexWriter::FormatEventLine(gnss::models::GpsTime t, int flag, int count, double fraction) const {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    // Whole seconds come from t and the decimals from the separate fraction: 30.2 s with a
    // fraction of 5.25 is written as 30.25.
    return gnss::files::ObsEpochLine(2, c.year, c.month, c.day, c.hour, c.minute,
                                     std::floor(c.seconds) + (fraction - std::trunc(fraction)), flag, count);
}

void TQVX_RinexWriter::PrepareObsTypes() {
    if (Settings.Systems == 0) throw ExceptionQVX(GetStr(303));
    const int v = Settings.Version;
    SelectOutputSatellites();

    for (int system = 1; system <= 8; ++system)
        items_[static_cast<size_t>(system)] =
            Rinex2ExportItems(v, system, Facts.SystemItems[system], Facts.HasSystemItems, Settings.CAPhaseDoppler);

    // Columns and system codes are rebuilt from nothing, so a second call doesn't add to the first
    // one's list.
    codes_.clear();
    for (int system = 1; system <= 8; ++system) {
        systemCodes_[system].reset();
        if (!(Settings.Systems & (1u << system))) continue;
        for (int code = 1; code <= 42; ++code) {
            const int item = items_[system][code];
            if (!RinexVersionAllows(v, code) || Settings.ExcludedCodes[system].test(static_cast<size_t>(code)) || item == 0)
                continue;
            if (Facts.HasSystemItems && !ItemInSet(item, Facts.SystemItems[system])) continue;
            // RINEX 2 has one type list for all systems, so codes_ is their union in order of
            // first use. A later system reuses columns already there and appends its new ones at
            // the end.
            if (std::find(codes_.begin(), codes_.end(), code) == codes_.end()) codes_.push_back(code);
            systemCodes_[system].set(static_cast<size_t>(code));
        }
        if (systemCodes_[system].none()) DropSystem(system);
    }
    // Checked again because systems left without a single code have been dropped since the first
    // test.
    if (Settings.Systems == 0) throw ExceptionQVX(GetStr(303));
    columnsPerSat_ = static_cast<int>(codes_.size());
}

void TQVX_RinexWriter::WriteObsTypes() {
    std::vector<std::string> codes;
    for (const int c : codes_) codes.push_back(gnss::models::RinexObsCode(c));
    for (const auto& l : gnss::files::ObsTypeLines2(codes)) WriteLine(l);
}

void TQVX_RinexWriter::WriteWavelengthFactors() { WriteLine(gnss::files::WavelengthFactorLine(1, 1)); }

// An epoch without satellites writes nothing. RINEX 2 value lines carry no satellite id, so they
// must follow in the order listed here.
void TQVX_RinexWriter::WriteEpochLine() {
    const auto taken = TakeEpochSatellites();
    if (taken.empty()) return;
    const gnss::models::GpsCalendarTime c = EpochLineTime();
    std::vector<std::string> lines{gnss::files::ObsEpochLine(2, c.year, c.month, c.day, c.hour, c.minute, c.seconds,
                                                             int{Epoch->EpochFlag}, static_cast<int>(taken.size()))};
    for (size_t i = 0; i < taken.size(); ++i) {
        // Twelve ids fit on a line, and the 32 blanks put later ids under the first ones. Testing
        // before the append means 13 satellites open a second line but 12 don't leave an empty
        // one.
        if (i > 0 && i % 12 == 0) lines.emplace_back(32, ' ');
        const gnss::models::SatNumber sat = static_cast<gnss::models::SatNumber>(Epoch->Slot(taken[i]).Sat);
        lines.back() += gnss::files::SatelliteId(gnss::models::SystemIndexToLetter(gnss::models::SatNumberToSystem(sat)),
                                                 gnss::models::SatNumberToPrn(sat), Settings.LeadingZeros);
    }
    const double clock = Epoch->Solution.TOffset;
    // Added after the ids are complete, since the offset stands behind them on the first line.
    // Dividing by the speed of light turns a length into seconds, and a value that isn't finite is
    // left out.
    if (!Settings.NoClockOffset && std::isfinite(clock))
        lines[0] = gnss::files::WithClockOffset(2, lines[0], clock / gnss::kSpeedOfLight);
    for (const auto& l : lines) WriteLine(l);
}

int TQVX_RinexWriter::SlotItem(int slot, int system, int item) const {
    // RINEX 2 has one phase, Doppler and strength a band: where a GPS or
    // GLONASS satellite lacks the column's signal it carries the band's other
    // one (C/A for P, L2C for P2 and back), as receivers of mixed trackings
    // and convbin write them
    const gnss::SatSystem sys = gnss::SatSystemOf(system);
    if (sys != gnss::SatSystem::Gps && sys != gnss::SatSystem::Glonass) return item;
    // Pairs work both ways and cover phase, Doppler and strength. Code items 1, 4, 7 and 10 are
    // missing on purpose of the format: C and P ranges have columns of their own and are never
    // swapped.
    static constexpr std::pair<int, int> kOther[] = {{2, 5}, {3, 6}, {19, 20}, {8, 11}, {9, 12}, {21, 22}};
    int other = 0;
    for (const auto& [a, b] : kOther) {
        if (item == a) other = b;
        if (item == b) other = a;
    }
    if (other == 0) return item;
    // Items up to 18 have a presence bit in the slot. Strengths have to be read, and there 0 and
    // 255 both count as absent.
    const auto holds = [&](int i) {
        if (i <= 18) return ((Epoch->Slot(slot).Present >> i) & 1u) != 0;
        ObsValue v;
        Epoch->GetObs(slot, i, v);
        return v.Value != 0 && v.Value != 255;
    };
    // The column's own item wins when present. If 5 is absent and 2 is held, the result is 2; if
    // both are absent, it remains 5.
    return !holds(item) && holds(other) ? other : item;
}

void TQVX_RinexWriter::WriteObsLines() {
    std::string line;
    for (int slot : epochSlots_) {
        const int sat = Epoch->Slot(slot).Sat;
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat));
        std::vector<int>& counts = CountsOf(sat);
        line.clear();
        for (size_t j = 0; j < codes_.size(); ++j) {
            // Five values go on a line, and breaking before the sixth keeps 5 or 10 columns from
            // leaving an extra line.
            if (j > 0 && j % 5 == 0) {
                WriteLine(line);
                line.clear();
            }
            const int code = codes_[j];
            const int item = SlotItem(slot, system, items_[system][code]);
            // Called for each column even if this system has no item for it or excludes the code,
            // because a skipped field would shift the values after it.
            if (AppendObsField(line, slot, item, Settings.ExcludedCodes[system].test(static_cast<size_t>(code)))) ++counts[j];
        }
        // Written even when it holds no values, as a reader expects the same number of lines for
        // each satellite.
        WriteLine(line);
    }
}

// "PRN / # OF OBS" shows the blank form of the number whatever the epoch lines use.
void TQVX_RinexWriter::WriteSatelliteCounts() { WriteCountLines(false); }

void TQVX_RinexWriter::CollectPhaseShifts() { CollectPhaseCodes(); }

}  // namespace qvx
