// The writers of the table reports: navigation, static, kinematic,
// moving-base, stop, adjusted kinematic, position, C-file and GGA.
#include "reports/ReportManager.h"

#include "ReportSupport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "gnss/Antenna.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include <algorithm>

namespace qvx {

namespace {

std::string T(int id) { return GetStr(id); }

using reportsupport::ProgressScope;
using reportsupport::TimeModeScope;

// The flag passed on is true for Russian alone, so all other interface languages share the one
// other name.
std::string MetreName() {
    std::string m;
    UnitNameRuEn(ucMeter, TQVX_ResStrings::Instance().LangID == kLangRussian, m);
    return m;
}

// Label up to and including the first ":" and the rest.
void SplitAtColon(const std::string& text, std::string& label, std::string& value) {
    // Splits "B: 55:30" into label "B:" and value " 55:30": the blank after the colon and later
    // colons stay in the value. A text without a colon becomes the value whole, under an empty
    // label.
    const size_t c = text.find(':');
    if (c == std::string::npos) {
        label.clear();
        value = text;
    } else {
        label = text.substr(0, c + 1);
        value = text.substr(c + 1);
    }
}

}  // namespace

// Appends the table to the text lines and, if asked and an HTML report is being written, to that
// as well. It opens and closes no HTML table itself: the callers put BeginDataTable before it and
// EndSection after it.
void TQVX_ReportManager::WriteTable(const TQVX_MemTable& table, std::vector<std::string>& lines, bool html) {
    // the numbers formatted once for both
    TTableCellTexts cells;
    const bool both = html && Html;
    // The text pass must come first, since it fills the cells that WriteDataSet reads below. With
    // text alone to write, null is passed and no cell texts are collected.
    DataSetToTextTable(table, lines, Separator(), true, true, both ? &cells : nullptr);
    if (both) Html->WriteDataSet(table, true, CoordSys && CoordSys->IsGeodetic(), {}, {}, &cells);
}

// Writes for each record set a block of heading rows, then its epochs as a table. The path of an
// epoch is EachRecordsetEpoch, then the flat list of cell texts, then the text and HTML writers.
// Items of other types are skipped but still count in i, because EachRecordsetEpoch takes the
// index into the whole list.
void TQVX_ReportManager::WriteNavigationReport(const TReportItems& items, std::vector<std::string>& lines,
                                               std::string& fileName) {
    fileName = FileNamePrefix() + "NavigationReport.txt";
    // Both scope objects live until the function returns, so they span the formatting of the
    // epochs in the loop below.
    TimeModeScope timeMode(manager_, TimeMode);
    ProgressScope progress(manager_, true);
    TQVX_MemTable table;  // the columns
    // The table gives just the column definitions here and never receives rows, so it can serve
    // all record sets unchanged.
    DefineTableColumns(0, table, true, false);
    // These point at fields inside the table, so its columns must not be redefined while the list
    // is in use.
    std::vector<const TMemField*> visible;  // in display order, with their value slots
    std::vector<size_t> valueSlots;
    // The comma joins both pushes under the one condition, which keeps the two lists in step:
    // visible[k] is the field whose value lies in valueSlots[k]. The slot is looked up by name
    // because display order need not be storage order.
    for (int k = 0; k < table.FieldCount(); ++k)
        if (const TMemField& f = table.Field(k); f.Visible) visible.push_back(&f), valueSlots.push_back(table.SlotOf(f.Name));
    for (size_t i = 0; i < items.size(); ++i) {
        auto* r = dynamic_cast<TQVX_Recordset*>(items[i]);
        if (!r) continue;
        progress.Caption(T(241) + " '" + r->Name + "'...");
        std::vector<std::pair<std::string, std::string>> rows;
        rows.emplace_back(T(297) + ": ", r->Name);
        // Types 0, 1 and 2 take texts 238, 234 and 239; for a type above 2 the row is left out
        // rather than filled with a wrong name.
        if (r->RecType <= 2) rows.emplace_back(T(334) + ": ", T(r->RecType == 0 ? 238 : r->RecType == 1 ? 234 : 239));
        rows.emplace_back(T(381) + ": ", r->Antenna ? r->Antenna->ID : std::string());
        // A record set without an antenna counts as not slant, so its height is labelled with text
        // 512.
        const bool slant = r->Antenna && r->Antenna->Slant;
        rows.emplace_back(T(335) + ": ",
                          FormatPicture("0.000", r->AntennaHeight()) + " " + MetreName() + " (" + T(slant ? 498 : 512) + ")");
        for (const auto& [c, v] : rows) lines.push_back(c + v);
        // Opened for all record set types and closed after the coordinates, so the rows of type 0
        // below land in the same section.
        if (Html) {
            Html->BeginSection(T(337));
            for (const auto& [c, v] : rows) Html->WriteRow2(c, v);
        }
        if (r->RecType == 0) {
            const DisplayText d = Display(r->X, r->Y, r->Z);
            // The display texts carry their own labels, such as "X: 12.5". The text report takes
            // them whole, while HTML needs label and value in separate cells.
            for (const std::string& text : {d.X, d.Y, d.Z}) {
                lines.push_back(text);
                if (Html) {
                    std::string label, value;
                    SplitAtColon(text, label, value);
                    Html->WriteRow2(label, value);
                }
            }
        }
        if (Html) Html->EndSection();
        lines.emplace_back();
        // The epochs go straight into the texts of their cells, formatted
        // once for the text and the HTML table: a day at 1 Hz is never held
        // as a table of values.
        TTableCellTexts cells;
        // The cell list is flat and has no notion of rows, so the epochs are counted apart; both
        // table writers need the count to cut the list into rows.
        size_t epochs = 0;
        // The first callback receives the values of one epoch, the second a count used to reserve
        // room: 86400 epochs with 10 visible columns make 864000 cells.
        EachRecordsetEpoch(
            static_cast<int>(i), items, table,
            [&](std::vector<dao::Variant>& values) {
                // Cells are added row by row in the order of the visible list. The writers below
                // get that same list, so adding or skipping a cell here would shift all the
                // following columns.
                for (size_t k = 0; k < visible.size(); ++k) cells.Add(cells.KeepFieldText(*visible[k], values[valueSlots[k]]));
                ++epochs;
            },
            [&](size_t count) { cells.Reserve(count * visible.size()); });
        // Without epochs no table is begun in either form, but the heading rows above and the
        // blank lines below are still written.
        if (epochs > 0) {
            if (Html) Html->BeginDataTable("");
            CellTextsToTextTable(visible, cells, 0, epochs, lines, Separator(), true);
            if (Html) {
                Html->WriteCellTexts(visible, cells, epochs, CoordSys && CoordSys->IsGeodetic());
                Html->EndSection();
            }
        }
        lines.emplace_back();
        lines.emplace_back();
    }
}

void TQVX_ReportManager::WriteStaticReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName) {
    fileName = FileNamePrefix() + "StaticReport.txt";
    TQVX_MemTable table;
    DefineTableColumns(2, table, true, false);
    FillTableRows(0, 2, &items, table);
    // Base and rover ends side by side are wider than a page: the HTML
    // goes on in further tables led by the base's name.
    WriteTable(table, lines, false);
    // WriteTable was told to leave HTML alone, so this branch opens, fills and closes the table
    // itself. It does so for an empty table too.
    if (Html) {
        Html->BeginDataTable("");
        Html->WriteDataSetFitted(table, CoordSys && CoordSys->IsGeodetic(), {"UnkName", "UWE"});
        Html->EndSection();
    }
}

