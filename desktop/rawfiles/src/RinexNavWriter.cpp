/*
 * Writes navigation and meteorological RINEX text files from the project's stored records.
 * CreateNavigationWriter picks a writer for one satellite system; its constructor copies the
 * settings of the shared writer and fixes the texts that differ by system and format version.
 * WriteNavFile then checks that there is something to write, creates the file, writes the header
 * and walks the ephemeris store, passing accepted records to WriteNavRecord. GLONASS has its own
 * WriteNavFile because its header and its time field need other data. The meteo writer stands
 * apart: it takes sensors and readings from the database and keeps one order of types for header
 * and records.
 */
#include "rawfiles/RinexNavWriter.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "gnss/EphemerisStore.h"
#include "gnss/BroadcastIono.h"

#include <charconv>
#include <cmath>

namespace qvx {

namespace {

// One row per system index. The version code decides which half applies: codes up to 4 take
// fileType, text2 and indent2, higher codes take text3, a common file type and an indent of four.
struct SystemTexts {
    int system;
    const char* fileType;  // version codes 1..4
    const char* text2;     // system text, codes 1..4
    const char* text3;     // system text, codes 5..9
    const char* letter;
    int indent2;  // orbit-line indent, codes 1..4
};

constexpr SystemTexts kTexts[] = {
    {1, "N: GPS NAV DATA", "", "G: GPS", "N", 3},
    {2, "GLONASS NAV DATA", "", "R: GLONASS", "G", 3},
    {3, "N: GNSS NAV DATA", "E: Galileo", "E: Galileo", "L", 4},
    {4, "H: GEO NAV MSG DATA", "", "S: SBAS Payload", "H", 3},
    {5, "N: GNSS NAV DATA", "I: IRNSS", "I: IRNSS", "I", 4},
    {7, "N: GNSS NAV DATA", "J: QZSS", "J: QZSS", "Q", 4},
    {8, "N: GNSS NAV DATA", "C: COMPASS", "C: COMPASS", "C", 4},
};

}  // namespace

// The table lookup comes after CopyFrom, as it replaces texts the copy brought along. A system
// without a row in kTexts keeps the copied texts and the four-blank indent.
TQVX_RinexNavigation::TQVX_RinexNavigation(const TQVX_RinexFiles& w, int system)
    : TQVX_RinexFiles(w.Database, w.ParamDatabase), System(system) {
    CopyFrom(w);
    UseDotSeparator = true;
    indent_ = "    ";
    // 2.11 GPS and GLONASS navigation files are written as 2.10
    const gnss::SatSystem s = gnss::SatSystemOf(system);
    // Changes this writer's own copy of the settings, and must precede the reading of v below,
    // which selects the texts and the indent.
    if (Settings.Version == 3 && (s == gnss::SatSystem::Gps || s == gnss::SatSystem::Glonass)) Settings.Version = 2;
    const int v = Settings.Version;
    for (const auto& t : kTexts) {
        if (t.system != system) continue;
        FileTypeText = v <= 4 ? t.fileType : "N: GNSS NAV DATA";
        SystemText = v <= 4 ? t.text2 : t.text3;
        Letter = t.letter;
        indent_ = std::string(v <= 4 ? static_cast<size_t>(t.indent2) : 4, ' ');
    }
    ContentLetters = gnss::models::SystemIndexToLetter(system) + "N";
}

// Gives null without an epoch or when the epoch's ephemerides are of another class, so callers
// must test it or go through StoredSatellites first.
TQVX_EphemArray* TQVX_RinexNavigation::Store() const {
    return Epoch ? dynamic_cast<TQVX_EphemArray*>(Epoch->Ephemerides()) : nullptr;
}

// Narrows the store's satellites to this writer's system. A missing store gives an empty set,
// which is what lets WriteNavFile use Store() without a null test once the set is known to be
// non-empty. Number 0 stands for no satellite and is not looked at.
gnss::models::SatSet TQVX_RinexNavigation::StoredSatellites() const {
    gnss::models::SatSet s;
    const TQVX_EphemArray* store = Store();
    if (!store) return s;
    for (int sat = 1; sat < 256; ++sat)
        if (store->AllSatellites().test(static_cast<size_t>(sat)) &&
            gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat)) == System)
            s.set(static_cast<size_t>(sat));
    return s;
}

