/*
 * Writes report pages as HTML text, tag by tag, with their pictures as PNG files in the page's own
 * folder. The caller sets the order: head, body, a table, its rows and cells, then Finish, which
 * ends the page and closes the file. Fixed tables go out through BeginCell, WriteText and EndCell,
 * while data rows are gathered in the shared buffer cell_ and written with one Write. Text is
 * escaped on its way into the page, except for cells known to hold no markup. The map picture
 * comes from a process-wide callback, with a white image in its place when there is none or it
 * declines.
 */
#include "reports/HtmlReport.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

// Sections and the report header use kHtmlPlain, border tables and the map picture kHtmlFramed,
// and data tables kHtmlData.
const THtmlTableStyle kHtmlPlain{0, 2, 4}, kHtmlFramed{1, 2, 4}, kHtmlData{2, 2, 4};

namespace {

// A static inside the function is built on first use, so SetReportMapPicture works even when it is
// called while other globals are still being set up. The reference lets that function replace the
// callback in place; no lock guards it.
TReportMapPicture& MapPicture() {
    static TReportMapPicture picture;
    return picture;
}

const char* TableAlign(int a) {
    switch (a) {
        case haLeft:
            return " Align=left";
        case haRight:
            return " Align=right";
        case haMiddle:
            return " Align=middle";
        case haCenter:
            return " Align=center";
        default:
            return "";
    }
}
const char* RowAlign(int a) {
    switch (a) {
        case haLeft:
            return " vAlign=left";
        case haRight:
            return " vAlign=right";
        case haMiddle:
            return " vAlign=middle";
        case haCenter:
            return " vAlign=center";
        default:
            return "";
    }
}
// haCenter sets vAlign, so it centres a cell vertically, while the other three align it
// horizontally. kCellOpen repeats these strings for the data cells, so a change here has to be
// made there too.
const char* CellAlign(int a) {
    switch (a) {
        case haLeft:
            return " align=left";
        case haRight:
            return " align=right";
        case haMiddle:
            return " align=middle";
        case haCenter:
            return " vAlign=center";
        default:
            return "";
    }
}

// A failed encoding comes back as an empty array, which SavePngBytes turns into an exception, so
// this function needs no error path of its own.
QByteArray PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) bytes.clear();
    return bytes;
}

void SavePngBytes(const QByteArray& png, const std::string& path) {
    QFile file(QString::fromStdString(path));
    // The empty check comes first, so a failed encoding does not truncate a picture already on
    // disk. QFile buffers its writes, so a full disk may show only at the flush; without that test
    // a cut-off file would pass as saved.
    if (png.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(png) != png.size() || !file.flush())
        throw ExceptionQVX("Couldn't save the picture " + path);
}

#include "ReportLogos.inc"

}  // namespace

namespace {

// False for a text that cannot be a number: one with a character beyond
// ASCII (a formatted angle "N 48°30'…"), as no number has one and no
// trimming takes it away; true for every other value.
bool MayBeNumber(const dao::Variant& v) {
    const std::string* text = v.AsText();
    // The cast matters where char is signed: a byte such as 0xC2 would be negative there and never
    // reach 0x80.
    return !text || std::none_of(text->begin(), text->end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The markup characters a text escapes, one look a character.
constexpr auto kMarkup = [] {
    // Built at compile time and indexed by the unsigned byte value, hence 256 entries. A character
    // added here also needs a holds test and an entity in AppendEscaped.
    std::array<bool, 256> m{};
    m['&'] = m['<'] = m['>'] = true;
    return m;
}();

void AppendEscaped(std::string& out, std::string_view text) {
    // Most texts hold no markup: memchr finds that for each markup character
    // faster than a look a character, and such a text goes in at once.
    const auto holds = [text](char c) { return !text.empty() && std::memchr(text.data(), c, text.size()) != nullptr; };
    if (!holds('&') && !holds('<') && !holds('>')) {
        out += text;
        return;
    }
    // the characters between two markup characters go in at once
    size_t copied = 0;
    // For "a<b&c" the loop copies "a" and adds the entity at index 1, then copies "b" and adds the
    // next at index 3. The tail "c" goes in after the loop, as copied is then 4.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!kMarkup[static_cast<unsigned char>(c)]) continue;
        out.append(text.data() + copied, i - copied);
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : "&gt;";
        copied = i + 1;
    }
    out.append(text.data() + copied, text.size() - copied);
}

}  // namespace

// Quotes stay as they are, so the result suits text between tags but not an attribute value, for
// which HtmlAttributeEscape is meant. The reserve covers the unescaped length only; entities may
// make the string grow.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

// Escapes both kinds of quote as well, so that the value cannot end the attribute it stands in,
// whichever quote encloses it.
std::string HtmlAttributeEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Works byte by byte, so a letter of two UTF-8 bytes becomes two underscores: "Süd/1" gives
// "S__d_1". Different names can come out equal, as "a b" and "a/b" both give "a_b".
std::string SafePictureName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        out += keep ? c : '_';
    }
    // An empty name or one of dots alone, such as "..", would name a folder or nothing at all, so
    // it becomes "Map".
    if (out.empty() || out.find_first_not_of('.') == std::string::npos) out = "Map";
    return out;
}