// Writes a small base and rover table for each solution, followed by its epochs. One table object
// is defined once and filled again per solution; items that are not solutions are passed over.
void TQVX_ReportManager::WriteKinematicReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName) {
    fileName = FileNamePrefix() + "KinematicReport.txt";
    ProgressScope progress(manager_, true);
    TQVX_MemTable table;
    DefineTableColumns(3, table, true, false);
    const std::string S = Separator();
    // The text form puts Y before X, and the base row below follows the same order and the widths
    // 16, 16 and 12. Change heading and row together. The HTML rows go X, Y, Z.
    const std::string H = WPadCenter(table.FieldByName("Y").Caption(), 16) + S +
                          WPadCenter(table.FieldByName("X").Caption(), 16) + S + WPadCenter(table.FieldByName("Z").Caption(), 12);
    if (Html) Html->WriteSectionHeading(T(234));
    for (TQVX_Feature* f : items) {
        auto* s = dynamic_cast<TQVX_Solution*>(f);
        if (!s) continue;
        // Any link of the chain may be missing: the vector, its record set or the record set's
        // site. Each gap becomes null and later an empty name or "None", so the block is written
        // all the same.
        TQVX_Recordset* baseRec = s->Vector ? s->Vector->Rec1 : nullptr;
        TQVX_Recordset* roverRec = s->Vector ? s->Vector->Rec2 : nullptr;
        TQVX_Site* base = baseRec ? baseRec->GetSite() : nullptr;
        const std::string baseName = base ? base->GetName() : std::string();
        const std::string roverName = roverRec ? roverRec->Name : std::string();
        lines.emplace_back();
        // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
        // skipped. A name of two Cyrillic letters takes four bytes but counts as 2, so the columns
        // line up.
        auto chars = [](const std::string& t) {
            int n = 0;
            for (unsigned char c : t) n += (c & 0xC0) != 0x80;
            return n;
        };
        // The extra one is for the blank that is put before the name in both rows.
        const int W = std::max(chars(roverName), chars(baseName)) + 1;
        lines.push_back(WPadCenter(T(240), W) + S + H + S + WPadCenter(T(522), 12) + S + WPadCenter(T(258), 20));
        lines.push_back(std::string(static_cast<size_t>(W + 85), '-'));
        if (Html) {
            Html->BeginBorderTable();
            Html->WriteRowPairs3(T(240), table.FieldByName("X").Caption(), table.FieldByName("Y").Caption(),
                                 table.FieldByName("Z").Caption(), T(522), T(258));
        }
        progress.Caption(T(241) + " '" + s->GetName() + "'...");
        std::string status;
        if (base) {
            // A code without a case, like a missing base site, leaves the status column blank.
            switch (base->SnapType) {
                case 0:
                    status = T(337);
                    break;
                case 1:
                    status = T(549) + "(Plane and Height)";
                    break;
                case 2:
                    status = T(241);
                    break;
                case 4:
                    status = T(563);
                    break;
                case 5:
                    status = T(633);
                    break;
                case 6:
                    status = T(549) + "(Plane)";
                    break;
                case 7:
                    status = T(549) + "(Height)";
                    break;
                default:
                    break;
            }
        }
        const DisplayText d = base ? Display(base->X, base->Y, base->Z) : DisplayText{"None", "None", "None"};
        const std::string antenna = baseRec && baseRec->Antenna ? baseRec->Antenna->HeightDescription() : std::string();
        lines.push_back(WPadRight(" " + baseName, W) + S + WPadLeft(d.Y, 16) + S + WPadLeft(d.X, 16) + S + WPadLeft(d.Z, 12) + S +
                        WPadRight(status, 12) + S + WPadRight(antenna, 15));
        // The rover has no single position, so its coordinate columns are filled with blanks of
        // the same widths; its positions follow in the epoch table.
        lines.push_back(WPadRight(" " + roverName, W) + S + std::string(16, ' ') + S + std::string(16, ' ') + S +
                        std::string(12, ' ') + S + std::string(12, ' '));
        if (Html) {
            Html->WriteRowPairs3(baseName, d.X, d.Y, d.Z, status, antenna);
            Html->WriteRowPairs3(roverName, "-", "-", "-", "-",
                                 roverRec && roverRec->Antenna ? roverRec->Antenna->HeightDescription() : std::string());
        }
        lines.emplace_back();
        if (Html) Html->EndSection();
        // A list of one item limits the rows to this solution, which keeps its epochs under its
        // own heading block.
        const TReportItems one{s};
        FillTableRows(0, 3, &one, table);
        // A solution that yields no rows keeps its heading block but gets no empty table after it.
        if (!table.IsEmpty()) {
            if (Html) Html->BeginDataTable("");
            WriteTable(table, lines);
            if (Html) Html->EndSection();
        }
    }
}

