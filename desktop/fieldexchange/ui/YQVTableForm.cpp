/*
 * Shows the project's field points as rows of a grid and keeps their selection in step with the
 * map's. A load, asked for with LoadRows, passes the source rows through FillRow and ends in
 * RowsLoaded, which takes over the map's selection. SelectionChanged carries the selection from
 * grid to map and FollowMapSelection from map to grid; following_ stops the second from setting
 * off the first. Double-clicks and the context menu lead to properties, styles, filters and media
 * files. Media cells work in two steps: the double-click lists the files and sets MediaPending,
 * and the mouse release that follows opens one.
 */
#include "YQVTableForm.h"
#include "utils/Text.h"

#include "MediaForm.h"
#include "YQVMediaPanel.h"

#include "CustomVantorDBGrid.h"
#include "SmallDialogs.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/ProgramRecordset.h"
#include "core/RegistryValues.h"
#include "core/Format.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/ProgramMessages.h"
#include "localization/GridHelpers.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"
#include "shell/RecordsetGridModel.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>
#include <QScrollArea>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <type_traits>

namespace qvx {

namespace {

constexpr const char* kSection = "QVX_YQVTableForm";

// Gives each grid its own registry section below kSection. SaveGeometry and RestoreColumnWidths
// both build the name here, so saved widths are found again.
std::string WidthSection(const std::string& grid) { return std::string(kSection) + "\\TableWidth\\" + grid; }

// The fixed widths of the first 31 columns of a first start.
const int kFixedWidths[] = {140, 29, 82, 133, 81, 134, 44, 25, 89, 76, 72, 76, 36, 98, 24, 29,
                            76,  51, 51, 51,  51, 51,  51, 51, 51, 51, 51, 52, 57, 57, 181};

}  // namespace

// Build comes before the handlers and the column widths, which work on the grid and its model.
TQVX_YQVTableForm::TQVX_YQVTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, RYQVTableLinks yqv, QWidget* parent)
    : TQVX_MemoryTableForm(manager, std::move(links), "YQVT", parent), yqv_(std::move(yqv)) {
    setObjectName("QVX_YQVTableForm");
    setWindowTitle("Vectors");
    keyField_ = "PointID";
    Build();
    dbgVector->OnSort = [this](TCustomVantorDBGrid*, const std::string& field, bool asc) {
        // A title click sorts and opens no menu.
        MenuArmed = false;
        SortBy(text::ToUpperAscii(field), asc);
    };
    dbgVector->OnSelectionChanged = [this](TCustomVantorDBGrid*) {
        if (!following_) SelectionChanged();
    };
    // Drops the connections already made to this signal, so that one right-click runs only the
    // handler below and does not open a second menu.
    disconnect(dbgVector, &QWidget::customContextMenuRequested, nullptr, nullptr);
    connect(dbgVector, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // After a title click the first menu request is swallowed and only arms the menu again;
        // the next one opens it.
        if (!MenuArmed) {
            MenuArmed = true;
            return;
        }
        const QModelIndex at = dbgVector->indexAt(p);
        if (at.isValid()) {
            const int f = mdVector->FieldOfColumn(at.column());
            const std::string field = f >= 0 ? mdVector->Fields()[static_cast<size_t>(f)].FieldName : std::string();
            if (field == "QRL" || field == "Media" || field == "Pictures") {
                // ListMediaFiles reads the field of the current cell, so the clicked cell must
                // become current first. It is told to show no menu, because the menu opens here at
                // the clicked point.
                dbgVector->setCurrentIndex(at);
                ListMediaFiles(false);
                ShowFileMenu(dbgVector->viewport()->mapToGlobal(p));
                return;
            }
        }
        QMenu menu(this);
        BuildMenu(menu);
        menu.exec(dbgVector->viewport()->mapToGlobal(p));
    });
    connect(dbgVector, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const int field = mdVector->FieldOfColumn(index.column());
        if (field >= 0) CellDoubleClicked(mdVector->Fields()[static_cast<size_t>(field)].FieldName);
    });
    // The fixed layout serves only when the registry holds no saved width for the form.
    if (!RestoreColumnWidths()) ApplyFixedLayout();
    SizeGrid();
    MenuArmed = true;
    // Defaults for two replaceable functions. CreatePlayer runs when a media panel is first
    // needed, so a form that plays nothing creates no player.
    CreatePlayer = [] { return CreateQtMediaPlayer(); };
    ShowWarning = [](const std::string& text) { MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::OK}); };
    // Lets eventFilter see the mouse release in the grid's viewport, which completes a
    // double-click on a media cell.
    dbgVector->viewport()->installEventFilter(this);
}

TQVX_YQVTableForm::~TQVX_YQVTableForm() {
    // The application filter is installed while a picture preview is shown; removing one that is
    // not installed does nothing. The geometry is saved here because the grid and its columns
    // still exist.
    qApp->removeEventFilter(this);
    SaveGeometry();
}