// Hands back the callback that was set before, so a caller can install its own for one report and
// restore the old one afterwards.
TReportMapPicture SetReportMapPicture(TReportMapPicture picture) {
    TReportMapPicture old = std::move(MapPicture());
    MapPicture() = std::move(picture);
    return old;
}

THTMLFile::THTMLFile(const std::string& fileName, bool append) : TQVX_TextFileWriter(fileName, nullptr, append ? 1 : 0) {
    folder_ = fs::path(fileName).parent_path().string();
    // The separator is added only to a real folder: "out/r.html" gives "out/", while "r.html"
    // leaves the folder empty and the pictures go to the current directory. A slash on an empty
    // folder would point to the root.
    if (!folder_.empty()) folder_ += '/';
}

void THTMLFile::WriteHead(std::string_view title) {
    Piece("<HTML>\r\n<HEAD>\r\n  <TITLE>" + HtmlEscape(title) +
          "</TITLE>\r\n  <META content=\"text/html; charset=UTF-8\" http-equiv=Content-Type>\r\n"
          "  <META name=GENERATOR content=\"Corvane GNSS\">\r\n</HEAD>");
}
// The background is named relative to the page, so it shows only because SaveLogos puts a file of
// exactly this name in the page's folder.
void THTMLFile::WriteBodyBegin() { Piece("<BODY background=Background_Logo.png><FONT size=2 face=Arial>"); }
void THTMLFile::WriteBodyEnd() { Piece("</BODY>"); }
void THTMLFile::WriteHtmlEnd() { Piece("</HTML>"); }
void THTMLFile::WriteParagraph() { Piece("<P>"); }
void THTMLFile::WriteRule() { Piece("<HR width=\"100%\">"); }

// The tags close in the reverse order of their opening, so they nest properly for every mix of
// flags. The font step is written after a plus sign and is meant to be positive; 0 leaves the font
// tag out. The text is escaped here, so callers pass it raw.
std::string THTMLFile::FormatText(std::string_view text, bool center, int fontIncrease, bool bold, bool italic, bool paragraph) {
    std::string s;
    if (center) s += "<CENTER>";
    if (paragraph) s += "<P>";
    if (italic) s += "<I>";
    if (bold) s += "<B>";
    if (fontIncrease != 0) s += "<FONT size=+" + std::to_string(fontIncrease) + ">";
    s += HtmlEscape(text);
    if (fontIncrease != 0) s += "</FONT>";
    if (bold) s += "</B>";
    if (italic) s += "</I>";
    if (paragraph) s += "</P>";
    if (center) s += "</CENTER>";
    return s;
}

void THTMLFile::WriteText(std::string_view text, bool center, int fontIncrease, bool bold, bool italic, bool paragraph) {
    // An empty text shows as "-", so that a cell or line never looks forgotten. FormatText itself
    // does not do this.
    Piece(FormatText(text.empty() ? std::string_view("-") : text, center, fontIncrease, bold, italic, paragraph));
}

