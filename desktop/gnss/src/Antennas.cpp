/*
 * Replaces the stock antennas of the program's database with those of an SQLite file and turns
 * measured antenna heights into vertical ones. An import first reads the whole source into memory,
 * then deletes and inserts within one transaction, so a failed read leaves the old antennas in
 * place. Calibrations are stored under the index of their frequency in a fixed code table, not
 * under the code itself.
 */
#include "gnss/Antennas.h"

#include "gnss/Antenna.h"

#include "core/Exceptions.h"

#include <sqlbridge/ReadOnlyFile.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qvx {

namespace {

// Must stay in ascending order, because FrequencyIndex searches it by halving. The positions are
// stored in AntennaAPCV.Freq, so inserting a code in the middle would change the meaning of rows
// already written.
constexpr int kFrequencyCodes[20] = {1,   2,   5,   101, 102, 201, 205, 206, 207, 208,
                                     301, 302, 306, 307, 401, 402, 405, 406, 501, 505};

// ReadSource fills this by position from a braced list, so the order of the fields has to match
// the order of the values there.
struct SourceCalibration {
    int freq;
    double north, east, up, azi1, azi2, dazi;
    int nazi;
    double zen1, zen2, dzen;
    int nzen;
    std::string noazi, pcv;
};

struct SourceAntenna {
    std::string id, shortName, manufacturer, comment;
    double radius = 0, measurePointHeight = 0;
    std::vector<SourceCalibration> calibrations;
};

// Turns the line-separated table into one comma-separated line without apostrophes. The last
// character is dropped because a closing newline has just become a comma: "1.0\n2.0\n" gives
// "1.0,2.0,", then "1.0,2.0". The text is therefore expected to end in a newline.
std::string CleanPcv(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\'') continue;
        out += c == '\n' ? ',' : c;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

std::vector<SourceAntenna> ReadSource(const std::string& fileName) {
    const sqlbridge::ReadOnlyFile db(fileName);
    if (!db) throw ExceptionQVX("Can't open antenna database " + fileName);
    auto fail = [&](const sqlbridge::Statement& st) {
        return ExceptionQVX(std::string("Antenna database ") + fileName + ": " + st.Message());
    };
    auto prepare = [&](const char* sql) {
        sqlbridge::Statement st(db.Handle(), sql);
        if (!st.Ok()) throw fail(st);
        return st;
    };
    std::vector<SourceAntenna> out;
    auto ants = prepare("SELECT * FROM tab_Antennas;");
    int rc;
    while ((rc = ants.Step()) == SQLITE_ROW) {
        // Columns are taken by position from SELECT *, the highest being 6, so fewer than seven
        // cannot be read.
        if (ants.ColumnCount() < 7) throw ExceptionQVX("Antenna database " + fileName + ": too few columns");
        SourceAntenna a;
        a.id = ants.Text(0);
        a.shortName = ants.Text(2);
        a.manufacturer = ants.Text(3);
        a.comment = ants.Text(4);
        a.radius = ants.Double(5);
        a.measurePointHeight = ants.Double(6);
        out.push_back(std::move(a));
    }
    // Step also leaves the loop on an error. Without this test a half-read table would pass for a
    // complete one.
    if (rc != SQLITE_DONE) throw fail(ants);
    // An empty source is refused here, before the import has deleted anything.
    if (out.empty()) throw ExceptionQVX("There are no antennas in antenna database");
    // The constant 2 fills column 1, which is not read below, so the numbers used there jump from
    // 0 to 2. The statement is prepared once and then reset and bound again for each antenna.
    auto cal = prepare(
        "SELECT Freq, 2, NORTH, EAST, UP, AZI1, AZI2, DAZI, NAZI, ZEN1, ZEN2, DZEN, NZEN, NOAZI, PCV FROM "
        "tab_AzimuthPhaseCenterVariations WHERE Id = ? AND CalibrationType = 2");
    for (SourceAntenna& a : out) {
        cal.Reset();
        cal.BindText(1, a.id);
        while ((rc = cal.Step()) == SQLITE_ROW) {
            SourceCalibration c{cal.Int(0),     cal.Double(2), cal.Double(3), cal.Double(4),         cal.Double(5),
                                cal.Double(6),  cal.Double(7), cal.Int(8),    cal.Double(9),         cal.Double(10),
                                cal.Double(11), cal.Int(12),   cal.Text(13),  CleanPcv(cal.Text(14))};
            // A calibration with no zenith steps is left out.
            if (c.nzen == 0) continue;
            a.calibrations.push_back(std::move(c));
        }
        if (rc != SQLITE_DONE) throw fail(cal);
    }
    return out;
}

}  // namespace