// Appends three coordinate cells, converted from XYZ to the map's coordinate system. With no
// system, or Null in the first column, the row gets none of the three. A failed conversion gives
// "None" in all three.
void TQVX_YQVTableForm::FormatTriple(TXNV_Recordset& source, const char* a, const char* b, const char* c, const int (&columns)[3],
                                     std::vector<std::pair<std::string, std::string>>& row) {
    const TQVX_YQVCoordSys* system = yqv_.MapCoordSys ? yqv_.MapCoordSys() : nullptr;
    if (!system || source.IsNullByIndex(columns[0])) return;
    double r[3];
    try {
        system->FromXYZ(source.GetDoubleByIndex(columns[0]), source.GetDoubleByIndex(columns[1]),
                        source.GetDoubleByIndex(columns[2]), r[0], r[1], r[2]);
    } catch (const std::exception&) {
        // One NaN is enough: the test below stops at r[0] and does not read r[1] and r[2], which
        // may be unset after an exception.
        r[0] = NAN;
    }
    std::array<std::string, 3> texts;
    if (std::isnan(r[0]) || std::isnan(r[1]) || std::isnan(r[2]))
        texts = {"None", "None", "None"};
    else
        texts = system->FormatCoordinates(r[0], r[1], r[2], false, "0.0000");
    row.emplace_back(a, texts[0]);
    row.emplace_back(b, texts[1]);
    row.emplace_back(c, texts[2]);
}

namespace {

// The text columns copied as they are, in the order of the row.
constexpr const char* kPlainColumns[] = {"MapName",      "ObjectName", "PointName", "LayerName", "RecognizeText", "Comment",
                                         "Organization", "Division",   "Operator",  "RName",     "RCode",         "SnapName",
                                         "SnapBaseName", "QRL",        "Media",     "CodeNum",   "Code"};

}  // namespace