void THTMLFile::BeginTable(const THtmlTableStyle& style, int widthPercent, int align) {
    std::string s = "<TABLE";
    // A Border of 0 drops the padding and spacing attributes too, so for such a style those two
    // values have no effect and the browser's defaults apply.
    if (style.Border != 0)
        s += " border=" + std::to_string(style.Border) + " cellPadding=" + std::to_string(style.CellPadding) +
             " cellSpacing=" + std::to_string(style.CellSpacing);
    s += TableAlign(align);
    if (widthPercent != 0) s += " width=\"" + std::to_string(widthPercent) + "%\"";
    Piece(s + ">");
}
void THTMLFile::EndTable() { Piece("</TABLE>"); }
void THTMLFile::BeginRow(int vAlign) { Piece(std::string("<TR") + RowAlign(vAlign) + ">"); }
void THTMLFile::EndRow() { Piece("</TR>"); }

// A colSpan of 0 or less, by custom -1, writes no span, and a widthPercent of 0 writes no width.
void THTMLFile::BeginCell(int widthPercent, int align, int colSpan) {
    std::string s = "<TD";
    if (colSpan > 0) s += " colspan=" + std::to_string(colSpan) + " ";
    s += CellAlign(align);
    if (widthPercent != 0) s += " width=\"" + std::to_string(widthPercent) + "%\"";
    Piece(s + ">");
}
void THTMLFile::EndCell() { Piece("</TD>"); }

namespace {

// The tags that open a cell of the alignments haNone to haCenter (as
// BeginCell writes them), and the end of a cell.
constexpr std::string_view kCellOpen[] = {"<TD>\r\n", "<TD align=left>\r\n", "<TD align=right>\r\n", "<TD align=middle>\r\n",
                                          "<TD vAlign=center>\r\n"};
// Starts with the line break that follows the cell's text, since AppendCell and AppendPlainCell
// add the text bare.
constexpr std::string_view kCellClose = "\r\n</TD>\r\n";

}  // namespace

// The alignment is the index into kCellOpen, so haNone has to be 0 and the constants must run in
// the order of that array. Any other value takes the slower branch, where CellAlign finds no match
// and the cell opens without an alignment.
void THTMLFile::OpenCell(int align) {
    if (align >= haNone && align <= haCenter) {
        cell_ += kCellOpen[align];
    } else {
        cell_ += "<TD";
        cell_ += CellAlign(align);
        cell_ += ">\r\n";
    }
}

// Only adds to cell_ and writes nothing, so that a whole row can be gathered first. The caller
// clears the buffer before the first cell and writes it after the last.
void THTMLFile::AppendCell(std::string_view text, int align) {
    // BeginCell(0, align, -1), WriteText(text) and EndCell() as one piece.
    OpenCell(align);
    AppendEscaped(cell_, text.empty() ? std::string_view("-") : text);
    cell_ += kCellClose;
}

// The text goes in unescaped, so the caller must know that it holds none of the characters &, <
// and >. WriteCellTexts uses it for hemisphere letters and for numbers whose display format has no
// markup.
void THTMLFile::AppendPlainCell(std::string_view text, int align) {
    OpenCell(align);
    cell_ += text.empty() ? std::string_view("-") : text;
    cell_ += kCellClose;
}

void THTMLFile::WriteCell(std::string_view text, int align) {
    // Clears the shared buffer, so a call while a row is being gathered would lose the cells added
    // so far.
    cell_.clear();
    AppendCell(text, align);
    Write(cell_);
}

void THTMLFile::WriteSpanCell(std::string_view text, int colSpan, int align) {
    BeginCell(0, align, colSpan);
    WriteText(text);
    EndCell();
}

void THTMLFile::WriteSectionHeading(std::string_view caption) {
    Piece("<P>");
    WriteText(caption, false, 3, true, true);
    Piece("<P>");
    Piece("<P>");
    WriteRule();
    Piece("<P>");
}

// Leaves a table open for the rows that follow; EndSection closes it and draws the rule below.
void THTMLFile::BeginSection(std::string_view caption) {
    WriteSectionHeading(caption);
    BeginTable(kHtmlPlain, 0, haNone);
}

void THTMLFile::BeginBorderTable() { BeginTable(kHtmlFramed, 0, haNone); }

