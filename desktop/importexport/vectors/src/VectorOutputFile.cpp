/*
 * Writes each vector solution as a binary file of fixed size, with numbers and texts at fixed
 * offsets. WriteAll walks the manager's solutions and WriteSolution handles one: it checks both
 * ends, takes the time, has BuildFile lay out the bytes and stores them under the name from
 * OFileName. Solutions lacking an end are returned as messages, while a failed write throws and
 * ends the run. InstallVectorFileWriter registers all this as the program's vector file writer and
 * shows the messages to the user.
 */
#include "importexport/VectorOutputFile.h"

#include "importexport/VectorExportSupport.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/LeapSecondsDatabase.h"
#include "core/ResStrings.h"
#include "gnss/TimeScales.h"
#include "gnss/SatArray.h"
#include "gnss/SatelliteSlots.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <bit>
#include <cstring>
#include <filesystem>

namespace qvx {

namespace {

// Field writers at fixed offsets of a zeroed buffer, little-endian whatever the host.
class Fields {
public:
    // Keeps a reference, so the buffer must outlive this object. Offsets are not checked against
    // its size; the caller must stay inside it.
    explicit Fields(std::vector<uint8_t>& bytes) : b_(bytes) {}
    // Only the low 16 bits are kept: 70000 would be stored as 4464.
    void Int16(size_t at, int v) { Unsigned(at, static_cast<uint16_t>(static_cast<int16_t>(v)), 2); }
    void Int32(size_t at, int32_t v) { Unsigned(at, static_cast<uint32_t>(v), 4); }
    void Single(size_t at, double v) { Unsigned(at, std::bit_cast<uint32_t>(static_cast<float>(v)), 4); }
    void Double(size_t at, double v) { Unsigned(at, std::bit_cast<uint64_t>(v), 8); }
    // The first n bytes of the text, the rest of the field zero.
    void Text(size_t at, const std::string& text, size_t n) {
        // A text that fills its field has no terminating zero. Shorter ones end in zeros only
        // because the buffer starts zeroed, so a field should be written once.
        std::memcpy(b_.data() + at, text.data(), std::min(n, text.size()));
    }

private:
    void Unsigned(size_t at, uint64_t v, int size) {
        // The lowest byte goes first, so 0x1234 is stored as 34 12. Writing byte by byte also
        // allows unaligned offsets, such as the double at 62 in the header.
        for (int i = 0; i < size; ++i) b_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
    std::vector<uint8_t>& b_;
};

void WeekAndSeconds(int64_t t, int& week, double& seconds) {
    int64_t tow = 0;
    GPSTimeToWeekTow(t, week, tow);
    seconds = static_cast<double>(tow) / gnss::models::kTicksPerSecond;
}

// Goes from the record set's file to its receiver. No database or no matching row gives an empty
// text, which leaves the field zero.
std::string ReceiverNumberOf(TQVX_ProcessManager& manager, const TQVX_Recordset& r) {
    TXNV_Database* db = manager.ProjectDatabase();
    if (!db) return {};
    auto rs = db->OpenRecordsetBound(
        "SELECT Rc.ReceiverNumber FROM RinexFiles RF INNER JOIN Receiver Rc ON RF.ReceiverID = Rc.ReceiverID "
        "WHERE RF.FileID = ?",
        {r.FileID});
    return rs->Eof() ? std::string() : rs->GetString("ReceiverNumber");
}

// Site names become part of a file name: no folder separators or parent steps.
std::string FileNamePart(std::string name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '/') continue;
        if (name[i] == '.' && i + 1 < name.size() && name[i + 1] == '.') {
            ++i;
            continue;
        }
        out += name[i];
    }
    return out;
}

}  // namespace

TQVX_O_Writer::TQVX_O_Writer(TQVX_ProcessManager& manager, std::string folder) : manager_(manager), folder_(std::move(folder)) {
    // An empty folder stays empty, so the file name is then relative to the current directory.
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

std::vector<int16_t> TQVX_O_Writer::ListedSatellites(TQVX_Solution& solution) {
    std::vector<int16_t> out;
    TQVX_SatArrayNew& sats = solution.GetSatellites();
    for (int i = 0; i < sats.Count(); ++i) {
        const TQVX_SatNew& s = sats.Items(i);
        if (s.IsExcluded() || !s.IsHealthy() || !s.IsUsed()) continue;
        // The range is tested before the number is cast and looked up. Of system 1, numbers 1 to
        // 24 pass and 25 does not.
        if (s.Number < 1 || s.Number >= 25 ||
            gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(s.Number)) != 1)
            continue;
        out.push_back(static_cast<int16_t>(s.Number));
    }
    return out;
}

