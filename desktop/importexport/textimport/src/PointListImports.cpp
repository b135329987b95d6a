/*
 * Imports point lists from text files, read through a coordinate template, into one of three
 * destinations: the ReferencePoint table, a control point target, or a loc.csv handed to a device
 * link. The three imports share one path: TTemplateLineReader gives a line, SplitLineByText cuts
 * it into cells, the roles of the template's fields say what a cell means, and unreadable cells go
 * to a TImportLog. Each has a finish lambda that has to run after success and after an error
 * alike, since it hides the progress window and deals with the log. They differ in what a bad cell
 * costs, from a zero value to the whole row.
 */
#include "importexport/PointListImports.h"
#include "utils/Text.h"

#include "importexport/CoordTemplate.h"
#include "importexport/TextImport.h"

#include "coordsys/AngleInput.h"
#include "coordsys/QcsFiles.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace qvx {

namespace {

// The last field of the template having each role (-1 none).
std::array<int, kImportRoleCount> LastFieldOfRoles(const TQVX_CoordTemplate& tmpl) {
    std::array<int, kImportRoleCount> at;
    at.fill(-1);
    // A DestID of kImportRoleCount or more would index past the array, so such a field gets no
    // entry.
    for (size_t i = 0; i < tmpl.Fields.size(); ++i)
        if (tmpl.Fields[i].DestID < kImportRoleCount) at[tmpl.Fields[i].DestID] = static_cast<int>(i);
    return at;
}

// Null means that the template has no column for the role or that the row is too short to reach
// it. Otherwise the pointer refers into cells and lasts only as long as that vector is left
// unchanged.
const std::string* Cell(const std::vector<std::string>& cells, const std::array<int, kImportRoleCount>& at, int role) {
    const int i = at[role];
    return i >= 0 && static_cast<size_t>(i) < cells.size() ? &cells[static_cast<size_t>(i)] : nullptr;
}

// Lets the imports report progress without testing for a manager each time: with a null manager
// every call does nothing.
class TProgressRun {
public:
    explicit TProgressRun(TQVX_ProcessManager* manager) : manager_(manager) {}
    void Show(const std::string& caption, bool cancel) {
        if (!manager_) return;
        manager_->ShowProgress(caption);
        // The window is asked for only after ShowProgress, and may still be null.
        if (!cancel && manager_->ProgressWindow()) manager_->ProgressWindow()->SetCancelEnabled(false);
    }
    void Step(double fraction) {
        if (manager_) manager_->StepProgress(fraction);
    }
    void Hide() {
        if (manager_) manager_->HideProgress();
    }

private:
    TQVX_ProcessManager* manager_;
};

}  // namespace

// --- reference points ---------------------------------------------------------------