// Turns one source row into pairs of grid field and text. Values are read by column index and,
// where possible, in one batch. When a fast read fails, the slower reading of the recordset takes
// its place for that value.
void TQVX_YQVTableForm::FillRow(TXNV_Recordset& s, std::vector<std::pair<std::string, std::string>>& row) {
    // The source's columns are looked up by name once a load, at its first row.
    dao::Recordset& r = *s.Recordset();
    // The indexes hold for one load only, as another load may bring other columns. LoadSerial
    // tells the loads apart.
    if (columns_.load != LoadSerial()) {
        columns_.pointID = s.FieldIndex("PointID");
        // Entry i of plain belongs to entry i of kPlainColumns; the copying loop below relies on
        // the same order.
        for (size_t i = 0; i < std::size(kPlainColumns); ++i) columns_.plain[i] = s.FieldIndex(kPlainColumns[i]);
        columns_.cordSysName = s.FieldIndex("CordSysName");
        columns_.objType = s.FieldIndex("ObjType");
        columns_.pointLayer = s.FieldIndex("PointLayer");
        columns_.pictures = s.FieldIndex("Pictures");
        columns_.recognize = s.FieldIndex("Recognize");
        columns_.styleID = s.FieldIndex("StyleID");
        columns_.objectTime = s.FieldIndex("ObjectTime");
        columns_.pointTime = s.FieldIndex("PointTime");
        columns_.commentData = s.FieldIndex("CommentData");
        columns_.state = s.FieldIndex("State");
        const char* axes[6] = {"X", "Y", "Z", "BX", "BY", "BZ"};
        for (int i = 0; i < 3; ++i) {
            columns_.xyz[i] = s.FieldIndex(axes[i]);
            columns_.baseXYZ[i] = s.FieldIndex(axes[3 + i]);
        }
        columns_.antID = s.FieldIndex("AntID");
        columns_.antS = s.FieldIndex("AntS");
        columns_.antH = s.FieldIndex("AntH");
        // The whole-number columns read at once, in this order; a Boolean
        // column reads as -1 where the engine may hold 1, so its number
        // always comes from the integer reading.
        const int numbers[] = {columns_.pointID,   columns_.objType, columns_.pointLayer, columns_.pictures,
                               columns_.recognize, columns_.styleID, columns_.antS};
        // The position in this list is the argument of integer() and flag() below: 0 is PointID, 4
        // Recognize, 6 AntS. A change of order must be made in both places.
        for (size_t i = 0; i < std::size(numbers); ++i) {
            columns_.numbers[i] = numbers[i];
            columns_.boolean[i] = numbers[i] >= 0 && numbers[i] < r.FieldCount() && r.Field(numbers[i]).type == dao::dbBoolean;
        }
        // Set last, so that a lookup that throws leaves the indexes marked as old and the next row
        // looks them up again.
        columns_.load = LoadSerial();
    }
    const RFillColumns& c = columns_;
    // A text column's characters go straight into the row's entry; a read
    // that fails is made again by the recordset's own reading, which names
    // the field in its error.
    auto text = [&](const char* field, int column) -> std::string& {
        // The returned reference points into the row's vector and holds only until the next entry
        // is appended.
        std::string& out = row.emplace_back(field, std::string()).second;
        try {
            bool null = false;
            r.AppendText(column, out, null);
        } catch (const std::exception&) {
            out = s.GetStringByIndex(column);
        }
        return out;
    };
    // the member's own length: std::size of a member through a reference is no constant to clang
    double numbers[std::extent_v<decltype(c.numbers)>] = {};
    // One failed column spoils the whole batch, so after an exception every number of this row is
    // read singly.
    bool batch = true;
    try {
        r.GetDoubles(c.numbers, std::size(c.numbers), numbers);
    } catch (const std::exception&) {
        batch = false;
    }
    // The integer reading (Null as 0) of numbers[i]: a whole number in range
    // as read, anything else as the recordset reads it.
    auto integer = [&](size_t i) -> int32_t {
        const double v = numbers[i];
        // The range test comes before the cast, since casting a double that does not fit int32_t
        // is undefined. 12.0 gives 12 directly; 12.5, NaN and -2147483648 fail the test and go to
        // GetIntegerByIndex.
        if (batch && !c.boolean[i] && v == std::trunc(v) && std::fabs(v) <= INT32_MAX) return static_cast<int32_t>(v);
        return s.GetIntegerByIndex(c.numbers[i]);
    };
    // Truth only: a Boolean's -1 and 1 agree.
    auto flag = [&](size_t i) {
        // Any whole number but 0 is true. A fraction such as 0.4 is left to the integer reading,
        // which decides how it is rounded.
        return batch && numbers[i] == std::trunc(numbers[i]) ? numbers[i] != 0 : s.GetIntegerByIndex(c.numbers[i]) != 0;
    };
    row.emplace_back("PointID", std::to_string(integer(0)));
    for (size_t i = 0; i < std::size(kPlainColumns); ++i) text(kPlainColumns[i], c.plain[i]);
    // The grid's CordSysID field shows the text of the source's CordSysName column, not a number.
    // AntType below is likewise filled from AntID.
    text("CordSysID", c.cordSysName);
    row.emplace_back("ObjType", std::to_string(integer(1)));
    row.emplace_back("PointLayer", std::to_string(integer(2)));
    row.emplace_back("Pictures", std::to_string(integer(3)));
    row.emplace_back("Recognize", flag(4) ? "1" : "0");
    row.emplace_back("StyleID", std::to_string(integer(5)));
    const TQVX_ProjectProperties* p = manager_.Properties();
    // Without project properties the time mode is 0. Modes 2 to 4 use the dated format; the others
    // pass no format to FormatTime.
    const int mode = p ? p->TimeMode : 0;
    static const std::string dated = std::string(TQVX_Scenario::kDateFormat) + " HH:nn:ss.zzz";
    const char* format = mode >= 2 && mode <= 4 ? dated.c_str() : nullptr;
    for (const auto& [column, field] : {std::pair{c.objectTime, "ObjectTime"}, std::pair{c.pointTime, "PointTime"}}) {
        // Ticks of 0.1 ms, Null as 0, in one read.
        int64_t t = 0;
        try {
            bool null = false;
            t = r.GetCurrencyTicks(column, null);
        } catch (const std::exception&) {
            t = s.IsNullByIndex(column) ? 0 : s.GetInt64ByIndex(column);
        }
        // A time of 0 leaves the cell empty, so Null and a stored 0 look alike.
        row.emplace_back(field, t == 0 ? std::string() : TQVX_Scenario::FormatTime(mode, format, true, t));
    }
    // The comment is rewritten in place through the reference from text(), before another append
    // could make it invalid.
    std::string& comment = text("CommentData", c.commentData);
    comment = FieldPointCommentLine(std::move(comment));
    {
        bool null = false;
        double v = 0;
        try {
            v = r.GetDouble(c.state, null);
        } catch (const std::exception&) {
            null = s.IsNullByIndex(c.state);
            // 0.5 differs from its truncated value 0, so the choice below falls through to
            // GetIntegerByIndex. If the column is Null, that branch is not reached and the cell
            // stays empty.
            v = 0.5;  // not whole: read as an integer below
        }
        const int32_t state = null                                              ? 0
                              : v == std::trunc(v) && std::fabs(v) <= INT32_MAX ? static_cast<int32_t>(v)
                                                                                : s.GetIntegerByIndex(c.state);
        row.emplace_back("State", null ? std::string() : FieldPointStateText(state));
    }
    FormatTriple(s, "X", "Y", "Z", c.xyz, row);
    FormatTriple(s, "BX", "BY", "BZ", c.baseXYZ, row);
    text("AntType", c.antID);
    row.emplace_back("AntHeightSlant", flag(6) ? "True" : "False");
    // Metres to three decimals, as printf's "%.3f" writes them (Null as 0).
    char height[32];
    // std::to_chars ignores the locale, so the decimal sign is a point everywhere: 1.8 becomes
    // "1.800". It writes no closing zero, hence the string is built from the end pointer.
    const auto written = std::to_chars(height, height + sizeof height, s.GetDoubleByIndex(c.antH), std::chars_format::fixed, 3);
    row.emplace_back("AntHeight", std::string(height, written.ptr));
}