// The extension is the day of year on which the solution starts, padded to three digits: sites
// AAAA and BBBB on day 7 give OAAAABBBB.007. Throws when an end is missing.
std::string TQVX_O_Writer::OFileName(TQVX_Solution& solution) const {
    RSolutionEnds ends;
    std::string reason;
    if (!SolutionEnds(solution, ends, reason)) throw ExceptionQVX(SkippedSolutionText(solution, reason));
    int year = 0, doy = 0;
    GPSTimeToYearDoy(solution.GPSTimeBeg, year, doy);
    char day[16];
    std::snprintf(day, sizeof day, "%03d", doy);
    return folder_ + "O" + FileNamePart(ends.Base->SiteName) + FileNamePart(ends.Rover->SiteName) + "." + day;
}

// The write time is a parameter, so the clock is not read here. WriteSolution has already checked
// the ends; the throw covers direct callers.
std::vector<uint8_t> TQVX_O_Writer::BuildFile(TQVX_Solution& s, int64_t writeTime) {
    RSolutionEnds ends;
    std::string reason;
    if (!SolutionEnds(s, ends, reason)) throw ExceptionQVX(SkippedSolutionText(s, reason));
    // Whatever is not written below stays zero in the file.
    std::vector<uint8_t> bytes(kOFileSize, 0);
    Fields f(bytes);
    // Header.
    f.Text(0, "VECTOR FILE", 12);
    f.Int16(12, 1);
    f.Text(14, GetStr(209), 10);
    f.Text(24, ProgramFileVersion() + " Zava", 8);
    const TQVX_ProjectProperties* props = manager_.Properties();
    f.Text(32, props ? props->ProjectName : std::string(), 26);
    int week = 0;
    double seconds = 0;
    WeekAndSeconds(writeTime, week, seconds);
    f.Int16(60, week);
    f.Double(62, seconds);
    f.Single(70, static_cast<double>(s.Vector->CommonRecordingInterval()) / gnss::models::kTicksPerSecond);
    f.Int16(74, 1);
    f.Int16(76, 3);
    f.Int16(78, 1);
    // Vector record: the two ends.
    const size_t r = kOFileHeaderSize;
    // Both ends share this layout. Its last field starts at 122 and takes 8 bytes, so a block is
    // 130 bytes long and the rover's begins right where the base's stops.
    auto end = [&](size_t at, const TQVX_Site& site, const TQVX_Recordset& rec) {
        f.Text(at + 0, site.SiteName, 6);
        f.Text(at + 6, rec.Name, 26);
        f.Text(at + 32, ReceiverNumberOf(manager_, rec), 4);
        // An end without an antenna gets an empty serial number and zero offsets.
        const TQVX_Antenna* a = rec.Antenna.get();
        f.Text(at + 36, a ? a->SerialNumber : std::string(), 4);
        f.Single(at + 74, a ? a->VerticalHeight() : 0.0);
        f.Single(at + 78, a ? a->Radius : 0.0);
        f.Single(at + 82, a ? a->DeltaH : 0.0);
        f.Single(at + 86, a ? a->DeltaN : 0.0);
        f.Single(at + 90, a ? a->DeltaE : 0.0);
        f.Double(at + 106, site.X);
        f.Double(at + 114, site.Y);
        f.Double(at + 122, site.Z);
    };
    end(r + 0, *ends.Base, *ends.BaseRecordset);
    end(r + 130, *ends.Rover, *ends.RoverRecordset);
    // The second solution block; the first stays zero.
    const size_t b = r + 1194;
    // The rover position is the base site plus the solved vector, not the rover site's stored
    // coordinates.
    f.Double(b + 0, ends.Base->X + s.dX);
    f.Double(b + 8, ends.Base->Y + s.dY);
    f.Double(b + 16, ends.Base->Z + s.dZ);
    f.Int32(b + 24, s.NumMeas);
    f.Int32(b + 28, s.NumUsed);
    const std::vector<int16_t> sats = ListedSatellites(s);
    // The list starts at 36 with two bytes per entry, so 408 entries end at 36 + 816 = 852,
    // exactly where SX is written. A higher cap would run into it. The stored count is the capped
    // one.
    const size_t listed = std::min<size_t>(sats.size(), 408);
    f.Int16(b + 32, static_cast<int>(listed));
    for (size_t i = 0; i < listed; ++i) f.Int16(b + 36 + 2 * i, sats[i]);
    f.Single(b + 852, s.SX);
    f.Single(b + 856, s.SY);
    f.Single(b + 860, s.SZ);
    f.Single(b + 864, s.RmsResID);
    f.Single(b + 868, s.CXY);
    f.Single(b + 872, s.CXZ);
    f.Single(b + 876, s.CYZ);
    f.Double(b + 904, s.dX);
    f.Double(b + 912, s.dY);
    f.Double(b + 920, s.dZ);
    f.Single(b + 928, s.ContrastRatio);
    f.Int16(b + 932, s.NumFixed);
    // The span of the solution.
    int weekBeg = 0, weekEnd = 0;
    double sowBeg = 0, sowEnd = 0;
    // Each end of the span carries its own week, so a solution may cross a week boundary: second
    // 604790 of one week to second 10 of the next is 20 seconds.
    WeekAndSeconds(s.GPSTimeBeg, weekBeg, sowBeg);
    WeekAndSeconds(s.GPSTimeEnd, weekEnd, sowEnd);
    f.Int16(r + 2128, weekBeg);
    f.Int16(r + 2132, weekEnd);
    f.Double(r + 2136, sowBeg);
    f.Double(r + 2152, sowEnd);
    f.Int16(r + 2168, 1);
    f.Int16(r + 2170, 1);
    return bytes;
}