void THTMLFile::BeginDataTable(std::string_view caption) {
    // Without a caption both the heading and its rule are left out, and the table follows after a
    // single paragraph break.
    if (!caption.empty()) {
        Piece("<P>");
        WriteText(caption, false, 3, true, true);
        Piece("<P>");
        Piece("<P>");
        WriteRule();
    }
    Piece("<P>");
    BeginTable(kHtmlData, 0, haNone);
}

void THTMLFile::EndSection() {
    Piece("</TABLE>");
    Piece("<P>");
    WriteRule();
    Piece("<P>");
}

void THTMLFile::CaptionCell(std::string_view caption) {
    BeginCell(0, haLeft, -1);
    WriteText(caption, false, 0, true);
    EndCell();
}

void THTMLFile::ValueCell(std::string_view value, int align) {
    BeginCell(0, align, -1);
    WriteText(value);
    EndCell();
}

void THTMLFile::WriteRow2(std::string_view caption, std::string_view value) {
    BeginRow(haNone);
    CaptionCell(caption);
    ValueCell(value, haMiddle);
    EndRow();
}

void THTMLFile::WriteRow3(std::string_view caption, std::string_view v1, std::string_view v2) {
    BeginRow(haNone);
    CaptionCell(caption);
    ValueCell(v1, haMiddle);
    ValueCell(v2, haMiddle);
    EndRow();
}

void THTMLFile::WriteRow4(std::string_view caption, std::string_view v1, std::string_view v2, std::string_view v3) {
    BeginRow(haNone);
    CaptionCell(caption);
    ValueCell(v1, haMiddle);
    ValueCell(v2, haMiddle);
    ValueCell(v3, haMiddle);
    EndRow();
}

void THTMLFile::WriteRowPairs2(std::string_view c1, std::string_view v1, std::string_view c2, std::string_view v2) {
    BeginRow(haNone);
    CaptionCell(c1);
    ValueCell(v1, haMiddle);
    CaptionCell(c2);
    ValueCell(v2, haMiddle);
    EndRow();
}

// Values are aligned left here, unlike the rows of WriteRow2 to WriteRow4 and WriteRowPairs2,
// which pass haMiddle.
void THTMLFile::WriteRowPairs3(std::string_view c1, std::string_view v1, std::string_view c2, std::string_view v2,
                               std::string_view c3, std::string_view v3) {
    BeginRow(haNone);
    CaptionCell(c1);
    ValueCell(v1, haLeft);
    CaptionCell(c2);
    ValueCell(v2, haLeft);
    CaptionCell(c3);
    ValueCell(v3, haLeft);
    EndRow();
}

void THTMLFile::WriteReportHeader(const std::vector<std::string>& captions, const std::vector<std::string>& values) {
    // A missing entry reads as an empty string, so lists of unequal or short length do not fail;
    // WriteText then shows "-" for it.
    auto at = [](const std::vector<std::string>& v, size_t i) { return i < v.size() ? v[i] : std::string(); };
    const int n = static_cast<int>(captions.size());
    // Entry 4 is the page title: its value goes into the head, and its caption and value into the
    // large centred line. The loop below lists the same entry once more as an ordinary row.
    WriteHead(at(values, 4));
    WriteBodyBegin();
    Piece("<P>");
    // The caption is italic inside the bold, enlarged, centred title.
    Piece("<CENTER><B><FONT size=+3><I>" + HtmlEscape(at(captions, 4)) + "</I>" + HtmlEscape(at(values, 4)) +
          "</FONT></B></CENTER>");
    Piece("<P>");
    Piece("<P>");
    Piece("<P>");
    WriteRule();
    Piece("<P>");
    BeginTable(kHtmlPlain, 0, haNone);
    Piece("<TR>");
    Piece("<TD ROWSPAN=8 align=left>\r\n<img src=\"Logo.png\" alt=\"Circuit layout\" />\r\n</TD>");
    // Rows: N - round(N / 2) with halves to even (12 lines 6 rows, 13 lines 7).
    const int rows = n - static_cast<int>(std::nearbyint(n / 2.0));
    for (int i = 0; i < rows; ++i) {
        // The first row was opened above together with the logo cell, which spans the rows beside
        // it, so only the later rows open their own.
        if (i > 0) Piece("<TR>");
        if (i < 6) {
            CaptionCell(at(captions, static_cast<size_t>(i)));
            BeginCell(0, haLeft, -1);
            WriteText(at(values, static_cast<size_t>(i)));
            EndCell();
            // The right-hand pair sits seven entries after the left one and stops before the last
            // caption. With 13 captions, rows 0 to 4 show entries 7 to 11 on the right, row 5 has
            // a left pair only, and row 6 is empty.
            if (i + 7 < n - 1) {
                CaptionCell(at(captions, static_cast<size_t>(i + 7)));
                BeginCell(0, haLeft, -1);
                WriteText(at(values, static_cast<size_t>(i + 7)));
                EndCell();
            }
        }
        Piece("</TR>");
    }
    Piece("</TABLE>");
    Piece("<P>");
    WriteRule();
    Piece("<P>");
}