// Runs once the rows of a load are in the model. The guard keeps the clearing from being taken for
// a user's change of selection. Captions are renewed here because the map's coordinate system may
// differ from that of the last load.
void TQVX_YQVTableForm::RowsLoaded() {
    // A load clears the selection; the grid takes the map's selection again.
    following_ = true;
    dbgVector->ClearSelectedIDs();
    following_ = false;
    if (mdVector->RecordCount() > 0) FollowMapSelection();
    UpdateAxisCaptions();
}

void TQVX_YQVTableForm::UpdateAxisCaptions() {
    const TQVX_YQVCoordSys* system = yqv_.MapCoordSys ? yqv_.MapCoordSys() : nullptr;
    const char* names[6] = {"X", "Y", "Z", "BX", "BY", "BZ"};
    // The remainder gives the base columns the captions of the point columns: i = 1 (Y) and i = 4
    // (BY) both ask for axis 3. Without a system the field names serve as captions.
    for (int i = 0; i < 6; ++i)
        if (TGridField* f = mdVector->FindField(names[i]))
            f->DisplayLabel = system ? GetAxisCaption(system, 2 + i % 3) : names[i];
    mdVector->FieldsChanged();
}

// Keeps the grid's selection order; the first id is the one that SelectByBase and
// CellDoubleClicked work from.
std::vector<int32_t> TQVX_YQVTableForm::SelectedPointIds() const {
    std::vector<int32_t> ids;
    for (int i = 0; i < dbgVector->SelectedIDCount(); ++i) ids.push_back(dbgVector->SelectedID(i));
    return ids;
}

// Carries the grid's selection to the map. An empty grid selection leaves the map's as it is, and
// ids that the model does not hold are skipped.
void TQVX_YQVTableForm::SelectionChanged() {
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    if (model && dbgVector->SelectedIDCount() > 0) {
        TQMV_IDList& selection = model->Selection();
        // The old objects lose their mark before the list is cleared, since afterwards nothing
        // here would lead to them.
        for (TQMV_ID* o : selection) o->SetSelected(false);
        selection.Clear();
        for (int32_t id : SelectedPointIds())
            if (TQMV_ID* point = model->FindPoint(id)) {
                selection.Add(point);
                point->SetSelected(true);
            }
        manager_.Host().RepaintMap();
    }
}

// Carries the map's selection to the grid, replacing what was selected there. Without a model the
// grid keeps its selection.
void TQVX_YQVTableForm::FollowMapSelection() {
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    if (!model) return;
    std::vector<TQMV_ID*> points;
    std::string ids;
    model->CollectIDs(points, true, ids, nullptr);
    following_ = true;
    dbgVector->ClearSelectedIDs();
    // A filter may hide a point that is selected on the map; only points with a row are added.
    for (TQMV_ID* p : points)
        if (mdVector->RecordOfKey(p->ID) >= 0) dbgVector->SelectedIDs.Add(p->ID);
    following_ = false;
    dbgVector->viewport()->update();
}

// Kinds 1 to 4 limit the rows to the receivers, maps, layers or points of the map's selection. The
// old filters go first, so a new kind replaces the last one instead of narrowing it. Kind 0, or an
// empty selection, thus shows all rows not held back elsewhere.
void TQVX_YQVTableForm::SetFilterFromMap(int kind) {
    Filters = {};
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    if (model && model->Selection().Count() > 0 && kind >= 1 && kind <= 4) {
        std::vector<std::string> ids;
        for (TQMV_ID* o : model->Selection()) {
            // For points the object itself supplies its ids as text; the other kinds look for an
            // owner instead.
            if (kind == 4) {
                std::string list;
                o->GetIDList(list);
                ids.push_back(list);
                continue;
            }
            // The first owner of the kind up the chain.
            for (TQMV_ID* up = o->Owner; up; up = up->Owner) {
                const bool match = kind == 1   ? dynamic_cast<TQMV_YQVReceiver*>(up) != nullptr
                                   : kind == 2 ? dynamic_cast<TQMV_YQVMap*>(up) != nullptr
                                               : dynamic_cast<TQMV_YQVLayer*>(up) != nullptr;
                if (match) {
                    ids.push_back(std::to_string(up->ID));
                    break;
                }
            }
        }
        // A point's list may itself hold several ids.
        std::vector<std::string> flat;
        for (const std::string& list : ids) {
            std::string cur;
            // The added comma closes the last id, so no extra step is needed after the loop: "12,
            // 15" gives "12" and "15", with the blank dropped.
            for (char c : list + ",") {
                if (c == ',') {
                    flat.push_back(cur);
                    cur.clear();
                } else if (c != ' ')
                    cur += c;
            }
        }
        const std::string joined = JoinFilterIds(flat);
        (kind == 1 ? Filters.Receivers : kind == 2 ? Filters.Maps : kind == 3 ? Filters.Layers : Filters.Points) = joined;
    }
    LoadRows({});
}