// Returns false with a reason only when an end is missing. Failures while writing come out as
// exceptions.
bool TQVX_O_Writer::WriteSolution(TQVX_Solution& solution, std::string& reason) {
    RSolutionEnds ends;
    if (!SolutionEnds(solution, ends, reason)) return false;
    // The moment of writing on the GPS scale: the clock's UTC plus the leap seconds.
    const int64_t utc = CurrentGpsTime();
    // The leap second count is in whole seconds and times are in ticks, hence the factor; 18 leap
    // seconds move the time on by 18 * kTicksPerSecond.
    const int64_t now = utc + static_cast<int64_t>(gnss::models::LeapSecondsAt(utc)) * gnss::models::kTicksPerSecond;
    const std::vector<uint8_t> bytes = BuildFile(solution, now);
    // Built from iterators, the string keeps the zero bytes that fill much of the file; a C string
    // would stop at the first one.
    WriteFileReplacing(OFileName(solution), std::string(bytes.begin(), bytes.end()));
    return true;
}

std::vector<std::string> TQVX_O_Writer::WriteAll() {
    std::vector<std::string> skipped;
    TQVX_ObjectList& list = manager_.Solutions();
    for (int i = 0; i < list.Count(); ++i) {
        auto* s = static_cast<TQVX_Solution*>(list.Items(i));
        // Other vector types are passed over silently and do not appear among the skipped
        // messages.
        if (s->VectorType != 0) continue;
        std::string reason;
        if (!WriteSolution(*s, reason)) skipped.push_back(SkippedSolutionText(*s, reason));
    }
    return skipped;
}

std::vector<std::string> WriteVectorFiles(TQVX_ProcessManager& manager, const std::string& folder) {
    TQVX_O_Writer writer(manager, folder);
    return writer.WriteAll();
}

void InstallVectorFileWriter() {
    // The lambda captures nothing, so it can stay registered without depending on the lifetime of
    // any object. All skipped solutions are joined into one message, and nothing is shown when
    // there are none.
    SetVectorFileWriter([](TQVX_ProcessManager& manager, const std::string& folder) {
        const std::vector<std::string> skipped = WriteVectorFiles(manager, folder);
        std::string text;
        for (const std::string& line : skipped) text += (text.empty() ? "" : "\n") + line;
        if (!text.empty()) manager.Host().ShowError(text);
    });
}

}  // namespace qvx