void THTMLFile::WriteDataSet(const TQVX_MemTable& table, bool withHeader, bool geographic, const FormatCallback& callback,
                             const ColumnGroupFn& columnGroup, const TTableCellTexts* cells) {
    std::vector<int> visible;
    for (int i = 0; i < table.FieldCount(); ++i)
        if (table.Field(i).Visible) visible.push_back(i);
    if (withHeader) {
        if (callback) {
            // The group captions are written only when a callback is given. k counts visible
            // columns, not fields of the table, and moves on by the span of each group.
            for (size_t k = 0; k < visible.size();) {
                std::string caption;
                int span = 1;
                if (columnGroup) columnGroup(static_cast<int>(k), caption, span);
                // A span below 1 would keep k where it is and the loop would never end.
                if (span < 1) span = 1;
                // A group reaching past the last column ends the line of groups. With five visible
                // columns and spans of 2, the third group would need six, so only two are written.
                if (k + static_cast<size_t>(span) > visible.size()) break;
                WriteSpanCell(caption, span, haMiddle);
                k += static_cast<size_t>(span);
            }
            Piece("<TR>");
        }
        WriteCaptionCells(table, visible, geographic);
    }
    for (size_t r = 0; r < table.RowCount(); ++r) {
        Piece("<TR>");
        // The prepared texts are used only when their count is exactly rows times visible columns.
        // Otherwise Row would pick texts of other cells, so a null is passed and the values are
        // formatted from the table.
        WriteRecordCells(table, r, visible, geographic, callback,
                         cells && cells->Size() == table.RowCount() * visible.size() ? cells->Row(r, visible.size()) : nullptr);
    }
    Piece("</TR>");
}

// Looks the fields up and hands them to the overload below, which WriteCellTexts also calls, as it
// has no table. The pointers refer into the table and are used only during this call.
void THTMLFile::WriteCaptionCells(const TQVX_MemTable& table, const std::vector<int>& columns, bool geographic) {
    std::vector<const TMemField*> fields;
    for (int i : columns) fields.push_back(&table.Field(i));
    WriteCaptionCells(fields, geographic);
}

void THTMLFile::WriteCaptionCells(const std::vector<const TMemField*>& columns, bool geographic) {
    for (const TMemField* column : columns) {
        const TMemField& f = *column;
        if (geographic && (f.Name == "X" || f.Name == "Y")) {
            // Degrees take two cells in the rows below: the hemisphere and the angle.
            WriteCell(" ", haMiddle);
            // The two bytes are the degree sign in UTF-8, the character set that WriteHead
            // declares.
            WriteCell(f.Caption() + " \xC2\xB0", haMiddle);
        } else {
            WriteCell(f.Caption(), haMiddle);
        }
    }
}