TReferenceImportResult ImportReferencePointFile(const std::string& fileName, TXNV_Database& database, int32_t groupID,
                                                const TQVX_CoordTemplate* tmpl, const TQVX_YQVCoordSys* system,
                                                TQVX_ProcessManager* manager) {
    // Each line is parsed, converted to earth-centred coordinates, checked for a duplicate name
    // and written. Without a template or a system the result stays empty and the database is not
    // touched.
    TReferenceImportResult result;
    if (!tmpl || !system) return result;
    const auto at = LastFieldOfRoles(*tmpl);
    const char sep = tmpl->DecimalSeparator ? tmpl->DecimalSeparator : '.';
    // A groupID of 0 means the group found by the template's name. The caller gets the ID actually
    // used back in the result, and the duplicate check below relies on it.
    result.GroupID = groupID != 0 ? groupID : TQVX_Fiducial::GetGroupID(&database, tmpl->TemplateName);
    const std::string coordSys = WriteCoordSysXml(*system, "");
    // Without any coordinate column no point can be made. The file is still read, so lines with
    // too few fields are logged even then.
    const bool hasCoordinates = at[irFirst] >= 0 || at[irSecond] >= 0 || at[irHeight] >= 0 || at[irLatMin] >= 0 ||
                                at[irLatSec] >= 0 || at[irLonMin] >= 0 || at[irLonSec] >= 0;
    TImportLog log;
    TProgressRun progress(manager);
    // One transaction for the run; the points written before an error are
    // committed with it, as a run without one would have kept them.
    ScopedTransaction transaction(database);
    auto finish = [&] {
        transaction.Commit();
        progress.Hide();
        FinishImportLog(log, ImportLogFolder(manager));
    };
    try {
        progress.Show("Import Process --- ", false);
        TTemplateLineReader reader(fileName, true);
        std::string line;
        while (reader.Next(line)) {
            const int n = reader.LineNumber();
            const std::vector<std::string> cells = SplitLineByText(line, *tmpl);
            if (cells.empty()) continue;
            // Only too few cells are a fault; extra ones at the end of a line are ignored.
            if (cells.size() < tmpl->Fields.size()) {
                log.Add("String = " + std::to_string(n) + " - Fields template more then fields file");
                continue;
            }
            if (!hasCoordinates) continue;
            bool bad = false;
            // Reads one cell into v, which keeps its initial 0 when the template lacks the role or
            // the row lacks the cell. An unreadable cell is logged and counts as 0, and it costs
            // the row only when it is a horizontal coordinate or its minutes or seconds. So "abc"
            // as Z still gives a point with height 0, while "abc" as N gives none.
            auto number = [&](int role, const char* label, bool coordinate, double& v) {
                const std::string* c = Cell(cells, at, role);
                if (!c) return;
                // An empty sigma is an absent one (0), not a fault.
                const bool optional = role == irSigmaFirst || role == irSigmaSecond || role == irSigmaHeight;
                if (optional && text::Trim(*c).empty()) return;
                const bool ok = coordinate ? ParseCoordValue(system, *c, v) : ReadPlainNumber(*c, sep, v);
                if (ok) return;
                log.AddCell(n, label, *c);
                v = 0;
                if (role != irHeight && role != irSigmaFirst && role != irSigmaSecond && role != irSigmaHeight) bad = true;
            };
            double first = 0, second = 0, height = 0, latMin = 0, latSec = 0, lonMin = 0, lonSec = 0;
            double sigma[3] = {0, 0, 0};
            number(irFirst, "N", true, first);
            number(irLatMin, "LatMin", false, latMin);
            number(irLatSec, "LatSec", false, latSec);
            number(irSecond, "Y", true, second);
            number(irLonMin, "LonMin", false, lonMin);
            number(irLonSec, "LonSec", false, lonSec);
            number(irHeight, "Z", false, height);
            number(irSigmaFirst, "SN", false, sigma[0]);
            number(irSigmaSecond, "SE", false, sigma[1]);
            number(irSigmaHeight, "SU", false, sigma[2]);
            // A blank type is 0 without a log entry; an unreadable one is logged and becomes 0,
            // and the point is kept.
            int64_t type = 0;
            if (const std::string* c = Cell(cells, at, irType); c && !text::Trim(*c).empty() && !ReadWholeNumber(*c, type)) {
                log.AddCell(n, "Type", *c);
                type = 0;
            }
            // Tested only after all the cells were read, so one pass logs every unreadable cell of
            // the row.
            if (bad) continue;
            const std::string* nameCell = Cell(cells, at, irName);
            const std::string name = ImportPointName(nameCell ? *nameCell : std::string(), *tmpl, n);
            double a = CombineAngle(first, latMin, latSec, first < 0 ? -1 : 1);
            double b = CombineAngle(second, lonMin, lonSec, second < 0 ? -1 : 1);
            double c = height;
            system->FromDisplayUnits(a, b, c, true);
            // Starting from NAN means that a conversion which leaves a value unset is caught by
            // the check below, just like one that yields an infinite result.
            double x = NAN, y = NAN, z = NAN;
            system->ToXYZ(a, b, c, x, y, z);
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
                log.AddNotConverted(n);
                continue;
            }
            // Names have to be unique within the group only. The query runs on the database that
            // already holds this run's points, so the second of two rows with the same name in the
            // file is logged and left out as well.
            auto same = database.OpenRecordsetBound("SELECT PointID FROM ReferencePoint WHERE Name = ? AND GroupID = ?",
                                                    {name, result.GroupID});
            if (!same->Eof()) {
                log.Add("String = " + std::to_string(n) + " >>" + FormatText(GetStr(341), name));
                continue;
            }
            TQVX_Fiducial p(&database);
            p.Name = name;
            p.GroupID = result.GroupID;
            // EX, EY and EZ take the coordinates in the system's own units, after
            // FromDisplayUnits, and X, Y and Z the earth-centred ones; the system's description
            // goes along with each point as text.
            p.EX = a, p.EY = b, p.EZ = c;
            p.X = x, p.Y = y, p.Z = z;
            p.SX = sigma[0], p.SY = sigma[1], p.SZ = sigma[2];
            // PointType is one byte, so only the low eight bits are kept: 300 is stored as 44.
            p.PointType = static_cast<uint8_t>(type & 0xFF);
            p.SetCoordSysText(coordSys);
            p.ID = -1;
            p.Write();
            ++result.Added;
            progress.Step(reader.Fraction());
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return result;
}

// --- control points --------------------------------------------------------------------

int ImportControlPointFile(const TQVX_YQVCoordSys* system, const TQVX_CoordTemplate* tmpl, const std::string& fileName,
                           TControlPointTarget& target, TQVX_ProcessManager* manager) {
    // Returns the number of rows added to the target, not of fully readable points: a non-empty
    // line keeps its row even when some of its cells fail.
    if (!system || !tmpl) return 0;
    const char sep = tmpl->DecimalSeparator ? tmpl->DecimalSeparator : '.';
    TImportLog log;
    TProgressRun progress(manager);
    int rows = 0;
    // Nothing is undone here: after an error the rows already added stay in the target, and the
    // exception goes on to the caller.
    auto finish = [&] {
        progress.Hide();
        FinishImportLog(log, ImportLogFolder(manager));
    };
    try {
        progress.Show(" Process --- " + WExtractFileName(fileName), true);
        TTemplateLineReader reader(fileName, false);
        std::string line;
        while (reader.Next(line)) {
            const int n = reader.LineNumber();
            const std::vector<std::string> cells = SplitLineByText(line, *tmpl);
            if (cells.empty()) continue;
            // The row is added before its cells are read, because the SetField calls below fill it
            // piece by piece.
            target.AddRow();
            ++rows;
            bool hasLat = false, hasLon = false, hasN = false, hasE = false;
            double lat = 0, lon = 0, latMin = 0, latSec = 0, lonMin = 0, lonSec = 0;
            double north = 0, east = 0, nMin = 0, nSec = 0, eMin = 0, eSec = 0;
            int latSign = 1, lonSign = 1;
            // A short row is accepted here, unlike in the reference point import: fields without a
            // cell are simply not set, and cells beyond the template are ignored.
            const size_t count = std::min(cells.size(), tmpl->Fields.size());
            for (size_t i = 0; i < count; ++i) {
                const int role = tmpl->Fields[i].DestID;
                const std::string& raw = cells[i];
                if (role == irName) {
                    // The name is passed on exactly as read; RemoveHashZero is applied to the
                    // other cells only.
                    target.SetField("Name", raw);
                    continue;
                }
                const std::string cell = RemoveHashZero(raw);
                double v = 0;
                int sign = 1;
                const bool coordinate = role == irFirst || role == irSecond;
                // These range tests rely on the numeric order of the role constants, so a role
                // inserted between two bounds would be treated as a number here. Roles outside the
                // ranges are skipped without a log entry.
                const bool known = coordinate || (role >= irHeight && role <= irLocalHeight) ||
                                   (role >= irLocalSigmaFirst && role <= irLocalSigmaHeight) ||
                                   (role >= irLatMin && role <= irLocalLonSec);
                if (!known) continue;
                const bool ok = coordinate ? ParseCoordValueSigned(system, cell, v, sign) : ReadPlainNumber(cell, sep, v);
                // The field stays unset rather than becoming 0, and the log shows the cell as it
                // stood in the file.
                if (!ok) {
                    log.AddCell(n, RoleCaption(role, system), raw);
                    continue;
                }
                // Heights and sigmas go to the target at once. Degrees, minutes and seconds are
                // only collected, since the template may put their columns in any order, and are
                // combined after the loop.
                switch (role) {
                    case irFirst:
                        // The sign is kept apart from the value because a zero cannot show it: in
                        // a cell of -0 degrees with 30 minutes elsewhere, v < 0 would be false.
                        lat = v, latSign = sign, hasLat = true;
                        break;
                    case irSecond:
                        lon = v, lonSign = sign, hasLon = true;
                        break;
                    case irHeight:
                        target.SetField("EZ", ShortestNumber(v, sep));
                        break;
                    case irLocalFirst:
                        north = v, hasN = true;
                        break;
                    case irLocalSecond:
                        east = v, hasE = true;
                        break;
                    case irLocalHeight:
                        target.SetField("U", ShortestNumber(v, sep));
                        break;
                    case irLocalSigmaFirst:
                        target.SetField("RefSigmaX", ShortestNumber(v, sep));
                        break;
                    case irLocalSigmaSecond:
                        target.SetField("RefSigmaY", ShortestNumber(v, sep));
                        break;
                    case irLocalSigmaHeight:
                        target.SetField("RefSigmaZ", ShortestNumber(v, sep));
                        break;
                    case irLatMin:
                        latMin = v;
                        break;
                    case irLatSec:
                        latSec = v;
                        break;
                    case irLonMin:
                        lonMin = v;
                        break;
                    case irLonSec:
                        lonSec = v;
                        break;
                    case irLocalLatMin:
                        nMin = v;
                        break;
                    case irLocalLatSec:
                        nSec = v;
                        break;
                    case irLocalLonMin:
                        eMin = v;
                        break;
                    case irLocalLonSec:
                        eSec = v;
                        break;
                    default:
                        break;
                }
            }
            // Minutes or seconds alone set nothing; the degrees cell has to have been read.
            if (hasLat) target.SetField("EX", ShortestNumber(CombineAngle(lat, latMin, latSec, latSign), sep));
            if (hasLon) target.SetField("EY", ShortestNumber(CombineAngle(lon, lonMin, lonSec, lonSign), sep));
            // Local minutes and seconds add without the sign rule.
            if (hasN) target.SetField("N", ShortestNumber(north + nMin / 60 + nSec / 3600, sep));
            // An east of 10 with 30 minutes and 36 seconds gives 10 + 0.5 + 0.01 = 10.51; with no
            // such columns the value passes through unchanged.
            if (hasE) target.SetField("E", ShortestNumber(east + eMin / 60 + eSec / 3600, sep));
            progress.Step(reader.Fraction());
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return rows;
}

// --- loc.csv ---------------------------------------------------------------------------

bool DeviceLocalizationLine(const std::string& name, bool local, const double localValues[3], bool geodetic,
                            const double geodeticValues[3], char decimalSeparator, std::string& line) {
    // The semicolon separates the fields and there is no escaping, so a name containing one is
    // refused and line is left as it was.
    if (name.find(';') != std::string::npos) return false;
    line = name + ";";
    // An absent group still takes up its three fields, which keeps the positions fixed: P1 with
    // local values 1, 2, 3 and no geodetic ones becomes "P1;1;2;3;;;;".
    for (int k = 0; k < 3; ++k) line += (local ? ShortestNumber(localValues[k], decimalSeparator) : "") + ";";
    for (int k = 0; k < 3; ++k) line += (geodetic ? ShortestNumber(geodeticValues[k], decimalSeparator) : "") + ";";
    return true;
}

// Converts the file into loc.csv in the link's work folder, then sends it through the link. Path,
// Lines and Sent in the result tell where the file is, how many points it holds and whether it was
// sent.
TDeviceLocalizationResult WriteDeviceLocalizationFile(const TQVX_CoordTemplate* tmpl, const std::string& fileName,
                                                      TDeviceLocalizationLink& link, TQVX_ProcessManager* manager) {
    TDeviceLocalizationResult result;
    if (!tmpl) return result;
    namespace fs = std::filesystem;
    const auto at = LastFieldOfRoles(*tmpl);
    const char sep = tmpl->DecimalSeparator ? tmpl->DecimalSeparator : '.';
    // Whether local or geodetic values are present is decided once from the template, not row by
    // row, so all lines have the same groups filled, and the link is told the same two flags.
    const bool local = at[irLocalFirst] >= 0 || at[irLocalSecond] >= 0 || at[irLocalHeight] >= 0;
    bool geodetic = false;
    for (int r : {irFirst, irSecond, irHeight, irLatMin, irLatSec, irLonMin, irLonSec}) geodetic = geodetic || at[r] >= 0;
    TImportLog log;
    TProgressRun progress(manager);
    const std::string folder = link.WorkFolder();
    // An ofstream does not create missing folders, so this has to come before the file is opened.
    fs::create_directories(folder);
    result.Path = (fs::path(folder) / "loc.csv").string();
    // Binary mode writes the "\r\n" of each line unchanged, where Windows text mode would add a
    // second carriage return.
    std::ofstream out(result.Path, std::ios::binary | std::ios::trunc);
    auto finish = [&] {
        progress.Hide();
        // Closed before sending, so that the buffered lines are on disk when the link reads the
        // file.
        out.close();
        bool send = true;
        if (!log.Empty()) {
            FinishImportLog(log, ImportLogFolder(manager));
            // The question is asked only if something was logged. Any answer but No sends the
            // file; after No, Sent stays false, yet the work folder is still released.
            send = MessageBoxFmt("File contains an error. Export it?", {}, MsgDlgType::Confirmation,
                                 {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrNo;
        }
        if (send) {
            link.SendLocalization(local, geodetic, result.Path);
            result.Sent = true;
        }
        // Removed by the link once it has read the file, never before.
        link.ReleaseWorkFolder();
    };
    try {
        if (!out) throw ExceptionQVX("Can't create file " + result.Path);
        progress.Show(" Process --- " + WExtractFileName(fileName), true);
        TTemplateLineReader reader(fileName, false);
        std::string line;
        while (reader.Next(line)) {
            const int n = reader.LineNumber();
            const std::vector<std::string> cells = SplitLineByText(line, *tmpl);
            // Rows shorter than the template are passed over without a log entry, so they do not
            // lead to the question at the end.
            if (cells.empty() || cells.size() < tmpl->Fields.size()) continue;
            bool skip = false;
            // Gives 0 for a missing column and for an unreadable cell, which is also logged. With
            // required set, an unreadable cell drops the row; that applies to the two horizontal
            // local values only, so a bad height or geodetic cell goes out as 0.
            auto value = [&](int role, bool angle, bool required) {
                const std::string* c = Cell(cells, at, role);
                if (!c) return 0.0;
                double v = 0;
                const bool ok = angle ? TryParseFloat(*c, v) : ReadPlainNumber(*c, sep, v);
                if (ok) return v;
                log.AddCell(n, RoleCaption(role, nullptr), *c);
                if (required) skip = true;
                return 0.0;
            };
            const double localValues[3] = {value(irLocalFirst, false, true), value(irLocalSecond, false, true),
                                           value(irLocalHeight, false, false)};
            const double lat =
                value(irFirst, true, false) + value(irLatMin, true, false) / 60 + value(irLatSec, true, false) / 3600;
            const double lon =
                value(irSecond, true, false) + value(irLonMin, true, false) / 60 + value(irLonSec, true, false) / 3600;
            const double geo[3] = {lat, lon, value(irHeight, false, false)};
            // Waits until the geodetic cells were read too, so their faults are logged even for a
            // dropped row.
            if (skip) continue;
            const std::string* nameCell = Cell(cells, at, irName);
            std::string name = nameCell ? text::DecodeEightBit(*nameCell) : std::string();
            if (name.empty()) name = std::to_string(n);
            std::string text;
            if (!DeviceLocalizationLine(name, local, localValues, geodetic, geo, sep, text)) {
                // The entry makes the log non-empty, so the user is told before a file lacking
                // this point is sent.
                log.AddCell(n, RoleCaption(irName, nullptr), name);
                continue;
            }
            if (!local && !geodetic) continue;
            out << text << "\r\n";
            ++result.Lines;
            progress.Step(reader.Fraction());
        }
        // Write errors may surface only when the buffer is emptied. Without this flush a full disk
        // could go unnoticed until close, whose outcome is not checked.
        out.flush();
        if (!out) throw ExceptionQVX("Can't write file " + result.Path);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return result;
}

}  // namespace qvx