void TQVX_RinexNavigation::WriteOrbitLine(double a, double b, double c, double d) {
    WriteLine(gnss::files::NavOrbitLine(indent_, a, b, c, d));
}

// The satellite and the epoch come from the record; a, b and c are the three numbers that follow
// them, and their meaning depends on the caller: clock terms for most systems, with a time as the
// third one for SBAS and GLONASS.
void TQVX_RinexNavigation::WriteFirstRecordLine(const gnss::models::EphemData& e, double a, double b, double c) {
    const gnss::models::GpsCalendarTime t = gnss::models::DecodeGpsTime(e.Time);
    using gnss::files::NavEpochLayout;
    // Galileo takes the RINEX 3 layout even under a version 2 code, QZSS then takes the version 2
    // layout with a system letter, and the others the plain version 2 layout.
    const NavEpochLayout layout = Settings.Version >= 5 || gnss::SatSystemOf(System) == gnss::SatSystem::Galileo
                                      ? NavEpochLayout::Rinex3
                                  : gnss::SatSystemOf(System) == gnss::SatSystem::Qzss ? NavEpochLayout::Rinex2Letter
                                                                                       : NavEpochLayout::Rinex2;
    WriteLine(gnss::files::NavFirstLine(layout, gnss::models::SystemIndexToLetter(gnss::models::SatNumberToSystem(e.Svprn)),
                                        gnss::models::SatNumberToPrn(e.Svprn), t.year, t.month, t.day, t.hour, t.minute,
                                        t.seconds, a, b, c));
}

// The alpha and beta terms go into a GPS file alone. No epoch, no ionosphere store or an empty one
// means no lines, not an error.
void TQVX_RinexNavigation::WriteIonoLines() {
    if (gnss::SatSystemOf(System) != gnss::SatSystem::Gps || !Epoch || !Epoch->IonoStore() || Epoch->IonoStore()->Count() == 0)
        return;
    const IonoData& d = Epoch->IonoStore()->Current();
    const double alpha[4] = {d.alpha[0], d.alpha[1], d.alpha[2], d.alpha[3]};
    const double beta[4] = {d.beta[0], d.beta[1], d.beta[2], d.beta[3]};
    for (const auto& l : gnss::files::GpsIonoLines(Settings.Version <= 3, alpha, beta)) WriteLine(l);
}

void TQVX_RinexNavigation::WriteHeaderTail() {
    WriteLeapSeconds();
    WriteIonoLines();
    WriteExtraHeaderLines();
}

// Both limits belong to the window: a record at exactly FirstTime - 72000000 ticks is kept, one
// tick earlier is left out. With the setting off no record is outside.
bool TQVX_RinexNavigation::OutsideTimeWindow(const gnss::models::EphemData& e) const {
    if (!Settings.NavTimeWindow) return false;
    return e.Time < Facts.FirstTime - 72000000 || e.Time > Facts.LastTime + 72000000;
}

void TQVX_RinexNavigation::WriteHeaderStart() {
    CreateOutputFile(BuildFileName());
    WriteVersionLine();
    WriteProgramLine();
}

