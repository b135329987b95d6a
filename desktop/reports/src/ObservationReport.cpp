// The observation report of record sets: session, span, receiver, interval
// and antenna of each, two 70-column time lines per satellite (L1 and L2
// code present) and the satellites' condition; text, or an HTML summary.
#include "reports/ObservationGrid.h"
#include "reports/ReportManager.h"

#include "ReportSupport.h"

#include "calculator/DopReport.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/Antenna.h"
#include "gnss/Epoch.h"
#include "gnss/FileHeader.h"
#include "gnss/TimeScales.h"
#include "gnss/SatArray.h"
#include "gnss/SatelliteSlots.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

namespace qvx {

namespace {

std::string T(int id) { return GetStr(id); }
std::string C30(const std::string& caption) { return WPadRight(caption, 30); }

// Whole GPS time units, halves to even.
int64_t RoundEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

}  // namespace

// The width of one column in GPS time units: a span of 36000000 units gives 514285.7, kept as
// 514286. The lower limit of 1 covers a session of a single epoch, where the quotient is 0 and
// Column would otherwise divide by zero.
TObservationGrid::TObservationGrid(int64_t begin, int64_t end)
    : begin_(begin), end_(end), width_(std::max<int64_t>(1, RoundEven(static_cast<double>(end - begin) / 70.0))) {}

// Taking off a half before rounding puts the middle of a column on its own number: with a width of
// 100 an offset of 250 gives 2.0, column 2. Exact multiples fall on a half and go to the even
// column, so 100 gives 0 and 200 gives 2. The clamp keeps the last epoch, and times outside the
// span, within the table.
int TObservationGrid::Column(int64_t t) const {
    const int64_t c = RoundEven(static_cast<double>(t - begin_) / static_cast<double>(width_) - 0.5);
    return static_cast<int>(std::clamp<int64_t>(c, 0, kColumns - 1));
}

// Presence bits are gathered by OR, so one epoch with a signal marks its whole column and marking
// it twice changes nothing. Numbers outside 1 to 255 are dropped before they can index the table.
void TObservationGrid::Mark(int64_t t, int sat, uint32_t present) {
    if (sat <= 0 || sat > 255) return;
    cells_[static_cast<size_t>(Column(t))][static_cast<size_t>(sat)] |= present;
}

// The row has 70 characters in every case, blank for a number out of range, so the caller can line
// rows up without checking. One bit in common with the mask is enough for a dash.
std::string TObservationGrid::RowText(int sat, uint32_t mask) const {
    std::string s(70, ' ');
    if (sat <= 0 || sat > 255) return s;
    for (size_t c = 0; c < 70; ++c)
        if (cells_[c][static_cast<size_t>(sat)] & mask) s[c] = '-';
    return s;
}

// A single query serves all satellites of the record set. Both time limits are inclusive, and the
// order by time, epoch and satellite keeps the rows of one epoch together for the epoch reader.
void TObservationGrid::Fill(TXNV_Database& db, TXNV_Database* paramDb, int32_t recId) {
    TQVX_Epoch epoch(&db, paramDb, true);
    epoch.SetRecordset(
        db.OpenRecordsetBound("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON e.EpochID = s.EpochID "
                              "WHERE e.RecID = ? AND e.GPSTime BETWEEN ? AND ? ORDER BY e.GPSTime,e.EpochID,s.SatNum",
                              {recId, dao::Currency{begin_}, dao::Currency{end_}}),
        true);
    // Read ends the loop by returning true, so the body runs on its false result.
    while (!epoch.Read())
        for (int i = 0; i < epoch.SlotCount(); ++i) {
            const ObsSlotRecord& slot = epoch.Slot(i);
            if (slot.Sat > 0) Mark(epoch.GPSTime, slot.Sat, slot.Present);
        }
}

// With IGS names a site "STAT01" observed on day 123 becomes "STAT123" and the site letter;
// otherwise the name of the data file is taken. Without a file header, or without a site, the name
// stays empty.
std::string TQVX_ReportManager::SessionName(TQVX_Recordset& r) const {
    std::string name;
    if (!Params().IGSName) {
        name = r.FileHeader ? r.FileHeader->FileName : std::string();
    } else if (TQVX_Site* site = r.GetSite()) {
        name = site->SiteName.substr(0, std::min<size_t>(4, site->SiteName.size())) +
               std::to_string(gnss::models::GpsTimeDayOfYear(r.GPSTimeBeg)) + r.SiteLetter();
    }
    // The stem drops folder and extension, so "data/abcd1230.obs" becomes "abcd1230".
    return std::filesystem::path(name).stem().string();
}

// Kinds 7 and 10 hand the first record set to an export and return an empty path. Otherwise one
// pass over the list fills the text lines and, when Html is set, the page as well; CloseAndOpen
// then decides which of the two is kept and returns its path.
std::string TQVX_ReportManager::ObservationReport(const std::vector<TQVX_Recordset*>& list, int kind) {
    if (list.empty()) return {};
    if (kind == 7 || kind == 10) {
        if (kind == 7)
            ExportCFile(list.front());
        else
            ExportGGA(list.front());
        return {};
    }
    if (!CoordSys && ReportServices().MapDisplayCoordSys) CoordSys = ReportServices().MapDisplayCoordSys();
    if (!CoordSys || !Database) return {};
    const std::string textName = FileNamePrefix() + "ObservationReport.txt";
    const std::string htmlName = FileNamePrefix() + "ObservationReport.html";
    const bool html = Params().FTReport == 1;
    reportsupport::TimeModeScope timeMode(manager_, TimeMode);
    reportsupport::HtmlScope htmlScope(*this);
    if (html) Html = std::make_unique<THTMLFile>(UniqueFileName(htmlName), true);
    std::vector<std::string> lines = {"GNSS Observation Report", ""};
    WriteHeader(lines);
    for (TQVX_Recordset* r : list) {
        const std::string session = SessionName(*r);
        const std::string begin = TQVX_Scenario::FormatTime(TimeMode, nullptr, true, r->GPSTimeBeg);
        const std::string end = TQVX_Scenario::FormatTime(TimeMode, nullptr, true, r->GPSTimeEnd);
        const TQVX_Receiver receiver = r->FileHeader ? r->FileHeader->Receiver : TQVX_Receiver{};
        const std::string interval = FormatPicture("0.000", static_cast<double>(r->TimeInterval) / gnss::models::kTicksPerSecond);
        const std::string antennaType = r->Antenna ? r->Antenna->ID : std::string();
        const std::string antennaNumber = r->Antenna ? r->Antenna->SerialNumber : std::string();
        const std::string height = r->Antenna ? r->Antenna->VerticalHeightText() : std::string();
        lines.push_back(C30(T(665) + ": ") + session);
        lines.push_back(C30(T(250) + ": ") + begin);
        lines.push_back(C30(T(249) + ": ") + end);
        lines.emplace_back();
        lines.push_back(C30(T(657) + ": ") + receiver.ReceiverType);
        lines.push_back(C30(T(658) + ": ") + receiver.SerialNumber);
        lines.push_back(C30(T(675) + ": ") + receiver.ReceiverNumber);
        lines.push_back(C30(T(672) + ": ") + interval);
        lines.push_back(C30(T(670) + ": ") + std::to_string(r->MinNumSat));
        lines.emplace_back();
        lines.push_back(C30(T(381) + ": ") + antennaType);
        lines.push_back(C30(T(262) + ": ") + antennaNumber);
        lines.push_back(C30(T(668) + ": ") + height);
        lines.emplace_back();
        // The grid belongs to one record set, because its column width comes from that session's
        // span; it has to be filled before the rows are asked for below.
        TObservationGrid grid(r->GPSTimeBeg, r->GPSTimeEnd);
        grid.Fill(*Database, manager_ ? manager_->ParamDatabase() : nullptr, r->ID);
        TQVX_SatArrayNew& sats = r->GetSatellites();
        // These two lines grow in step: a caption of 15 columns, then 4 for each satellite. A
        // satellite that is not healthy adds 4 blanks, so the later marks stay under their
        // numbers.
        std::string prn = WPadRight("PRN", 15), condition = WPadRight(T(671), 15);
        // The same tracking table for the page: a row a satellite and carrier,
        // the session's span in 70 columns ('-' tracked, '.' not).
        std::vector<std::array<std::string, 4>> tracking;
        for (int i = 0; i < sats.Count(); ++i) {
            const TQVX_SatNew& s = sats.Items(i);
            const std::string name = gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(s.Number));
            const std::string l1 = grid.RowText(s.Number, TObservationGrid::kL1Mask);
            const std::string l2 = grid.RowText(s.Number, TObservationGrid::kL2Mask);
            lines.push_back(name + " L1 " + l1);
            lines.push_back(name + " L2 " + l2);
            prn += WPadCenter(name, 4);
            condition += s.IsHealthy() ? WPadCenter("OK", 4) : std::string(4, ' ');
            // HTML runs successive blanks together, which would shift the dashes out of their
            // columns, so the page gets dots. The text lines keep the blanks.
            auto dotted = [](std::string t) {
                std::replace(t.begin(), t.end(), ' ', '.');
                return t;
            };
            const std::string health = s.IsHealthy() ? "OK" : "";
            tracking.push_back({name, "L1", dotted(l1), health});
            tracking.push_back({name, "L2", dotted(l2), health});
        }
        lines.emplace_back();
        lines.push_back(prn);
        lines.push_back(condition);
        lines.emplace_back();
        lines.push_back(std::string(110, '='));
        lines.emplace_back();
        if (Html) {
            Html->BeginSection(C30(T(665) + ": ") + session);
            Html->WriteRowPairs2(T(250) + ": ", begin, T(672) + ": ", interval);
            Html->WriteRowPairs2(T(249) + ": ", end, T(670) + ": ", std::to_string(r->MinNumSat));
            Html->WriteRowPairs2(T(657) + ": ", receiver.ReceiverType, T(381) + ": ", antennaType);
            Html->WriteRowPairs2(T(658) + ": ", receiver.SerialNumber, T(262) + ": ", antennaNumber);
            Html->WriteRowPairs2(T(675) + ": ", receiver.ReceiverNumber, T(668) + ": ", height);
            Html->EndSection();
            if (!tracking.empty()) {
                Html->BeginDataTable("Satellite tracking: " + session + " (" + begin + " - " + end + ")");
                Html->BeginRow(haNone);
                for (const std::string& c : {std::string("PRN"), std::string("Carrier"), std::string("Tracking"), T(671)})
                    Html->WriteCell(c, haLeft);
                Html->EndRow();
                for (const auto& row : tracking) {
                    Html->BeginRow(haNone);
                    for (const std::string& c : row) Html->WriteCell(c, haLeft);
                    Html->EndRow();
                }
                Html->EndTable();
                Html->WriteParagraph();
            }
        }
    }
    // With a page open, CloseAndOpen ignores this path and the lines.
    return CloseAndOpen(UniqueFileName(textName), lines);
}

// Finishes the page if Html is set, else writes the lines as UTF-16. A failure while writing is
// shown and gives an empty path; a failure to open is shown too, but the path is returned since
// the file exists.
std::string TQVX_ReportManager::CloseAndOpen(const std::string& textPath, const std::vector<std::string>& lines) {
    std::string opened = textPath;
    try {
        if (Html) {
            // The name must be read before the reset, which destroys the object holding it.
            opened = Html->FileName();
            Html->Finish();  // the closing tags and the logos the page shows
            Html.reset();
        } else {
            SaveUtf16Lines(opened, lines);
        }
    } catch (const std::exception& e) {
        reportsupport::ShowReportError(ExceptionWide::GetMessage(e));
        return {};
    }
    if (!OpenReportFile(opened)) reportsupport::ShowReportError(opened);
    return opened;
}

}  // namespace qvx