// Unlike the plain kinematic report, all items go into one table. The HTML heading is written in
// any case, the table just when rows were found.
void TQVX_ReportManager::WriteMovingBaseReport(const TReportItems& items, std::vector<std::string>& lines,
                                               std::string& fileName) {
    fileName = FileNamePrefix() + "KinematicReportMovingBase.txt";
    ProgressScope progress(manager_, true);
    TQVX_MemTable table;
    DefineMovingBaseColumns(table);
    if (Html) Html->WriteSectionHeading(T(234));
    FillMovingBaseRows(3, table, &items);
    if (!table.IsEmpty()) {
        if (Html) Html->BeginDataTable("");
        WriteTable(table, lines);
        if (Html) Html->EndSection();
    }
}

void TQVX_ReportManager::WriteStopsReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName) {
    fileName = FileNamePrefix() + "StopReport.txt";
    TimeModeScope timeMode(manager_, TimeMode);
    // In time order (the formatted texts would misorder day-first dates), numbered in that order.
    TReportItems sorted = items;
    // Works on a copy, as the caller's list is const. Stops with equal start times keep their
    // given order, and an item that is not a stop counts as time 0 and so goes ahead of stops with
    // later times.
    std::stable_sort(sorted.begin(), sorted.end(), [](TQVX_Feature* a, TQVX_Feature* b) {
        auto* sa = dynamic_cast<TQVX_Stop*>(a);
        auto* sb = dynamic_cast<TQVX_Stop*>(b);
        return (sa ? sa->GPSTimeBeg : 0) < (sb ? sb->GPSTimeBeg : 0);
    });
    TQVX_MemTable table;
    DefineTableColumns(4, table, true, false);
    FillTableRows(0, 4, &sorted, table);
    // With no stops the HTML still shows the heading, the text lines stay as they were, and the
    // file name has already been set.
    if (table.IsEmpty()) {
        if (Html) Html->WriteSectionHeading("Stops");
        return;
    }
    if (Html) Html->BeginDataTable("Stops");
    WriteTable(table, lines);
    if (Html) Html->EndSection();
}