void TQVX_RinexNavigation::WriteNavFile() {
    // SystemsWritten holds one bit per system index, so Galileo, index 3, is asked for by the
    // value 8. This test and the next come before WriteHeaderStart, so that a system not wanted or
    // not stored creates no file.
    if (!(SystemsWritten & (1u << System))) return;
    if (StoredSatellites().none()) return;
    WriteHeaderStart();
    WriteHeaderTail();
    WriteEndOfHeader();
    for (const gnss::models::EphemData& e : Store()->Records()) {
        if (e.SatCode != System || Settings.ExcludedSats.test(e.Svprn) || OutsideTimeWindow(e)) continue;
        // The first line of a record needs a system letter, so a satellite number that belongs to
        // no system is logged and passed over while the rest of the file goes on.
        if (gnss::models::SatSystemOfSat(e.Svprn) == gnss::SatSystem::None) {
            Log(FormatText("Bad USI: %d", int{e.Svprn}));
            continue;
        }
        WriteNavRecord(e);
    }
}

// Eight lines for GPS-like and Galileo records alike: the clock line, four orbit lines with the
// same fields for both, then three lines whose contents differ.
void TQVX_RinexNavigation::WriteNavRecord(const gnss::models::EphemData& e) {
    const bool galileo = gnss::SatSystemOf(System) == gnss::SatSystem::Galileo;
    WriteFirstRecordLine(e, e.af0, e.af1, e.af2);
    WriteOrbitLine(e.iode, e.crs, e.deltan, e.mo);
    WriteOrbitLine(e.cuc, e.ecc, e.cus, e.roota);
    WriteOrbitLine(e.toe, e.cic, e.Omega0, e.cis);
    WriteOrbitLine(e.io, e.crc, e.omega, e.Omegadot);
    // The accuracy, transmission time and fit interval as the navigation
    // file gave them; a record stored before they were kept gets the
    // former defaults (2 m, SISA unknown -1, 4 h) and its message time.
    const double sent = std::isnan(e.TransmitTime) ? double(e.tom) : e.TransmitTime;
    const bool stored = !std::isnan(e.TransmitTime);
    if (galileo) {
        // For Galileo the iodc field tells which message the record came from, and the written
        // number is a bit mask: 513 is 512 + 1, 517 is 512 + 4 + 1, 258 is 256 + 2. Another value
        // gives 0.
        const int sources = e.iodc == 1 ? 513 : e.iodc == 5 ? 517 : e.iodc == 2 ? 258 : 0;
        WriteOrbitLine(e.idot, sources, e.TocGpsWeek);
        // the RINEX health bits of the signal health and data validity the
        // record keeps (E1-B, E5b; E5a for F/NAV)
        const int h = e.Health;
        // Moves the packed health bits to their places in the file. With h = 23 (binary 010111)
        // and iodc 1 the parts are 1, 2, 64 and 128, together 195; with h = 5 and iodc 2 they are
        // 8 and 16, together 24.
        const int health = e.iodc == 2 ? ((h & 1) << 3) | (((h >> 2) & 3) << 4)
                                       : (h & 1) | (((h >> 2) & 3) << 1) | (((h >> 1) & 1) << 6) | (((h >> 4) & 3) << 7);
        WriteOrbitLine(std::isnan(e.Accuracy) ? -1.0 : e.Accuracy, health, e.tgd, e.galX);
        WriteOrbitLine(sent);
    } else {
        WriteOrbitLine(e.idot, gnss::SatSystemOf(System) == gnss::SatSystem::Qzss ? 2.0 : 1.0, e.TocGpsWeek, 0.0);
        WriteOrbitLine(std::isnan(e.Accuracy) ? 2.0 : e.Accuracy, e.Health, e.tgd, e.iodc);
        // a blank fit interval stays blank
        WriteOrbitLine(sent, stored ? e.FitInterval : 4.0);
    }
}

// State vectors instead of orbital elements: one line per axis with position, velocity and
// acceleration, the fourth column carrying health, frequency number and Aoi in turn.
void TQVX_SBASNavigation::WriteNavRecord(const gnss::models::EphemData& e) {
    // The store keeps state vectors in kilometres, as the file does.
    WriteFirstRecordLine(e, e.af0, e.af1, e.tom);
    WriteOrbitLine(e.pos[0], e.vel[0], e.acc[0], e.Health);
    WriteOrbitLine(e.pos[1], e.vel[1], e.acc[1], e.freqNum);
    WriteOrbitLine(e.pos[2], e.vel[2], e.acc[2], e.Aoi);
}