// Writes the form's place and size and the column widths. "Width" also serves RestoreColumnWidths
// as the sign that something was saved.
void TQVX_YQVTableForm::SaveGeometry() {
    RegWriteInt(kSection, "Width", width());
    RegWriteInt(kSection, "Left", x());
    RegWriteInt(kSection, "Top", y());
    RegWriteInt(kSection, "Height", height());
    // Widths are stored under the field name, not the column number, so they stay with their field
    // if the columns change order.
    for (int c = 0; c < mdVector->columnCount(); ++c) {
        const int f = mdVector->FieldOfColumn(c);
        if (f >= 0)
            RegWriteInt(WidthSection(dbgVector->objectName().toStdString()), mdVector->Fields()[static_cast<size_t>(f)].FieldName,
                        dbgVector->columnWidth(c));
    }
}

// Returns false when nothing was saved, which makes the constructor use the fixed layout.
bool TQVX_YQVTableForm::RestoreColumnWidths() {
    if (RegReadInt(kSection, "Width") == kRegMissingInt) return false;
    for (int c = 0; c < mdVector->columnCount(); ++c) {
        const int f = mdVector->FieldOfColumn(c);
        if (f < 0) continue;
        const int32_t w =
            RegReadInt(WidthSection(dbgVector->objectName().toStdString()), mdVector->Fields()[static_cast<size_t>(f)].FieldName);
        // A field with no saved width, such as one added since the last save, gets 76 pixels.
        dbgVector->setColumnWidth(c, w == kRegMissingInt ? 76 : w);
    }
    return true;
}

void TQVX_YQVTableForm::ApplyFixedLayout() {
    setGeometry(0, 0, 970, 343);
    // The smaller count keeps the loop inside both the model and the table of widths; columns
    // beyond the table keep the width they have.
    const int n = std::min<int>(mdVector->columnCount(), static_cast<int>(std::size(kFixedWidths)));
    for (int c = 0; c < n; ++c) dbgVector->setColumnWidth(c, kFixedWidths[c]);
}

// Chooses the action by the field: media cells list files, StyleID edits the style, name and text
// fields open the properties of the point or an owner, Recognize is switched, and any other field
// shows the point's data.
void TQVX_YQVTableForm::CellDoubleClicked(const std::string& field) {
    TXNV_Database* db = manager_.ProjectDatabase();
    // The double-clicked row counts as selected when the clicks left none.
    if (db && dbgVector->SelectedIDCount() == 0 && dbgVector->CurrentRecord() >= 0)
        dbgVector->SelectedIDs.Add(dbgVector->KeyOfRecord(dbgVector->CurrentRecord()));
    if (!db || dbgVector->SelectedIDCount() == 0 || field.empty()) return;
    const int32_t first = dbgVector->SelectedID(0);
    if (field == "QRL" || field == "Media" || field == "Pictures") {
        // The list now; the mouse-up that ends the double-click acts on it.
        ListMediaFiles(false);
        // Qt reports the double-click at the second press. The action waits for the release, which
        // also brings the position needed to tell which picture was meant.
        MediaPending = true;
        return;
    }
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    TQMV_ID* point = model ? model->FindPoint(first) : nullptr;
    if (field == "StyleID") {
        // The style of the field objects selected on the map: the selected rows.
        if (!model) return;
        // EditSelectedStyle works on the model's selection, so the rows are carried over first.
        // This matters for a row added to SelectedIDs just above.
        SelectionChanged();
        model->EditSelectedStyle(nullptr);
        manager_.Host().RepaintMap();
        PostToAllForms(kMsgFieldObjectsRebuilt, 1, 0);
        return;
    }
    // A level of -1 means the point itself; the others are passed to OwnerAtLevel.
    static const std::pair<const char*, int> kOwnerLevels[] = {
        {"PointName", -1},   {"PointTime", -1}, {"RecognizeText", -1}, {"Comment", -1}, {"CommentData", -1},
        {"ObjectName", 0},   {"LayerName", 1},  {"MapName", 2},        {"RName", 3},    {"RCode", 3},
        {"Organization", 3}, {"Operator", 3},   {"Division", 3}};
    for (const auto& [name, level] : kOwnerLevels) {
        if (field != name) continue;
        if (!point || !ShowProperties) return;
        TQMV_ID* object = level < 0 ? point : OwnerAtLevel(point, level);
        // An owner that does not exist opens nothing.
        if (object) ShowProperties(object);
        manager_.Host().RepaintMap();
        PostToAllForms(kMsgFieldObjectsRebuilt, 1, 0);
        return;
    }
    if (field == "Recognize") {
        const int record = dbgVector->CurrentRecord();
        const int index = mdVector->FieldIndex("Recognize");
        const bool now = record >= 0 && index >= 0 && mdVector->Value(record, index).AsInt32() != 0;
        SetFieldPointRecognize(*db, first, !now);
        LoadRows({});
        return;
    }
    // The other columns show the point's rows in the information window.
    const std::string sql = FieldPointInfoQuery(first);
    // A ShowInfo function, if set, takes the query in place of the information window. If the
    // window cannot be had, nothing is shown.
    if (ShowInfo)
        ShowInfo(sql);
    else if (TfrmInfoBySQL* info = ShowInfoBySQL())
        info->ShowQuery(sql, true);
}