// Finds the position of the largest listed code that does not exceed the given one. An unlisted
// code thus falls to its lower neighbour: 103 gives 4, the position of 102. Callers that need an
// exact match ask IsListedFrequency first, as the import does.
int FrequencyIndex(int code) {
    if (code < 1 || code > 505) throw ExceptionQVX::CreateFmt("Illegal frequency %d", code);
    int lo = 0, hi = 19;
    while (lo < hi) {
        // Rounds up so that the range shrinks at each step. With lo = 3 and hi = 4, rounding down
        // would give 3 again and lo = mid would loop forever.
        const int mid = (lo + hi + 1) / 2;
        if (kFrequencyCodes[mid] <= code)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

bool IsListedFrequency(int code) {
    for (int c : kFrequencyCodes)
        if (c == code) return true;
    return false;
}

// A vertical height to the reference point is returned without a query. The other cases need the
// antenna's row and throw if there is none. Radius and MeasurePointHeight are divided by 1000 to
// match the unit of Height, so 1.5 to the marker with a MeasurePointHeight of 50 gives 1.55.
double AntennaVerticalHeight(TXNV_Database& paramDatabase, const AntennaHeightDesc& antenna) {
    if (!antenna.Slant && antenna.ToReferencePoint) return antenna.Height;
    auto rs = paramDatabase.OpenRecordsetBound("SELECT Radius, MeasurePointHeight FROM Antenna WHERE ID = ?", {antenna.TypeName});
    if (rs->Eof())
        throw std::runtime_error(std::string(antenna.Slant ? "Antenna is slant" : "Antenna height is to marker") +
                                 " but I can' t find antenna " + antenna.TypeName + " in database");
    const dao::Variant radius = rs->GetValue("Radius"), mph = rs->GetValue("MeasurePointHeight");
    if (antenna.Slant) {
        // The one slant rule of the antenna unit: the measure point is where it is
        // however the height was taken, so its height counts as in the vertical case.
        return SlantToVertical(antenna.Height, radius.AsDouble() / 1000, mph.AsDouble() / 1000);
    }
    return antenna.Height + mph.AsDouble() / 1000;
}

// An empty file name means there is nothing to import and is not an error.
void ImportAntennaDatabase(TXNV_Database& database, const std::string& fileName, const progress::Report& progress) {
    if (fileName.empty()) return;
    const std::vector<SourceAntenna> source = ReadSource(fileName);
    database.BeginTrans();
    try {
        // User-defined antennas survive. The antennas go first, since the next two statements find
        // the correction rows to drop by their missing antenna.
        database.Execute("DELETE FROM Antenna WHERE UserDefined = False;");
        database.Execute("DELETE FROM AntennaCor WHERE AntennaID NOT IN (SELECT AntennaID FROM Antenna);");
        database.Execute("DELETE FROM AntennaAPCV WHERE AntennaID NOT IN (SELECT AntennaID FROM Antenna);");
        auto ants = database.OpenRecordset("SELECT * FROM Antenna");
        const int total = static_cast<int>(source.size());
        for (int i = 0; i < total; ++i) {
            // Runs inside the transaction, so an exception thrown by the callback undoes the
            // import. The fraction starts at 0 and stays below 1: with four antennas the last
            // report is 0.75.
            if (progress) progress(static_cast<double>(i) / total, {});
            const SourceAntenna& a = source[i];
            int antennaID = 0;
            try {
                ants->AddNew();
                ants->SetValue("ID", a.id);
                ants->SetValue("UserDefined", false);
                ants->SetValue("Manufacturer", a.manufacturer);
                ants->SetValue("ShortName", a.shortName);
                ants->SetValue("Radius", a.radius);
                ants->SetValue("MeasurePointHeight", a.measurePointHeight);
                ants->SetValue("Comment", a.comment);
                ants->SetValue("Visible", true);
                // The key of the new row is fetched while the row is still being added, because
                // the calibration rows below refer to it.
                antennaID = ants->GetInteger("AntennaID");
                ants->Update();
            } catch (const std::exception&) {
                // an ID a user antenna already has: that antenna stays the user's
                ants->CancelUpdate();
                // Also skips the calibrations, which would otherwise be stored without an antenna
                // of their own.
                continue;
            }
            for (const SourceCalibration& c : a.calibrations) {
                // a code the program does not list would be stored as another
                // frequency's calibration
                if (!IsListedFrequency(c.freq)) continue;
                try {
                    database.ExecuteBound(
                        "INSERT INTO AntennaAPCV (AntennaID, Freq, Abs, NORTH, EAST, UP, AZI1, AZI2, DAZI, NAZI, "
                        "ZEN1, ZEN2, DZEN, NZEN, NOAZI, PCV) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                        {antennaID, FrequencyIndex(c.freq), true, c.north, c.east, c.up, c.azi1, c.azi2, c.dazi, c.nazi, c.zen1,
                         c.zen2, c.dzen, c.nzen, c.noazi, c.pcv});
                } catch (const std::exception&) {
                    // a row that cannot be stored is skipped
                }
            }
        }
        database.CommitTrans();
    } catch (...) {
        database.Rollback();
        throw;
    }
}

}  // namespace qvx
