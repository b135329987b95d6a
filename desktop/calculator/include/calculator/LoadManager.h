// Reads an almanac file (GPS Yuma or SEM, GLONASS text or .agl) into table
// Almanach of the project database, one row per satellite and reference
// time; a newer load of the same almanac replaces its row. A bad value or a
// missing line is shown as a warning; the almanacs read before it stay.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/TimeScales.h"

#include <string>

namespace qvx {

class TQVX_Almanac;

enum AlmanacFileKind : int {
    afYuma = 1,
    afSem = 2,
    afGlonassText = 3,
    afProjectDatabase = 4,
    afAgp = 5,
    afGlonassAgl = 6,
};

class TMP_LoadManager {
public:
    TMP_LoadManager(int kind, std::string fileName, TXNV_Database* database, TXNV_Database* paramDatabase = nullptr);

    // 0 on success; non-zero when the reader stopped at a bad value, a
    // missing line or a bad header.
    int Load();

    int LoadYuma();
    int LoadSem();
    int LoadGlonassText();
    int LoadAgp() { return 0; }
    int LoadGlonassAgl();

    int Kind;
    std::string FileName;
    TXNV_Database* Database;
    TXNV_Database* ParamDatabase;

    // The full GPS week of a week number modulo 1024: the one within 512
    // weeks of FileWeek.
    static int FullGpsWeek(int week, int fileWeek);

private:
    // The reader of Kind, without the transaction Load puts around it.
    int LoadKind();
    // Shows the warning for a bad or missing field and raises.
    [[noreturn]] void RaiseBadValue(const std::string& field);
    [[noreturn]] void RaiseEndOfFile();
    void Insert(TQVX_Almanac& a);
    // The GPS week of the file's last-modification date (local calendar).
    int FileGpsWeek() const;
    int FileYear() const;
    gnss::models::GpsTime GpsAlmanacTime(int week, int toa) const;
    gnss::models::GpsTime GlonassTextAlmanacTime(int dna) const;
};

// The text of a bad .agl value: the English label, or the Russian one when
// the interface language is Russian.
std::string AglFieldText(int index, bool russian);

}  // namespace qvx