void TQVX_GLONASS3Navigation::WriteNavFile() {
    if (!(SystemsWritten & (1u << 2))) return;
    if (StoredSatellites().none()) return;
    const gnss::models::EphemData* first = nullptr;
    // The first GLONASS record supplies the time correction of the header, so it must be found
    // before the header is written.
    for (const gnss::models::EphemData& e : Store()->Records())
        if (e.SatCode == 2) {
            first = &e;
            break;
        }
    WriteHeaderStart();
    if (first) {
        if (Settings.Version <= 3) {
            const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(Facts.FirstTime);
            // The stored tGPS goes out with its sign turned, dated by the first observation time.
            WriteLine(gnss::files::GlonassTimeCorrectionLine(c.year, c.month, c.day, -first->tGPS));
        }
        WriteExtraHeaderLines();
        WriteLeapSeconds();
        WriteEndOfHeader();
    }
    for (const gnss::models::EphemData& e : Store()->Records()) {
        // Stricter than the general loop: the satellite must also be among those present in the
        // observations.
        if (e.SatCode != 2 || Settings.ExcludedSats.test(e.Svprn) || !Facts.SatsPresent.test(e.Svprn) || OutsideTimeWindow(e))
            continue;
        double f = e.Tk;
        if (Settings.Version <= 4) {
            // Up to version code 4 the field is a time of day, so a negative Tk is moved into the
            // day: -900 becomes 85500.
            if (f < 0) f += 86400;
        } else {
            // From code 5 on it is a time of week counted from Sunday in UTC: Wednesday, day 3,
            // with Tk = 900 gives 259200 + 900 = 260100.
            const int day = static_cast<int>(gnss::models::GpsTimeToDayNumber(GpsTimeToUtc(e.Time)) % 7);  // 0 = Sunday
            f = day * 86400.0 + e.Tk;
        }
        WriteFirstRecordLine(e, e.af0, e.af1, f);
        WriteOrbitLine(e.pos[0], e.vel[0], e.acc[0], e.Health);
        WriteOrbitLine(e.pos[1], e.vel[1], e.acc[1], e.freqNum);
        WriteOrbitLine(e.pos[2], e.vel[2], e.acc[2], e.Aoi);
        // RINEX 3.05 adds a fourth orbit line: status flags, L1/L2 group
        // delay difference, URAI and health flags. The store keeps none of
        // them: the flags blank, the delay and URAI their "unknown" values.
        if (Settings.Version >= 10) WriteLine(indent_ + std::string(19, ' ') + NavNumber(0.999999999999e9) + NavNumber(15));
    }
}

// GPS and Galileo, like an unlisted system, share the general class and need the index passed on;
// the other classes fix their system themselves.
std::unique_ptr<TQVX_RinexNavigation> CreateNavigationWriter(const TQVX_RinexFiles& w, int system) {
    switch (gnss::SatSystemOf(system)) {
        case gnss::SatSystem::Glonass:
            return std::make_unique<TQVX_GLONASS3Navigation>(w);
        case gnss::SatSystem::Sbas:
            return std::make_unique<TQVX_SBASNavigation>(w);
        case gnss::SatSystem::Irnss:
            return std::make_unique<TQVX_IRNSSNavigation>(w);
        case gnss::SatSystem::Qzss:
            return std::make_unique<TQVX_QZSSNavigation>(w);
        case gnss::SatSystem::Beidou:
            return std::make_unique<TQVX_COMPASSNavigation>(w);
        default:
            return std::make_unique<TQVX_RinexNavigation>(w, system);
    }
}

// --- meteo ------------------------------------------------------------------------