// Gives an empty name when no cell is current or the column has no field; the callers then match
// none of their field names.
std::string TQVX_YQVTableForm::CurrentField() const {
    const QModelIndex current = dbgVector->currentIndex();
    if (!current.isValid()) return {};
    const int f = mdVector->FieldOfColumn(current.column());
    return f >= 0 ? mdVector->Fields()[static_cast<size_t>(f)].FieldName : std::string();
}

// Appends to MediaFiles without clearing it, so the caller does that first. Files come in the
// order of the selected points.
void TQVX_YQVTableForm::CollectResourceFiles(int type) {
    TXNV_Database* db = manager_.ProjectDatabase();
    if (!db) return;
    for (int32_t id : SelectedPointIds()) {
        auto rs = db->OpenRecordsetBound("SELECT Path, Name FROM AldoraResources WHERE PointID = ? AND Type = ?",
                                         {dao::Variant(id), dao::Variant(static_cast<int32_t>(type))});
        for (; !rs->Eof(); rs->MoveNext()) {
            const dao::Variant path = rs->GetValue("Path"), name = rs->GetValue("Name");
            // Path and Name are joined as they are, so the separator must be part of Path: "a/b/"
            // and "c.jpg" give "a/b/c.jpg". A Null counts as empty text.
            MediaFiles.push_back((path.IsNull() ? std::string() : path.AsString()) +
                                 (name.IsNull() ? std::string() : name.AsString()));
        }
    }
}

void TQVX_YQVTableForm::ListMediaFiles(bool showMenu) {
    const std::string field = CurrentField();
    // The numbers are the Type values of the resource rows for each field. Any other field gives 0
    // and leaves the existing list untouched.
    const int type = field == "QRL" ? 8 : field == "Media" ? 10 : field == "Pictures" ? 9 : 0;
    if (!type) return;
    MediaFiles.clear();
    CollectResourceFiles(type);
    if (showMenu && !MediaFiles.empty()) ShowFileMenu(QCursor::pos());
}

// Tells whether a file lies below the project folder. Both paths are resolved first, so ".." parts
// and symbolic links count by where they lead. No project folder, or a path that cannot be
// resolved, gives false.
bool TQVX_YQVTableForm::InsideProject(const std::string& file) const {
    namespace fs = std::filesystem;
    const TQVX_ProjectProperties* p = manager_.Properties();
    if (!p || p->ProjectFolder.empty()) return false;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(fs::path(p->ProjectFolder), ec);
    if (ec) return false;
    const fs::path path = fs::weakly_canonical(fs::path(file), ec);
    if (ec) return false;
    // Compares whole path parts, not characters: for the folder /data/proj the file
    // /data/proj/a.jpg matches, while /data/proj2/a.jpg differs at the second part. The last test
    // below excludes the folder itself.
    const auto [r, f] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    // Every part of the folder (a trailing empty part of "dir/" aside) begins the file's path.
    return (r == root.end() || (std::next(r) == root.end() && r->empty())) && f != path.end();
}

