// The HTML form of a report: HTML 4 of the program's own layout written line
// by line as UTF-8 with CR LF, every content text with &, < and > escaped.
// Table rows of data tables are closed by the next "<TR>" (browsers close
// them), except the last.
#pragma once

#include "core/FileIO.h"
#include "core/MemTable.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

struct THtmlTableStyle {
    int Border = 0, CellSpacing = 2, CellPadding = 4;
};
extern const THtmlTableStyle kHtmlPlain, kHtmlFramed, kHtmlData;

// Alignment codes of tables, rows and cells.
enum THtmlAlign : int { haNone = 0, haLeft = 1, haRight = 2, haMiddle = 3, haCenter = 4 };

// &, < and > as character references.
std::string HtmlEscape(std::string_view text);
// Text safe inside a quoted attribute value: &, <, >, " and ' as references.
std::string HtmlAttributeEscape(std::string_view text);
// The file name a report's picture of this name is saved under: letters,
// digits, '.', '_' and '-' of ASCII kept, any other byte '_', so it holds no
// quote, space or path and reads the same in a link.
std::string SafePictureName(std::string_view name);

// The picture of the map window with the project name drawn in its top-left
// corner, saved as PNG; the main window installs it. Without one (or when it
// fails) a blank picture is saved.
using TReportMapPicture = std::function<bool(const std::string& pngPath, const std::string& projectName)>;
TReportMapPicture SetReportMapPicture(TReportMapPicture picture);

class THTMLFile : public TQVX_TextFileWriter {
public:
    // The folder of the file receives the map picture and the logos.
    THTMLFile(const std::string& fileName, bool append);

    void WriteHead(std::string_view title);
    void WriteBodyBegin();
    void WriteBodyEnd();
    void WriteHtmlEnd();
    void WriteParagraph();
    void WriteRule();
    static std::string FormatText(std::string_view text, bool center, int fontIncrease, bool bold, bool italic, bool paragraph);
    void WriteText(std::string_view text, bool center = false, int fontIncrease = 0, bool bold = false, bool italic = false,
                   bool paragraph = false);
    void BeginTable(const THtmlTableStyle& style, int widthPercent, int align);
    void EndTable();
    void BeginRow(int vAlign);
    void EndRow();
    void BeginCell(int widthPercent, int align, int colSpan);
    void EndCell();
    void WriteCell(std::string_view text, int align);
    void WriteSpanCell(std::string_view text, int colSpan, int align);
    void WriteSectionHeading(std::string_view caption);
    void BeginSection(std::string_view caption);
    void BeginBorderTable();
    void BeginDataTable(std::string_view caption);
    void EndSection();
    void WriteRow2(std::string_view caption, std::string_view value);
    void WriteRow3(std::string_view caption, std::string_view v1, std::string_view v2);
    void WriteRow4(std::string_view caption, std::string_view v1, std::string_view v2, std::string_view v3);
    void WriteRowPairs2(std::string_view c1, std::string_view v1, std::string_view c2, std::string_view v2);
    void WriteRowPairs3(std::string_view c1, std::string_view v1, std::string_view c2, std::string_view v2, std::string_view c3,
                        std::string_view v3);
    void WriteReportHeader(const std::vector<std::string>& captions, const std::vector<std::string>& values);

    // Callback: the display text of a numeric value. ColumnGroup (used with a
    // callback): the caption and span of the group starting at a visible column.
    using FormatCallback = std::function<std::string(const TMemField&, const dao::Variant&)>;
    using ColumnGroupFn = std::function<void(int visibleIndex, std::string& caption, int& span)>;
    // Cells: the texts DataSetToTextTable made of the table, whose Integer
    // and Float cells are used where there is no callback.
    void WriteDataSet(const TQVX_MemTable& table, bool withHeader, bool geographic, const FormatCallback& callback = {},
                      const ColumnGroupFn& columnGroup = {}, const TTableCellTexts* cells = nullptr);
    // The data table with its header as WriteDataSet writes it without a
    // callback, of cell texts made beforehand: `cells` holds `rows` rows of
    // the texts of `columns` (the visible columns in display order, "" for
    // Null). The columns are Text, Integer and Float ones, the numbers never
    // Null.
    void WriteCellTexts(const std::vector<const TMemField*>& columns, const TTableCellTexts& cells, size_t rows, bool geographic);
    // The data set with its header as one or more tables, each within a page
    // of that many pixels (the columns that do not fit go on to the next
    // table, which repeats the first column that names the row, keeping the
    // columns from one named in groupStarts to the next together when they
    // fit); inside a data table that the caller began and ends.
    void WriteDataSetFitted(const TQVX_MemTable& table, bool geographic, const std::vector<std::string>& groupStarts = {},
                            int pageWidthPx = kPageWidthPx);
    // The width the tables of a report keep within: an A4 page in portrait
    // at 96 dpi less its margins, and a window of 1000 pixels.
    static constexpr int kPageWidthPx = 720;

    void WriteMapImage(const std::string& name, const std::string& projectName);
    void SaveMapImage(const std::string& name, const std::string& projectName);
    // Closing tags, the logos, the file closed (also when the logos fail, which then raises).
    void Finish();
    void SaveLogos(const std::string& folder);

    const std::string& Folder() const { return folder_; }

private:
    // The caption cells of the data set's columns, two for an angle.
    void WriteCaptionCells(const TQVX_MemTable& table, const std::vector<int>& columns, bool geographic);
    void WriteCaptionCells(const std::vector<const TMemField*>& columns, bool geographic);
    // The cells of one row of the data set in those columns (numbers: the
    // texts of the row's numbers in the same columns, or null).
    void WriteRecordCells(const TQVX_MemTable& table, size_t row, const std::vector<int>& columns, bool geographic,
                          const FormatCallback& callback, const std::string_view* numbers = nullptr);
    void Piece(std::string_view text) { WriteStr(text); }
    // A cell as WriteCell writes it, appended to cell_.
    void AppendCell(std::string_view text, int align);
    // The same of a text that holds no markup character.
    void AppendPlainCell(std::string_view text, int align);
    // The tag that opens a cell, appended to cell_.
    void OpenCell(int align);
    void CaptionCell(std::string_view caption);
    void ValueCell(std::string_view value, int align);
    std::string folder_;
    std::string cell_;  // the piece of WriteCell, its room kept from cell to cell
};

}  // namespace qvx
