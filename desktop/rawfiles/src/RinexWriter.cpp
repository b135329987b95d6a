#include "rawfiles/RinexWriter.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "rawfiles/RinexReader.h"

#include <algorithm>
#include <cmath>

namespace qvx {

TQVX_RinexWriter::TQVX_RinexWriter(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_RinexObservations(database, paramDatabase) {
    Settings.Version = 3;
    Settings.ProgramName = "Morvex";
    Settings.Systems = static_cast<uint16_t>((1u << 1) | (1u << 2));
    SystemText = "M (MIXED)";
}

std::string TQVX_RinexWriter::FormatEventLine(gnss::models::GpsTime t, int flag, int count, double fraction) const {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    return gnss::files::ObsEpochLine(2, c.year, c.month, c.day, c.hour, c.minute,
                                     std::floor(c.seconds) + (fraction - std::trunc(fraction)), flag, count);
}

void TQVX_RinexWriter::PrepareObsTypes() {
    if (Settings.Systems == 0) throw ExceptionQVX(GetStr(303));
    const int v = Settings.Version;
    SelectOutputSatellites();

    for (int system = 1; system <= 8; ++system)
        for (int code = 1; code <= 42; ++code) items_[system][code] = Rinex2Item(v, system, code);
    if (v >= 1 && v <= 3) {
        const int l1 = gnss::models::RinexObsCodeIndex("L1"), s1 = gnss::models::RinexObsCodeIndex("S1"), d1 = gnss::models::RinexObsCodeIndex("D1");
        const int l2 = gnss::models::RinexObsCodeIndex("L2"), s2 = gnss::models::RinexObsCodeIndex("S2"), d2 = gnss::models::RinexObsCodeIndex("D2");
        for (int system : {1, 2}) {
            const gnss::models::ObsSet set = Facts.SystemItems[system];
            if (Settings.CAPhaseDoppler) {
                items_[system][l1] = 2;
                items_[system][s1] = 19;
                if (gnss::models::InObsSet(3, set)) items_[system][d1] = 3;
            } else if (gnss::models::InObsSet(3, set) && !gnss::models::InObsSet(6, set)) {
                items_[system][d1] = 3;
            }
            // L2 of a file without the P-code phase (GLONASS and L2C receivers):
            // RINEX 2 has one L2, which then carries the civil signal's phase
            if (Facts.HasSystemItems && gnss::models::InObsSet(8, set) && !gnss::models::InObsSet(11, set)) {
                items_[system][l2] = 8;
                if (gnss::models::InObsSet(9, set) && !gnss::models::InObsSet(12, set)) items_[system][d2] = 9;
                if (ItemInSet(21, set) && !ItemInSet(22, set)) items_[system][s2] = 21;
            }
        }
    }

    codes_.clear();
    for (int system = 1; system <= 8; ++system) {
        systemCodes_[system].reset();
        if (!(Settings.Systems & (1u << system))) continue;
        for (int code = 1; code <= 42; ++code) {
            const int item = items_[system][code];
            if (!RinexVersionAllows(v, code) || Settings.ExcludedCodes[system].test(static_cast<size_t>(code)) || item == 0)
                continue;
            if (Facts.HasSystemItems && !ItemInSet(item, Facts.SystemItems[system])) continue;
            if (std::find(codes_.begin(), codes_.end(), code) == codes_.end()) codes_.push_back(code);
            systemCodes_[system].set(static_cast<size_t>(code));
        }
        if (systemCodes_[system].none()) DropSystem(system);
    }
    if (Settings.Systems == 0) throw ExceptionQVX(GetStr(303));
    columnsPerSat_ = static_cast<int>(codes_.size());
}

void TQVX_RinexWriter::WriteObsTypes() {
    std::vector<std::string> codes;
    for (const int c : codes_) codes.push_back(gnss::models::RinexObsCode(c));
    for (const auto& l : gnss::files::ObsTypeLines2(codes)) WriteLine(l);
}

void TQVX_RinexWriter::WriteWavelengthFactors() { WriteLine(gnss::files::WavelengthFactorLine(1, 1)); }

void TQVX_RinexWriter::WriteEpochLine() {
    const auto taken = TakeEpochSatellites();
    if (taken.empty()) return;
    const gnss::models::GpsCalendarTime c = EpochLineTime();
    std::vector<std::string> lines{gnss::files::ObsEpochLine(2, c.year, c.month, c.day, c.hour, c.minute, c.seconds,
                                                             int{Epoch->EpochFlag}, static_cast<int>(taken.size()))};
    for (size_t i = 0; i < taken.size(); ++i) {
        if (i > 0 && i % 12 == 0) lines.emplace_back(32, ' ');
        const gnss::models::SatNumber sat = static_cast<gnss::models::SatNumber>(Epoch->Slot(taken[i]).Sat);
        lines.back() += gnss::files::SatelliteId(gnss::models::SystemIndexToLetter(gnss::models::SatNumberToSystem(sat)), gnss::models::SatNumberToPrn(sat),
                                                 Settings.LeadingZeros);
    }
    const double clock = Epoch->Solution.TOffset;
    if (!Settings.NoClockOffset && std::isfinite(clock))
        lines[0] = gnss::files::WithClockOffset(2, lines[0], clock / gnss::kSpeedOfLight);
    for (const auto& l : lines) WriteLine(l);
}

void TQVX_RinexWriter::WriteObsLines() {
    std::string line;
    for (int slot : epochSlots_) {
        const int sat = Epoch->Slot(slot).Sat;
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat));
        std::vector<int>& counts = CountsOf(sat);
        line.clear();
        for (size_t j = 0; j < codes_.size(); ++j) {
            if (j > 0 && j % 5 == 0) {
                WriteLine(line);
                line.clear();
            }
            const int code = codes_[j];
            if (AppendObsField(line, slot, items_[system][code], Settings.ExcludedCodes[system].test(static_cast<size_t>(code))))
                ++counts[j];
        }
        WriteLine(line);
    }
}

// "PRN / # OF OBS" shows the blank form of the number whatever the epoch lines use.
void TQVX_RinexWriter::WriteSatelliteCounts() { WriteCountLines(false); }

void TQVX_RinexWriter::CollectPhaseShifts() { CollectPhaseCodes(); }

}  // namespace qvx