// Gives each listed file one entry. Missing files and files outside the project stay visible but
// disabled, so the user sees why they cannot be opened.
void TQVX_YQVTableForm::ShowFileMenu(const QPoint& at) {
    namespace fs = std::filesystem;
    if (MediaFiles.empty()) return;
    QMenu menu(this);
    menu.setObjectName("pmMediaFiles");
    for (const std::string& file : MediaFiles) {
        std::error_code ec;
        // With the error code a path that cannot be examined counts as missing instead of raising
        // an exception.
        const bool exists = fs::is_regular_file(fs::path(file), ec);
        const QString name = QString::fromStdString(fs::path(file).filename().string());
        if (!exists) {
            menu.addAction(name + " (missing)")->setEnabled(false);
            continue;
        }
        if (!InsideProject(file)) {
            // Files outside the project are not opened from here.
            menu.addAction(name + " (outside the project folder)")->setEnabled(false);
            continue;
        }
        QMenu* sub = menu.addMenu(name);
        const QString path = QString::fromStdString(file);
        // Only viewers: a file is opened by its type, never executed.
        const bool executable = (fs::status(fs::path(file), ec).permissions() &
                                 (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
        QAction* open = sub->addAction("Open", this, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
        // Any execute permission, of owner, group or others, disables "Open"; the folder can still
        // be opened.
        open->setEnabled(!executable);
        const QString folder = QString::fromStdString(fs::path(file).parent_path().string());
        sub->addAction("Open folder", this, [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); });
    }
    menu.exec(at);
}

// Finishes the double-click begun in CellDoubleClicked. The mark is cleared first, so one
// double-click leads to one action, and later releases do nothing.
void TQVX_YQVTableForm::MediaMouseUp(int x, int y) {
    if (!MediaPending) return;
    MediaPending = false;
    const std::string field = CurrentField();
    if (field == "Pictures") {
        // The pictures are icons from 4 pixels after the cell's left edge, 16 pixels each.
        const int left = dbgVector->columnViewportPosition(dbgVector->currentIndex().column());
        for (size_t i = 0; i < MediaFiles.size(); ++i) {
            // With the cell at 300, picture 0 covers 304 to 320 and picture 1 covers 320 to 336.
            // At x = 320 both fit, and the break lets the first win. The order of MediaFiles must
            // therefore be that of the icons.
            const int from = left + 4 + static_cast<int>(i) * 16;
            if (x >= from && x <= from + 16) {
                ShowImagePreview(MediaFiles[i], x, y);
                break;
            }
        }
    } else if (field == "Media") {
        const int record = dbgVector->CurrentRecord();
        const int index = mdVector->FieldIndex("Media");
        // Media takes the file name from the cell's text, not from MediaFiles.
        const std::string text = record >= 0 && index >= 0 ? mdVector->DisplayText(record, index) : std::string();
        if (!text.empty()) ShowMediaPanel(text, x, y);
    }
}

// Plays a file in a panel over the page. The panel is made at the first use, belongs to the form
// and is used again for later files.
void TQVX_YQVTableForm::ShowMediaPanel(const std::string& file, int x, int y) {
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(std::filesystem::path(file), ec)) {
        if (ShowWarning) ShowWarning(FormatText(GetStr(407), file));
        return;
    }
    if (!MediaPanel) {
        if (!CreatePlayer) return;
        // On the page: the grid is only as high as its rows.
        MediaPanel = new TYQVMediaPanel(CreatePlayer(), this);
    }
    // The position comes in viewport coordinates, but the panel is a child of the form and needs
    // the form's.
    const QPoint at = dbgVector->viewport()->mapTo(this, QPoint(x, y));
    x = at.x();
    y = at.y();
    // A machine without an audio output (or media support) cannot play it.
    if (!MediaPanel->Open(file, x, y) && ShowWarning) ShowWarning("Cannot play file \"" + file + "\"");
}

// Shows a picture beside the click. A file that is missing, outside the project or not readable as
// a picture is passed over without a message.
void TQVX_YQVTableForm::ShowImagePreview(const std::string& file, int x, int y) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(file), ec) || !InsideProject(file)) return;
    QPixmap picture(QString::fromStdString(file));
    if (picture.isNull()) return;
    if (!ImagWind) {
        ImagWind = new QLabel(this);
        ImagWind->setObjectName("ImagWind");
        ImagWind->setFrameShape(QFrame::Box);
    }
    // The height is fixed at 200 and the width follows the proportions: 800 by 400 becomes 400 by
    // 200.
    const QPixmap scaled = picture.scaledToHeight(200, Qt::SmoothTransformation);
    ImagWind->setPixmap(scaled);
    ImagWind->resize(scaled.size());
    // Placed by the point on the page (the grid is only as high as its rows).
    const QPoint at = dbgVector->viewport()->mapTo(this, QPoint(x, y));
    // From y = 220 on the picture goes above the click: at 300 its top is 90 and its bottom 290.
    // Higher up there is no room, so it starts 10 pixels below.
    const int top = at.y() >= 220 ? at.y() - 210 : at.y() + 10;
    // Goes to the left when the space on the right is too narrow: in a form 900 wide, a click at
    // 700 leaves 200 for a picture of 400, so it starts at 290.
    const int left = width() - at.x() < scaled.width() ? at.x() - scaled.width() - 10 : at.x() + 10;
    ImagWind->move(left, top);
    ImagWind->show();
    ImagWind->raise();
    // The first mouse press anywhere hides it.
    qApp->installEventFilter(this);
}

// Serves both the viewport filter and the application filter. It takes no event for itself: each
// goes on to the base class, so the press that hides the preview still acts where it lands.
bool TQVX_YQVTableForm::eventFilter(QObject* watched, QEvent* event) {
    if (ImagWind && ImagWind->isVisible() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)) {
        ImagWind->hide();
        qApp->removeEventFilter(this);
    }
    if (watched == dbgVector->viewport() && event->type() == QEvent::MouseButtonRelease && MediaPending) {
        auto* e = static_cast<QMouseEvent*>(event);
        // The release of another button leaves MediaPending set and the action waiting for the
        // left one.
        if (e->button() == Qt::LeftButton) MediaMouseUp(e->position().toPoint().x(), e->position().toPoint().y());
    }
    return TQVX_MemoryTableForm::eventFilter(watched, event);
}

