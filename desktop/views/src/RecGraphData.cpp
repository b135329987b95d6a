/*
 * Reads record sets from the project database and turns each into a coloured bar with a begin, an
 * end and a row number. One entry point selects by day, the other by receiver, and both hand their
 * open recordset to the same loop, which consumes it to the end.
 */
#include "views/RecGraphData.h"
#include "views/SourceTreeBuilder.h"

#include "core/ProgramRecordset.h"
#include "gnss/TimeScales.h"
#include "project/Scenario.h"
#include "views/EphemChartData.h"

namespace qvx {

namespace {

// Static, kinematic and stop and go; any other type keeps the colour before it.
bool TypeColour(int recType, uint32_t& rgb) {
    switch (recType) {
        case 0:
            rgb = 0x6070FF;
            return true;
        case 1:
            rgb = 0xFFCF00;
            return true;
        case 2:
            rgb = 0x40A040;
            return true;
        default:
            return false;
    }
}

// The colour lives outside the loop because an unrecognised type inherits it from the previous
// row; on the first row that is the window colour. Changing the row order can therefore change the
// colour of such bars.
std::vector<RRecGraphBar> Bars(TXNV_Recordset& rs, int mode) {
    std::vector<RRecGraphBar> bars;
    uint32_t rgb = 0xF0F0F0;  // the window colour
    double begin = 0, end = 0;
    // Rows count from 1 in the order the query delivers them.
    for (int row = 1; !rs.Eof(); rs.MoveNext(), ++row) {
        RRecGraphBar b;
        b.Row = row;
        b.Name = rs.GetString("Name");
        b.RecID = rs.GetInteger("RecID");
        // With a mode outside 0 to 4 the axis values are never computed, so every bar runs from 0
        // to 0.
        if (mode >= 0 && mode <= 4) {
            begin = ChartAxisValue(mode, rs.GetInt64("GPSTimeBeg"));
            end = ChartAxisValue(mode, rs.GetInt64("GPSTimeEnd"));
        }
        b.Begin = begin;
        b.End = end;
        TypeColour(rs.GetInteger("RecType"), rgb);
        b.Rgb = rgb;
        bars.push_back(std::move(b));
    }
    return bars;
}

}  // namespace

std::vector<RRecGraphBar> RecGraphForDay(TXNV_Database& project, int mode, int64_t day) {
    // The day's bounds are those of the trees' day groups; the bars are drawn in the display time.
    const double t0 = static_cast<double>(ObservationDayStart(day)) / gnss::models::kTicksPerSecond;
    const double t1 = static_cast<double>(ObservationDayStart(day + 1)) / gnss::models::kTicksPerSecond;
    // The three conditions catch a record set that begins in the day, ends in it, or spans it
    // entirely. One running from 23:00 to 01:00 matches its first day by its begin and its second
    // by its end. Each condition needs its own pair of bounds, hence t0 and t1 bound three times.
    auto rs = project.OpenRecordsetBound(
        "SELECT * FROM [Recordset] WHERE (GPSTimeBeg >= ? AND GPSTimeBeg < ?) OR (GPSTimeEnd >= ? AND GPSTimeEnd < ?) "
        "OR (GPSTimeBeg < ? AND GPSTimeEnd > ?)",
        {t0, t1, t0, t1, t0, t1});
    return Bars(*rs, mode);
}

std::vector<RRecGraphBar> RecGraphForReceiver(TXNV_Database& project, int mode, int32_t receiverId) {
    // The inner joins drop a record set whose FileID has no row in RinexFiles.
    auto rs = project.OpenRecordsetBound(
        "SELECT Recordset.* FROM Receiver INNER JOIN (Recordset INNER JOIN RinexFiles ON Recordset.FileID = "
        "RinexFiles.FileID) ON Receiver.ReceiverID = RinexFiles.ReceiverID WHERE Receiver.ReceiverID = ?",
        {receiverId});
    return Bars(*rs, mode);
}

}  // namespace qvx