// Each item gets its name between blank lines and a table of its own. The items are dereferenced
// directly for the name, so the list must hold no null pointers.
void TQVX_ReportManager::WriteAdjustedKinematicReport(const TReportItems& items, std::vector<std::string>& lines,
                                                      std::string& fileName) {
    fileName = FileNamePrefix() + "AdjustKinematicReport.txt";
    TimeModeScope timeMode(manager_, TimeMode);
    ProgressScope progress(manager_, false);
    if (Html) Html->WriteSectionHeading(T(210) + " " + T(234));
    TQVX_MemTable table;
    DefineTableColumns(5, table, true, false);
    for (TQVX_Feature* f : items) {
        lines.emplace_back();
        lines.push_back(f->GetName());
        lines.emplace_back();
        const TReportItems one{f};
        FillTableRows(0, 5, &one, table);
        // Text alone goes through WriteTable here; the HTML table is written below without shared
        // cell texts, so WriteDataSet gets no preformatted cells.
        WriteTable(table, lines, false);
        if (Html) {
            Html->BeginDataTable("");
            Html->WriteDataSet(table, true, CoordSys && CoordSys->IsGeodetic());
            Html->EndSection();
        }
    }
}

void TQVX_ReportManager::WritePositionReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName) {
    fileName = FileNamePrefix() + "PositionReport.txt";
    TimeModeScope timeMode(manager_, TimeMode);
    TQVX_MemTable table;
    DefineTableColumns(6, table, true, false);
    FillTableRows(0, 6, &items, table);
    // The title is the same with and without rows: as a bare heading here, as the caption of the
    // data table below.
    if (table.IsEmpty()) {
        if (Html) Html->WriteSectionHeading(T(395));
        return;
    }
    if (Html) Html->BeginDataTable(T(395));
    WriteTable(table, lines);
    if (Html) Html->EndSection();
}

// An empty list returns before the file name is set, so the caller's string stays untouched. The
// report has no HTML form.
void TQVX_ReportManager::WriteCFileReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName) {
    if (items.empty()) return;
    fileName = FileNamePrefix() + "CFileReport.txt";
    ProgressScope progress(manager_, true);
    TQVX_MemTable table;
    DefineTableColumns(7, table, true, false);
    // Stands once above all items; the blanks shift the title towards the middle of the line.
    lines.push_back(std::string(33, ' ') + "Ashtech C-file");
    for (TQVX_Feature* f : items) {
        const TReportItems one{f};
        FillTableRows(0, 7, &one, table);
        // The blank between columns is fixed, whatever Separator() gives, because the layout
        // belongs to the format and not to the user's settings.
        DataSetToTextTable(table, lines, " ", true, false);
        lines.emplace_back();
        lines.emplace_back();
    }
}

// Follows the C-file writer: nothing is set or written for an empty list, and each item's rows end
// with two blank lines.
void TQVX_ReportManager::WriteGGAReport(const TReportItems& items, std::vector<std::string>& lines, std::string& fileName) {
    if (items.empty()) return;
    fileName = FileNamePrefix() + "GGAReport.txt";
    ProgressScope progress(manager_, true);
    TQVX_MemTable table;
    DefineTableColumns(10, table, true, false);
    for (TQVX_Feature* f : items) {
        const TReportItems one{f};
        FillTableRows(0, 10, &one, table);
        // GGA sentences are comma-separated by the NMEA standard, so the separator is fixed here
        // as well.
        DataSetToTextTable(table, lines, ",", false, false);
        lines.emplace_back();
        lines.emplace_back();
    }
}

}  // namespace qvx
