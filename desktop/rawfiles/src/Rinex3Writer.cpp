#include "rawfiles/Rinex3Writer.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/ResStrings.h"
#include "rawfiles/RinexReader.h"
#include "rawfiles/SignalCodes.h"
#include "utils/GccBugs.h"

#include <algorithm>
#include <cmath>

namespace qvx {

const int kRinex3ListOrder[24] = {1, 2, 3, 19, 4, 5, 6, 20, 7, 8, 9, 21, 10, 11, 12, 22, 13, 14, 15, 23, 16, 17, 18, 24};

int Rinex3CodeForItem(int v, int system, int item) {
    if (item < 1 || item > 24) return 0;
    for (int code = 43; code <= gnss::models::kRinexObsCodeCount; ++code)
        if (Rinex3Item(v, system, code) == item) return code;
    return 0;
}

TQVX_Rinex3Writer::TQVX_Rinex3Writer(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_RinexObservations(database, paramDatabase) {
    Settings.Version = 8;
    Settings.Systems = static_cast<uint16_t>((1u << 1) | (1u << 2));
    MZ_GCC_BUG_IGNORE("-Wrestrict")  // GCC bug 105329: a short literal assigned to a std::string
    SystemText = "M";
    MZ_GCC_BUG_END
}

std::string TQVX_Rinex3Writer::FormatEventLine(gnss::models::GpsTime t, int flag, int count, double fraction) const {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    return gnss::files::ObsEpochLine(3, c.year, c.month, c.day, c.hour, c.minute,
                                     std::floor(c.seconds) + (fraction - std::trunc(fraction)), flag, count);
}

void TQVX_Rinex3Writer::PrepareObsTypes() {
    if (Settings.Systems == 0) throw ExceptionQVX(GetStr(303));
    const int v = Settings.Version;
    SelectOutputSatellites();
    for (int system = 1; system <= 8; ++system) {
        for (int code = 0; code <= gnss::models::kRinexObsCodeCount; ++code) items_[system][code] = Rinex3Item(v, system, code);
        for (int item = 1; item <= 24; ++item) codes_[system][item] = Rinex3CodeForItem(v, system, item);
    }
    // the file's own tracking codes where it was read with them (C1C stays C1C)
    if (Database && Facts.FileID > 0)
        for (const auto& [key, signal] : LoadSignalCodes(*Database, Facts.FileID)) {
            const auto [system, band] = key;
            if (system < 1 || system > 8 || band < 1 || band > 6) continue;
            for (int kind = 1; kind <= 4; ++kind) {
                const int code = gnss::models::RinexObsCodeIndex(std::string(1, "CLDS"[kind - 1]) + signal);
                if (code < 43 || !RinexVersionAllows(v, code)) continue;
                const int item = gnss::models::ObsSlotIndex(band, kind);
                const int was = codes_[system][item];
                if (was > 0) items_[system][was] = 0;
                codes_[system][item] = code;
                items_[system][code] = item;
            }
        }
    columnsPerSat_ = 0;
    for (int system = 1; system <= 8; ++system) {
        lists_[system].clear();
        systemCodes_[system].reset();
        if (!(Settings.Systems & (1u << system))) continue;
        for (int item : kRinex3ListOrder) {
            if (Facts.HasSystemItems && !ItemInSet(item, Facts.SystemItems[system])) continue;
            const int code = codes_[system][item];
            if (code == 0 || Settings.ExcludedCodes[system].test(static_cast<size_t>(code)) || !RinexVersionAllows(v, code))
                continue;
            lists_[system].push_back(code);
            systemCodes_[system].set(static_cast<size_t>(code));
        }
        if (systemCodes_[system].none()) DropSystem(system);
        columnsPerSat_ = std::max(columnsPerSat_, static_cast<int>(lists_[system].size()));
    }
    if (Settings.Systems == 0) throw ExceptionQVX(GetStr(303));
}

void TQVX_Rinex3Writer::WriteObsTypes() {
    for (int system = 1; system <= 8; ++system) {
        const auto& list = lists_[system];
        if (!(Settings.Systems & (1u << system)) || list.empty()) continue;
        std::vector<std::string> codes;
        for (const int c : list) codes.push_back(gnss::models::RinexObsCode(c));
        for (const auto& l : gnss::files::ObsTypeLines3(gnss::models::SystemIndexToLetter(system), codes)) WriteLine(l);
    }
}

void TQVX_Rinex3Writer::WriteEpochLine() {
    const auto taken = TakeEpochSatellites();
    if (taken.empty()) return;
    const gnss::models::GpsCalendarTime c = EpochLineTime();
    std::string line = gnss::files::ObsEpochLine(3, c.year, c.month, c.day, c.hour, c.minute, c.seconds, int{Epoch->EpochFlag},
                                                 static_cast<int>(taken.size()));
    const double clock = Epoch->Solution.TOffset;
    if (!Settings.NoClockOffset && std::isfinite(clock))
        line = gnss::files::WithClockOffset(3, line, clock / gnss::kSpeedOfLight);
    WriteLine(line);
}

void TQVX_Rinex3Writer::WriteObsLines() {
    std::string line;
    for (int slot : epochSlots_) {
        const int sat = Epoch->Slot(slot).Sat;
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat));
        std::vector<int>& counts = CountsOf(sat);
        line = gnss::files::SatelliteId(gnss::models::SystemIndexToLetter(system),
                                        gnss::models::SatNumberToPrn(static_cast<gnss::models::SatNumber>(sat)));
        const auto& list = lists_[system];
        for (size_t j = 0; j < list.size(); ++j)
            if (AppendObsField(line, slot, items_[system][list[j]],
                               Settings.ExcludedCodes[system].test(static_cast<size_t>(list[j]))))
                ++counts[j];
        WriteLine(line);
    }
}

void TQVX_Rinex3Writer::WriteSatelliteCounts() { WriteCountLines(true); }

void TQVX_Rinex3Writer::CollectPhaseShifts() { CollectPhaseCodes(); }

}  // namespace qvx