namespace {
// Indexed by the type number 1 to 10; entry 0 only fills the unused place.
const char* const kMeteoCodes[11] = {"", "PR", "TD", "HR", "ZW", "ZD", "ZT", "WD", "WS", "RI", "HI"};
}

// Finds the meteo header that belongs to the observation file. ObsTypes has one bit per type: the
// value 14 (bits 1, 2 and 3) gives types_ = 1, 2, 3, that is PR, TD and HR. Without a header the
// list stays empty.
TQVX_RinexMeteo::TQVX_RinexMeteo(const TQVX_RinexFiles& w) : TQVX_RinexFiles(w.Database, w.ParamDatabase) {
    CopyFrom(w);
    UseDotSeparator = true;
    FileTypeText = "METEOROLOGICAL DATA";
    Letter = "m";
    SystemText.clear();
    ContentLetters = "MM";
    meteo_ = std::make_unique<TQVX_Meteo>(Database);
    const int id = meteo_->FindMeteoID(Facts.FileID);
    if (id > 0) meteo_->LoadHeader(id);
    for (int type = 1; type <= 10; ++type)
        if (meteo_->MeteoID > 0 && (meteo_->ObsTypes & (1u << type))) types_.push_back(type);
}

TQVX_RinexMeteo::~TQVX_RinexMeteo() = default;

void TQVX_RinexMeteo::WriteMeteoFile() {
    if (meteo_->MeteoID <= 0) return;
    CreateOutputFile(BuildFileName());
    WriteVersionLine();
    WriteProgramLine();
    WriteMarkerLines();
    std::vector<std::string> codes;
    // The header's list of codes and the values of the records both follow types_, which ties a
    // column to its type.
    for (int type : types_) codes.emplace_back(kMeteoCodes[type]);
    for (const std::string& l : gnss::files::MetTypeLines(codes)) WriteLine(l);
    for (int type : types_) {
        const auto& s = meteo_->Sensors[static_cast<size_t>(type)];
        WriteLine(gnss::files::MetSensorTypeLine(s.Model, s.SensorType, std::isnan(s.Accuracy) ? 0.0 : double{s.Accuracy},
                                                 kMeteoCodes[type]));
    }
    for (int type : types_) {
        const auto& s = meteo_->Sensors[static_cast<size_t>(type)];
        // A NaN X marks a sensor without a position; its line is left out.
        if (std::isnan(s.X)) continue;
        WriteLine(gnss::files::MetSensorPositionLine(s.X, s.Y, s.Z, std::isnan(s.H) ? 0.0 : double{s.H}, kMeteoCodes[type]));
    }
    // The pressure sensor gets a position line in any case, with zeros where none is stored.
    if (std::isnan(meteo_->Sensors[mtPR].X)) WriteLine(gnss::files::MetSensorPositionLine(0, 0, 0, 0, "PR"));
    WriteEndOfHeader();

    meteo_->SetRecordset(
        Database->OpenRecordsetBound("SELECT MeteoObs.MeteoID, MeteoObs.GPSTime, MeteoData.Type, MeteoData.Data FROM "
                                     "MeteoObs INNER JOIN MeteoData ON MeteoObs.ObsID = MeteoData.ObsID WHERE "
                                     "(MeteoObs.MeteoID=?) ORDER BY MeteoObs.GPSTime, MeteoData.Type;",
                                     {meteo_->MeteoID}),
        true);
    // ReadNext returns true at the end of the data, hence the negation.
    while (!meteo_->ReadNext()) {
        const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(meteo_->CurrentTime);
        std::vector<double> values;
        for (int type : types_) values.push_back(meteo_->Current[static_cast<size_t>(type)]);
        // The year is cut to two digits (2024 to 24) and the seconds are rounded to a whole number
        // (29.6 to 30).
        for (const std::string& line : gnss::files::MetRecordLines(c.year % 100, c.month, c.day, c.hour, c.minute,
                                                                   static_cast<int>(std::nearbyint(c.seconds)), values))
            WriteLine(line);
    }
}

}  // namespace qvx