// Level 0 gives the direct owner only if it is a TQMV_YQVObject. Higher levels count steps up the
// Owner chain, and a chain that ends early gives null.
TQMV_ID* TQVX_YQVTableForm::OwnerAtLevel(TQMV_ID* point, int level) {
    if (!point) return nullptr;
    if (level == 0) return dynamic_cast<TQMV_YQVObject*>(point->Owner) ? point->Owner : nullptr;
    TQMV_ID* up = point;
    for (int i = 0; i < level && up; ++i) up = up->Owner;
    return up;
}

void TQVX_YQVTableForm::ClearRecognizedText() {
    // Without a project or a selection nothing is written or reloaded; the map is repainted in
    // either case.
    if (TXNV_Database* db = manager_.ProjectDatabase(); db && dbgVector->SelectedIDCount() > 0) {
        ClearFieldPointRecognizedText(*db, SelectedPointIds());
        LoadRows({});
    }
    manager_.Host().RepaintMap();
}

void TQVX_YQVTableForm::ChangeMediaFolder() {
    TXNV_Database* db = manager_.ProjectDatabase();
    if (!db || dbgVector->SelectedIDCount() == 0) return;
    std::string folder;
    // AskMediaFolder, if set, replaces the folder dialog. An empty answer from either one ends the
    // command before anything is written.
    if (AskMediaFolder)
        folder = AskMediaFolder();
    else {
        const TQVX_ProjectProperties* p = manager_.Properties();
        ChooseFolder("Select folder for project files", this, p ? p->ProjectFolder : std::string(), folder);
    }
    if (folder.empty()) return;
    SetFieldMediaFolder(*db, SelectedPointIds(), folder);
    LoadRows({});
}

// Selects the points that share the base of the first selected row. The map's selection is set
// first and the grid then follows it, so points without a row are selected on the map alone.
void TQVX_YQVTableForm::SelectByBase() {
    TXNV_Database* db = manager_.ProjectDatabase();
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    if (!db || dbgVector->SelectedIDCount() == 0) return;
    const std::vector<int32_t> same = FieldPointsOfSameBase(*db, dbgVector->SelectedID(0));
    if (model) {
        TQMV_IDList& selection = model->Selection();
        for (TQMV_ID* o : selection) o->SetSelected(false);
        selection.Clear();
        for (int32_t id : same)
            if (TQMV_ID* point = model->FindPoint(id)) {
                selection.Add(point);
                point->SetSelected(true);
            }
    }
    manager_.Host().RepaintMap();
    FollowMapSelection();
}

void TQVX_YQVTableForm::ToggleShowVertex() {
    ShowVertex = !ShowVertex;
    LoadRows({});
}

// Fills a menu made anew for each request, so the check mark and the enabled entries show the
// present state.
void TQVX_YQVTableForm::BuildMenu(QMenu& menu) {
    menu.addAction("Copy selected", this, [this] { dbgVector->CopySelectedRows(); });
    menu.addAction("Table view properties", this, [this] {
        ShowTableProperties();
        LoadRows({});
    });
    QMenu* filter = menu.addMenu("Filter");
    const bool current = dbgVector->CurrentRecord() >= 0;
    const char* kinds[] = {"Reciever", "Map", "Layer", "Point"};
    for (int k = 1; k <= 4; ++k) {
        // k is captured by value, as the action runs after the loop has moved on. The captions
        // start at index 0 and the filter kinds at 1, hence k - 1.
        QAction* a = filter->addAction(kinds[k - 1], this, [this, k] { SetFilterFromMap(k); });
        a->setEnabled(current);
    }
    filter->addAction("Clear", this, [this] { SetFilterFromMap(0); });
    menu.addAction("Clear recognized text", this, [this] { ClearRecognizedText(); });
    menu.addAction("Change media folder", this, [this] { ChangeMediaFolder(); });
    menu.addAction("Select by Base", this, [this] { SelectByBase(); });
    QAction* vertex = menu.addAction("Show vertex", this, [this] { ToggleShowVertex(); });
    vertex->setCheckable(true);
    vertex->setChecked(ShowVertex);
    if (AppendMapMenu) {
        menu.addSeparator();
        // The entries of the map's own menu come last, after a separator, and only if a function
        // for them is set.
        AppendMapMenu(menu);
    }
}

void TQVX_YQVTableForm::WndProc(const platform::WindowMessage& message) {
    // The page answers field notices first; the message then goes on to the base class in every
    // case.
    AnswerFieldPageNotice(*this, message);
    TQVX_MemoryTableForm::WndProc(message);
}

}  // namespace qvx