// Writes the cells only; the caller opens the row. For Integer and Float columns the callback goes
// first, then the prepared text, then FieldText. The prepared texts are indexed by the position k
// in the column list, not by the field index.
void THTMLFile::WriteRecordCells(const TQVX_MemTable& table, size_t r, const std::vector<int>& columns, bool geographic,
                                 const FormatCallback& callback, const std::string_view* numbers) {
    // the row's cells written at once
    cell_.clear();
    for (size_t k = 0; k < columns.size(); ++k) {
        const int i = columns[k];
        const TMemField& f = table.Field(i);
        const dao::Variant& v = table.Value(r, i);
        if (geographic && (f.Name == "X" || f.Name == "Y")) {
            // A coordinate that is not a number ("None") gets an empty hemisphere cell.
            double d = 0;
            const bool number = !v.IsNull() && MayBeNumber(v) && dao::TextToDouble(text::Trim(v.AsString()), d);
            // The extra cell is added in every case, so the row keeps step with the two caption
            // cells. The sign picks the letter: an X of 25.3 gives E and -25.3 gives W, while
            // exactly 0 falls to W or S.
            if (!number)
                AppendCell(" ", haRight);
            else if (f.Name == "X")
                AppendCell(d > 0 ? " E " : " W ", haRight);
            else
                AppendCell(d > 0 ? " N " : " S ", haRight);
        }
        switch (f.Type) {
            case TMemFieldType::Text: {
                // a text is written from the value itself, without copies
                const std::string* held = v.AsText();
                // Holds the converted text of a value not stored as text, because the view t only
                // points at it and must not outlive it. For a null it stays empty, and the cell
                // shows "-".
                const std::string other = held || v.IsNull() ? std::string() : v.AsString();
                const std::string_view t = held ? std::string_view(*held) : std::string_view(other);
                if (IsBlankText(t))
                    AppendCell("-", haMiddle);
                else
                    AppendCell(t, f.Alignment == TMemAlign::Right ? haRight : haLeft);
                break;
            }
            case TMemFieldType::Integer:
            case TMemFieldType::Float:
                if (v.IsNull())
                    AppendCell("-", haMiddle);
                else if (callback)
                    AppendCell(callback(f, v), haLeft);
                else if (numbers)
                    AppendCell(numbers[k], haLeft);
                else
                    AppendCell(FieldText(f, v), haLeft);
                break;
            // These two types do not use the prepared texts: without a callback the value is read
            // as a double and formatted with the picture "0.000".
            case TMemFieldType::Currency:
            case TMemFieldType::Variant:
                if (v.IsNull())
                    AppendCell("-", haMiddle);
                else
                    AppendCell(callback ? callback(f, v) : FormatPicture("0.000", v.AsDouble()), haLeft);
                break;
            case TMemFieldType::DateTime:
                if (v.IsNull())
                    AppendCell("-", haMiddle);
                else
                    AppendCell(v.AsString(), haLeft);
                break;
            case TMemFieldType::Boolean:
                // A null counts as false here, so Boolean is the one type whose null does not show
                // as "-".
                AppendCell(GetStr(!v.IsNull() && v.AsBool() ? 365 : 366), haLeft);
                break;
        }
    }
    Write(cell_);
}

// Writes a table whose cell texts were formatted beforehand. The texts must lie row by row, one
// for each column in the order of the list, and cover the given number of rows.
void THTMLFile::WriteCellTexts(const std::vector<const TMemField*>& columns, const TTableCellTexts& cells, size_t rows,
                               bool geographic) {
    WriteCaptionCells(columns, geographic);
    // What a column's cells are, looked at once: a longitude or latitude
    // led by its hemisphere cell, a text (its alignment) or a number.
    // A number's text holds no markup when its picture holds none: it
    // goes in as it is.
    enum class Kind { Text, Number, PlainNumber };
    struct Column {
        Kind kind;
        int align;
        char angle;  // 'X' or 'Y' for an angle of a geographic system, else 0
    };
    std::vector<Column> kinds;
    for (const TMemField* f : columns) {
        const bool text = !f->IsNumeric();
        const Kind number = f->DisplayFormat.find_first_of("&<>") == std::string::npos ? Kind::PlainNumber : Kind::Number;
        // The alignment counts for text columns only, as both kinds of number are always written
        // to the left. Every column that is not numeric is handled as text.
        kinds.push_back({text ? Kind::Text : number, text && f->Alignment == TMemAlign::Right ? haRight : haLeft,
                         geographic && (f->Name == "X" || f->Name == "Y") ? f->Name[0] : '\0'});
    }
    const size_t n = columns.size();
    for (size_t r = 0; r < rows; ++r) {
        Piece("<TR>");
        cell_.clear();
        const std::string_view* row = cells.Row(r, n);
        for (size_t k = 0; k < n; ++k) {
            const std::string_view t = row[k];
            const Column& c = kinds[k];
            if (c.angle) {
                // As for a value: a text that is not a number ("None") gets an empty hemisphere cell.
                double d = 0;
                // The same test as in WriteRecordCells, here on a finished text. The two should
                // change together, or a table would get different hemisphere cells depending on
                // the route it takes.
                const bool number = !t.empty() && std::none_of(t.begin(), t.end(), [](char ch) {
                    return static_cast<unsigned char>(ch) >= 0x80;
                }) && dao::TextToDouble(text::Trim(t), d);
                if (!number)
                    AppendPlainCell(" ", haRight);
                else if (c.angle == 'X')
                    AppendPlainCell(d > 0 ? " E " : " W ", haRight);
                else
                    AppendPlainCell(d > 0 ? " N " : " S ", haRight);
            }
            if (c.kind == Kind::PlainNumber)
                AppendPlainCell(t, haLeft);
            else if (c.kind == Kind::Number)
                AppendCell(t, haLeft);
            else if (IsBlankText(t))
                AppendCell("-", haMiddle);
            else
                AppendCell(t, c.align);
        }
        Write(cell_);
    }
    Piece("</TR>");
}

