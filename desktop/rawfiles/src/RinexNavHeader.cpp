// The header of a navigation file as the import keeps it: the version code,
// the system of bare satellite numbers and the GLONASS reference date, from
// what gnss/files' reader reads.
#include "rawfiles/RinexNavReader.h"

#include "core/Exceptions.h"
#include "gnss/files/FileKind.h"
#include "gnss/TimeScales.h"

#include <cctype>

namespace qvx {

int RinexVersionCodeOf(std::string_view versionLine) {
    const int code = gnss::files::RinexVersionCode(gnss::files::RinexVersionOf(versionLine));
    if (code == 0) throw ExceptionQVX::CreateFmt("Unsupportable rinex version %s", gnss::files::RinexVersionText(versionLine));
    return code;
}

RinexNavHeader ReadRinexNavHeader(gnss::files::RinexNavReader& reader) {
    RinexNavHeader h;
    gnss::files::NavHeader read;
    std::string error;
    const bool ok = reader.ReadHeader(
        read,
        [&h](const gnss::files::NavHeader& v) {
            // an unsupported version is refused at its line
            h.VersionCode = RinexVersionCodeOf(v.VersionText);
            return true;
        },
        error);
    if (!ok) throw ExceptionQVX::CreateFmt("Unsupportable rinex version %s", std::string());
    h.Version = read.Version;
    h.Kind = static_cast<char>(std::toupper(static_cast<unsigned char>(read.Kind)));
    // RINEX 2 files of one system give their satellites as bare numbers
    h.PresetSystem = h.Kind == 'G' ? 2 : h.Kind == 'H' ? 4 : h.Kind == 'L' ? 3 : 1;
    h.LeapSet = read.LeapSet;
    h.LeapSeconds = read.LeapSet ? read.LeapSeconds : 0;
    if (read.CorrectionSet) {
        h.ReferenceDate = EncodeGpsTime(read.CorrectionYear, read.CorrectionMonth, read.CorrectionDay, 0, 0, 0);
        h.ReferenceSet = true;
        h.GlonassCorrection = read.GlonassCorrection;
    }
    h.Iono = read.Iono;
    h.Notes = read.Notes;
    if (h.Kind == 'G' && !h.LeapSet && h.ReferenceSet) h.LeapSeconds = gnss::models::LeapSecondsAt(h.ReferenceDate);
    return h;
}

}  // namespace qvx