namespace {

// The widest unbreakable run of a text (a word), in characters.
size_t LongestWord(std::string_view text) {
    size_t best = 0, run = 0;
    for (char c : text) {
        // Counts a byte unless it is a UTF-8 continuation byte (binary 10xxxxxx), so "°C" is three
        // bytes but two characters. Only a blank ends a word; a hyphen or a tab does not.
        run = c == ' ' ? 0 : run + ((static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0);
        best = std::max(best, run);
    }
    return best;
}

}  // namespace

// Splits a wide table into parts that each fit the page width, one below the other. The caller
// opens the first table and closes the last; only the breaks between parts are written here.
void THTMLFile::WriteDataSetFitted(const TQVX_MemTable& table, bool geographic, const std::vector<std::string>& groupStarts,
                                   int pageWidthPx) {
    std::vector<int> visible;
    for (int i = 0; i < table.FieldCount(); ++i)
        if (table.Field(i).Visible) visible.push_back(i);
    if (visible.empty()) return;
    // A column's width as the browser lays it out at the report's font: its
    // widest word of caption or value at 8 px a character, with the cell's
    // padding, spacing and border; texts break at blanks.
    auto widthOf = [&](int i) {
        // Reads every row of the table, and it runs twice for each column after the first: once
        // for the width of its group and once when the column is placed.
        const TMemField& f = table.Field(i);
        size_t chars = LongestWord(f.Caption());
        for (size_t r = 0; r < table.RowCount(); ++r) {
            const dao::Variant& v = table.Value(r, i);
            const std::string text = v.IsNull()                      ? std::string("-")
                                     : f.Type == TMemFieldType::Text ? v.AsString()
                                     : f.IsNumeric()                 ? FieldText(f, v)
                                                                     : v.AsString();
            chars = std::max(chars, LongestWord(text));
        }
        const bool hemisphere = geographic && (f.Name == "X" || f.Name == "Y");
        // Ten characters give 10 * 8 + 14 = 94 px, and a geographic X or Y adds 30 px for its
        // hemisphere cell, making 124.
        return static_cast<int>(chars) * 8 + 14 + (hemisphere ? 30 : 0);
    };
    // The first column names the row: it leads every part. Groups stay
    // whole in a part when they fit; a group wider than a page is cut.
    const int key = visible.front();
    const int keyWidth = widthOf(key);
    std::vector<std::vector<int>> groups;
    for (size_t k = 1; k < visible.size(); ++k) {
        const std::string& name = table.Field(visible[k]).Name;
        // A column named in groupStarts opens a new group. Columns before the first such name form
        // a group of their own, and with no names given all of them make one group.
        if (groups.empty() || std::find(groupStarts.begin(), groupStarts.end(), name) != groupStarts.end()) groups.emplace_back();
        groups.back().push_back(visible[k]);
    }
    std::vector<std::vector<int>> parts{{key}};
    int used = keyWidth;
    for (const std::vector<int>& g : groups) {
        int groupWidth = 0;
        for (int i : g) groupWidth += widthOf(i);
        // With a page of 600 px, a key of 94 and two groups of 300, the first group brings the
        // part to 394. The second would make 694, so it starts a new part, again with the key. A
        // part holding only the key is not ended, as it would show no data.
        if (parts.back().size() > 1 && used + groupWidth > pageWidthPx) {
            parts.push_back({key});
            used = keyWidth;
        }
        for (int i : g) {
            const int w = widthOf(i);
            // Cuts a group that is wider than a page on its own. The size test lets at least one
            // column into each part, so a column too wide for the page is still written, next to
            // the key.
            if (parts.back().size() > 1 && used + w > pageWidthPx) {
                parts.push_back({key});
                used = keyWidth;
            }
            parts.back().push_back(i);
            used += w;
        }
    }
    for (size_t p = 0; p < parts.size(); ++p) {
        if (p > 0) {
            Piece("</TABLE>");
            Piece("<P>");
            BeginTable(kHtmlData, 0, haNone);
        }
        Piece("<TR>");
        WriteCaptionCells(table, parts[p], geographic);
        Piece("</TR>");
        for (size_t r = 0; r < table.RowCount(); ++r) {
            Piece("<TR>");
            WriteRecordCells(table, r, parts[p], geographic, {});
            Piece("</TR>");
        }
    }
}

void THTMLFile::WriteMapImage(const std::string& name, const std::string& projectName) {
    Piece("<P>");
    BeginTable(kHtmlFramed, 0, haCenter);
    Piece("<TR>");
    Piece("<TD align=left>");
    // The link and the file that SaveMapImage writes both take their name from SafePictureName, so
    // they match. Using the raw name in one of them would leave the page with a broken picture.
    Piece("<img src=\"" + HtmlAttributeEscape(SafePictureName(name)) + ".png\" alt=\"Circuit layout\" />");
    Piece("</TD>");
    Piece("</TR>");
    Piece("</TABLE>");
    SaveMapImage(name, projectName);
}

void THTMLFile::SaveMapImage(const std::string& name, const std::string& projectName) {
    // Existing folders are no error here. An empty folder_ stands for the current directory, since
    // an empty path cannot be created.
    fs::create_directories(folder_.empty() ? "." : folder_);
    const std::string path = folder_ + SafePictureName(name) + ".png";
    // The callback writes the file itself and returns true when it has done so. If none is set or
    // it returns false, the white picture below takes its place, so the link in the page still
    // finds a file.
    if (MapPicture() && MapPicture()(path, projectName)) return;
    // Drawn and encoded once, at the first report that needs it, then reused. Should that encoding
    // fail, the array is empty and SavePngBytes raises.
    static const QByteArray blank = [] {
        QImage image(640, 480, QImage::Format_ARGB32);
        image.fill(QColor(255, 255, 255));
        return PngBytes(image);
    }();
    SavePngBytes(blank, path);
}

void THTMLFile::SaveLogos(const std::string& folder) {
    // the same pictures for every page, as they were drawn and encoded once
    const auto bytes = [](const unsigned char* png, size_t size) {
        // Wraps the bytes without copying them, which works because the arrays last as long as the
        // program. The sizes below come from sizeof, so the logos must stay arrays and not become
        // pointers.
        return QByteArray::fromRawData(reinterpret_cast<const char*>(png), static_cast<qsizetype>(size));
    };
    // The folder is joined to the name as it stands, so it must be empty or end with a separator,
    // as folder_ does.
    SavePngBytes(bytes(kBackgroundLogoPng, sizeof kBackgroundLogoPng), folder + "Background_Logo.png");
    SavePngBytes(bytes(kLogoPng, sizeof kLogoPng), folder + "Logo.png");
}

// The last call for a page. The file is closed whether or not the logos can be saved; on failure
// the exception goes on to the caller after the close, with the page text already written.
void THTMLFile::Finish() {
    WriteBodyEnd();
    WriteHtmlEnd();
    try {
        SaveLogos(folder_);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

}  // namespace qvx
