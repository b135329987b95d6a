/*
 * Stores window positions and grid layouts in the registry, and builds the menus, captions and
 * button panels around the grids. Saving and loading derive the same keys from the window's name,
 * the grid's object name and a property name, with the field name as the value name, so a change
 * to one side must be matched in the other. Loading falls back on the window's own field defaults,
 * passed in as a callback, where nothing is stored. Menu items carry a field name as data and a
 * number in a "Tag" property, which is how a shared click handler tells them apart. Button panels
 * forward clicks to the popup's actions, so the popup stays the single place where commands are
 * wired.
 */
#include "OtherFunctionUi.h"

#include "core/Exceptions.h"
#include "core/Params.h"
#include "core/RegistryValues.h"
#include "core/ResStrings.h"
#include "core/Units.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace qvx {

// LoadFormLayout walks these by index: 0 to 3 are read as integers, 4 to 6 as strings, and 7 is
// left to its separate column loop. SaveFormLayout spells the same names as literals, so a renamed
// or reordered entry must be changed in both.
const char* const kFieldPropertyNames[8] = {"ReadOnly", "Index", "Visible", "Alignment", "Format", "Formula", "Units", "Width"};
// Entry i shows i decimals. The menu tag is i + 1, so tag 3 means "0.00" at index 2.
const char* const kDisplayFormats[10] = {"0",       "0.0",      "0.00",      "0.000",      "0.0000",
                                         "0.00000", "0.000000", "0.0000000", "0.00000000", "0.000000000"};

namespace {

// For a window "Main" and a grid "Grid1" the widths lie under "Main\TableWidth\Grid1\Width", one
// value per field. Grids of one window with equal object names would share these entries, so the
// names must differ.
std::string GridKey(const std::string& form, const TCustomVantorDBGrid& grid, const char* property) {
    return form + "\\TableWidth\\" + grid.objectName().toStdString() + "\\" + property;
}

// The search is recursive, so grids nested in panels or tabs are found too.
std::vector<TCustomVantorDBGrid*> GridsOf(TQVX_MLang_Form& form) {
    std::vector<TCustomVantorDBGrid*> out;
    for (auto* g : form.findChildren<TCustomVantorDBGrid*>()) out.push_back(g);
    return out;
}

// Position comes from pos() and size from width() and height(), the counterparts of the move() and
// resize() calls in ReadBounds, so a saved window returns to the same place.
void WriteBounds(const std::string& key, const QWidget& w) {
    RegWriteInt(key, "Width", w.width());
    RegWriteInt(key, "Left", w.pos().x());
    RegWriteInt(key, "Top", w.pos().y());
    RegWriteInt(key, "Height", w.height());
}

// A missing Width is the sign that nothing was saved, and the exception leaves before the widget
// is touched. The other values are optional: the window moves only when both Left and Top exist,
// and a missing Height keeps the present one.
void ReadBounds(const std::string& key, QWidget& w) {
    const int32_t width = RegReadInt(key, "Width");
    if (width == kRegMissingInt) throw ExceptionQVX("No Params Form");
    const int32_t left = RegReadInt(key, "Left"), top = RegReadInt(key, "Top"), height = RegReadInt(key, "Height");
    if (left != kRegMissingInt && top != kRegMissingInt) w.move(left, top);
    w.resize(width, height != kRegMissingInt ? height : w.height());
}

}  // namespace

// Works in three passes: properties, then order, then widths. Fields the data set doesn't have are
// skipped in the first pass.
void ApplyGridDefaults(TRecordsetGridModel& DataSet, TCustomVantorDBGrid& Grid, std::span<const RParamsField> Fields) {
    for (const RParamsField& d : Fields) {
        TGridField* f = DataSet.FindField(d.FieldName);
        if (!f) continue;
        f->ReadOnly = d.ReadOnly;
        f->Visible = d.Visible;
        f->Alignment = d.Alignment;
        f->DisplayFormat = d.Format;
        f->Formula = d.Formula;
        f->Units = d.Units;
    }
    // Moves run in the order of the span, after all properties are set, so no field pointer is
    // held across a reordering.
    for (const RParamsField& d : Fields) DataSet.MoveField(d.FieldName, d.Index);
    DataSet.FieldsChanged();
    // Widths come last because a column number depends on which fields are visible and in what
    // order. A field without a column gives a negative number and is passed over.
    for (const RParamsField& d : Fields) {
        const int c = DataSet.ColumnOfField(DataSet.FieldIndex(d.FieldName));
        if (c >= 0) Grid.setColumnWidth(c, d.Width);
    }
}

// Without an object name the class name serves, less a leading T: "TFooForm" gives "FooForm".
// Renaming the window therefore detaches it from its stored layout.
std::string FormLayoutKey(const TQVX_MLang_Form& Form) {
    const std::string name = Form.objectName().toStdString();
    if (!name.empty()) return name;
    std::string cls = Form.FormClassName();
    return !cls.empty() && cls[0] == 'T' ? cls.substr(1) : cls;
}

void SaveFormLayout(TQVX_MLang_Form& Form) {
    const std::string key = FormLayoutKey(Form);
    WriteBounds(key, Form);
    for (TCustomVantorDBGrid* grid : GridsOf(Form)) {
        TRecordsetGridModel* ds = grid->DataSet();
        if (!ds) continue;
        // Widths are saved even for an inactive data set, but only for fields that have a column
        // now; a hidden field keeps the width stored earlier.
        for (int c = 0; c < ds->columnCount(); ++c) {
            const int f = ds->FieldOfColumn(c);
            if (f >= 0)
                RegWriteInt(GridKey(key, *grid, "Width"), ds->Fields()[static_cast<size_t>(f)].FieldName, grid->columnWidth(c));
        }
        if (!ds->Active()) continue;
        for (int i = 0; i < ds->FieldCount(); ++i) {
            const TGridField& f = ds->Fields()[static_cast<size_t>(i)];
            RegWriteInt(GridKey(key, *grid, "ReadOnly"), f.FieldName, f.ReadOnly ? 1 : 0);
            // The index is the position in the whole field list, hidden fields included, not the
            // column number.
            RegWriteInt(GridKey(key, *grid, "Index"), f.FieldName, i);
            RegWriteInt(GridKey(key, *grid, "Visible"), f.FieldName, f.Visible ? 1 : 0);
            RegWriteInt(GridKey(key, *grid, "Alignment"), f.FieldName, static_cast<int>(f.Alignment));
            RegWriteStr(GridKey(key, *grid, "Format"), f.FieldName, f.DisplayFormat);
            RegWriteStr(GridKey(key, *grid, "Formula"), f.FieldName, f.Formula);
            RegWriteStr(GridKey(key, *grid, "Units"), f.FieldName, f.Units);
        }
    }
}

// Bounds are read first, so a window with no saved layout throws before any grid is changed. With
// SkipFieldProperties or an inactive data set only the column widths are restored.
void LoadFormLayout(TQVX_MLang_Form& Form, const TFieldDefaults& Defaults, bool SkipFieldProperties) {
    const std::string key = FormLayoutKey(Form);
    ReadBounds(key, Form);
    for (TCustomVantorDBGrid* grid : GridsOf(Form)) {
        TRecordsetGridModel* ds = grid->DataSet();
        if (!ds) continue;
        if (!SkipFieldProperties && ds->Active()) {
            // The names are copied because MoveField reorders the field list during the loop;
            // iterating over the list itself could skip or repeat fields.
            std::vector<std::string> names;
            for (const auto& f : ds->Fields()) names.push_back(f.FieldName);
            for (const auto& name : names) {
                RParamsField def;
                const bool hasDef = Defaults && Defaults(name, def);
                for (int p = 0; p < 8; ++p) {
                    // Looked up again for every property, since the move at index 1 can leave an
                    // earlier pointer on another field.
                    TGridField* f = ds->FindField(name);
                    const std::string k = GridKey(key, *grid, kFieldPropertyNames[p]);
                    if (p <= 3) {
                        const int32_t v = RegReadInt(k, name);
                        const bool stored = v != kRegMissingInt;
                        if (!stored && !hasDef) continue;
                        switch (p) {
                            case 0:
                                // Only a stored 1 counts as true; any other stored number is false
                                // and still overrides the default.
                                f->ReadOnly = stored ? v == 1 : def.ReadOnly;
                                break;
                            case 1:
                                ds->MoveField(name, stored ? v : def.Index);
                                break;
                            case 2:
                                f->Visible = stored ? v == 1 : def.Visible;
                                break;
                            case 3:
                                // Clamping keeps a damaged registry value inside the enumeration:
                                // a stored 7 becomes 2.
                                f->Alignment =
                                    static_cast<TFieldAlignment>(stored ? std::clamp(v, 0, 2) : static_cast<int>(def.Alignment));
                                break;
                        }
                    } else if (p <= 6) {
                        const std::string v = RegReadStr(k, name);
                        // An empty string counts as not stored, so the default replaces it when
                        // there is one; without a default the field keeps its present text.
                        if (v.empty() && !hasDef) continue;
                        std::string& target = p == 4 ? f->DisplayFormat : p == 5 ? f->Formula : f->Units;
                        target = !v.empty() ? v : p == 4 ? def.Format : p == 5 ? def.Formula : def.Units;
                    }
                }
            }
            ds->FieldsChanged();
        }
        // Runs after FieldsChanged so that the columns match the restored order and visibility. A
        // stored width wins over the default, and a column with neither keeps its width.
        for (int c = 0; c < ds->columnCount(); ++c) {
            const int f = ds->FieldOfColumn(c);
            if (f < 0) continue;
            const std::string name = ds->Fields()[static_cast<size_t>(f)].FieldName;
            const int32_t w = RegReadInt(GridKey(key, *grid, "Width"), name);
            RParamsField def;
            if (w != kRegMissingInt)
                grid->setColumnWidth(c, w);
            else if (Defaults && Defaults(name, def))
                grid->setColumnWidth(c, def.Width);
        }
    }
}

// Returns 0 both for a widget that isn't a TQVX_MLang_Form and for a window with no stored
// version, so a saved version of 0 can't be told from none.
int GetFormLayoutVersion(const QWidget& Form) {
    const auto* f = qobject_cast<const TQVX_MLang_Form*>(&Form);
    if (!f) return 0;
    const int32_t v = RegReadInt(FormLayoutKey(*f), "Version");
    return v == kRegMissingInt ? 0 : v;
}

void SetFormLayoutVersion(TQVX_MLang_Form& Form, int Version) { RegWriteInt(FormLayoutKey(Form), "Version", Version); }

// Slot 2 of window "Main" is the subkey "Main\2", apart from the bounds that SaveFormLayout
// writes.
void SaveFormBoundsSlot(TQVX_MLang_Form& Form, int N) { WriteBounds(FormLayoutKey(Form) + "\\" + std::to_string(N), Form); }

// Throws like LoadFormLayout when the slot was never saved.
void LoadFormBoundsSlot(TQVX_MLang_Form& Form, int N) { ReadBounds(FormLayoutKey(Form) + "\\" + std::to_string(N), Form); }

void SetFieldCaptions(TRecordsetGridModel& DataSet, const TFieldDefaults& Defaults, const std::string& LengthUnitName,
                      const std::function<std::string(int)>& AxisCaption) {
    // Matches whole names only: "BX" gives 2, while "XB" or "MaxX" gives 0, meaning no axis.
    auto axisOf = [](const std::string& n) {
        for (const char* p : {"", "B", "E"}) {
            if (n == std::string(p) + "X") return 2;
            if (n == std::string(p) + "Y") return 3;
            if (n == std::string(p) + "Z") return 4;
        }
        return 0;
    };
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TGridField& f = DataSet.Field(i);
        const int axis = axisOf(f.FieldName);
        // An axis caption takes precedence over the defaults and gets no unit suffix. Without
        // AxisCaption these fields are captioned like the others.
        if (AxisCaption && axis) {
            f.DisplayLabel = AxisCaption(axis);
            continue;
        }
        RParamsField def;
        const bool hasDef = Defaults && Defaults(f.FieldName, def);
        std::string caption = hasDef && def.CaptionID != 0 ? GetStr(def.CaptionID) : f.FieldName;
        // A default's units win even when empty; the field's own units count only when there is no
        // default. With units "AUSL", a caption "Depth" and the unit name "metre" give "Depth,
        // metre".
        const std::string& units = hasDef ? def.Units : f.Units;
        if (units == "AUSL")
            caption += ", " + LengthUnitName;
        else if (units == "AUSL%")
            caption += ", %";
        f.DisplayLabel = caption;
    }
    DataSet.FieldsChanged();
}

// Falls back on unit code 7 when there are no process parameters. No axis captions are passed, so
// coordinate fields take the ordinary path.
void SetFieldCaptions(TRecordsetGridModel& DataSet, const TFieldDefaults& Defaults) {
    const TQVX_Params* p = ProcessParams();
    std::string unit;
    UnitNameRuEn(p ? p->UnitLength : 7, TQVX_ResStrings::Instance().LangID == 1049, unit);
    SetFieldCaptions(DataSet, Defaults, unit);
}

// An item never tagged reads as 0, the same as one tagged 0. Reading accepts a null item, but
// SetMenuTag needs a real one.
int MenuTag(const QAction* Item) { return Item ? Item->property("Tag").toInt() : 0; }
void SetMenuTag(QAction* Item, int Tag) { Item->setProperty("Tag", Tag); }

namespace {

// The handler is copied into a connection that belongs to the action, so it lasts as long as the
// item. An empty handler leaves the item unconnected.
QAction* FieldItem(QMenu& menu, const TGridField& f, const QString& caption, const TMenuHandler& click) {
    QAction* a = menu.addAction(caption);
    a->setData(QString::fromStdString(f.FieldName));
    if (click) QObject::connect(a, &QAction::triggered, [a, click] { click(a); });
    return a;
}

}  // namespace

void AddHiddenFieldsMenu(QMenu& Menu, TRecordsetGridModel& DataSet, const std::string& CurrentField, const TMenuHandler& Click) {
    const TGridField* current = nullptr;
    for (const auto& f : DataSet.Fields()) {
        // Object handles are the window's own, never a column to show.
        if (f.FieldName.rfind("Pointer", 0) == 0) continue;
        // Tested before visibility, so the current field is set aside whether shown or hidden and
        // is added last, below a separator, with its check mark telling which.
        if (dao::NamesEqual(f.FieldName, CurrentField)) {
            current = &f;
            continue;
        }
        if (f.Visible) continue;
        QAction* a = FieldItem(Menu, f, QString::fromStdString(f.DisplayLabel), Click);
        a->setCheckable(true);
        a->setChecked(false);
    }
    if (current) {
        Menu.addSeparator();
        QAction* a = FieldItem(Menu, *current, QString::fromStdString(current->DisplayLabel), Click);
        a->setCheckable(true);
        a->setChecked(current->Visible);
    }
}

void AddFieldFormatMenu(QMenu& Menu, const TGridField& Field, const TMenuHandler& Click) {
    Menu.addSeparator();
    QMenu* sub = Menu.addMenu("Format");
    sub->menuAction()->setData(QString::fromStdString(Field.FieldName));
    for (int i = 0; i < 10; ++i) {
        QAction* a = FieldItem(*sub, Field, kDisplayFormats[i], Click);
        SetMenuTag(a, i + 1);
        a->setCheckable(true);
        // The comparison is by exact text, so a field with a format outside the list has no item
        // checked.
        a->setChecked(Field.DisplayFormat == kDisplayFormats[i]);
    }
}

void AddFieldAlignmentMenu(QMenu& Menu, const TGridField& Field, const TMenuHandler& Click) {
    QMenu* sub = Menu.addMenu("Alignment");
    sub->menuAction()->setData(QString::fromStdString(Field.FieldName));
    // The order must follow the numeric values of TFieldAlignment, because the index serves both
    // as the tag and as the value compared for the check mark.
    const char* names[3] = {"Left", "Right", "Center"};
    for (int i = 0; i < 3; ++i) {
        QAction* a = FieldItem(*sub, Field, names[i], Click);
        SetMenuTag(a, i);
        a->setCheckable(true);
        a->setChecked(static_cast<int>(Field.Alignment) == i);
    }
}

const char* const kFormulaExample =
    "Example : \r\n\"V+ARCTAN(TAN(45))-ARCSIN(SIN(45))+\r\nARCCOS(COS(45))+SQRT(SQR(45))+\r\nROUND(45.1111)/"
    "INT(45.1111)-\r\nFRAC(45.1111)*TRUNC(45.1111)+\r\nABS(-45)+LN(EXP(1))+LOG(10)^2";

void AddFieldFormulaMenu(QMenu& Menu, const TGridField& Field, const TMenuHandler& Click) {
    FieldItem(Menu, Field, "Formula", Click);
}

namespace {

// Copies the state as it is now; later changes to the source's text, icon or enabled state don't
// reach the copy. The target menu owns the new action or submenu.
QAction* CopyInto(QAction* source, QMenu& target, const std::string& caption, const TMenuHandler& handler, bool atTop) {
    const QString text = caption.empty() ? source->text() : QString::fromStdString(caption);
    QAction* copy;
    if (QMenu* sub = source->menu()) {
        QMenu* m = new QMenu(text, &target);
        // Sub-items are copied with no caption and no handler, so they keep their own text and
        // trigger their source items even when the parent was given a handler.
        for (QAction* child : sub->actions()) CopyInto(child, *m, {}, {}, false);
        copy = m->menuAction();
    } else {
        copy = new QAction(text, &target);
        if (source->isSeparator()) copy->setSeparator(true);
    }
    copy->setObjectName(source->objectName());
    copy->setIcon(source->icon());
    copy->setEnabled(source->isEnabled());
    copy->setCheckable(source->isCheckable());
    copy->setChecked(source->isChecked());
    copy->setData(source->data());
    SetMenuTag(copy, MenuTag(source));
    if (handler)
        QObject::connect(copy, &QAction::triggered, [copy, handler] { handler(copy); });
    else
        QObject::connect(copy, &QAction::triggered, source, &QAction::trigger);
    // Each insertion goes before the present first item, so inserting A and then B yields B, A.
    if (atTop && !target.actions().isEmpty())
        target.insertAction(target.actions().first(), copy);
    else
        target.addAction(copy);
    return copy;
}

}  // namespace

QAction* CopyMenuItem(QAction* Source, QMenu& Target, const std::string& Caption, const TMenuHandler& Handler) {
    return CopyInto(Source, Target, Caption, Handler, false);
}

QAction* InsertMenuItemCopy(QAction* Source, QMenu& Target, const std::string& Caption, const TMenuHandler& Handler) {
    return CopyInto(Source, Target, Caption, Handler, true);
}

// Tags every descendant at any depth but not Item itself; an item without a submenu ends the
// recursion.
void SetMenuTags(QAction* Item, int Value) {
    if (!Item || !Item->menu()) return;
    for (QAction* child : Item->menu()->actions()) {
        SetMenuTag(child, Value);
        SetMenuTags(child, Value);
    }
}

// The pointers must still be live: the list owns the buttons in practice, and emptying it
// afterwards prevents a second delete.
void ClearButtonList(std::vector<QToolButton*>& Buttons) {
    for (QToolButton* b : Buttons) delete b;
    Buttons.clear();
}

namespace {

// Keeps a button panel's buttons as wide as the panel when the layout
// resizes it after the buttons were placed.
class TButtonWidthFollower : public QObject {
public:
    using QObject::QObject;
    // Only the width follows the panel; each button keeps its height. Returning false lets the
    // panel go on to handle the event itself.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize)
            if (auto* panel = qobject_cast<QWidget*>(watched))
                for (QToolButton* b : panel->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
                    b->resize(panel->width(), b->height());
        return false;
    }
};

}  // namespace

// The old buttons are deleted first, even when the panel is then only hidden. The result is a
// snapshot, so the panel must be built again after items are shown, hidden, enabled or disabled.
void BuildButtonPanel(std::vector<QToolButton*>& Buttons, QWidget& Panel, QMenu& Popup, bool UseButtonPanel,
                      const std::function<void()>& CloseProject) {
    ClearButtonList(Buttons);
    if (!Panel.findChild<TButtonWidthFollower*>(QString(), Qt::FindDirectChildrenOnly))
        Panel.installEventFilter(new TButtonWidthFollower(&Panel));
    if (!UseButtonPanel) {
        Panel.hide();
        return;
    }
    for (QAction* item : Popup.actions()) {
        if (!item->isVisible() || !item->isEnabled() || item->isSeparator() || item->text() == "-" ||
            item->objectName() == "miSort")
            continue;
        auto* b = new QToolButton(&Panel);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIcon(item->icon());
        b->setText("       " + item->text());
        // The row is the number of buttons made so far, not the item's position, so skipped items
        // leave no gap: the third button sits at 52.
        b->setGeometry(0, 26 * static_cast<int>(Buttons.size()), Panel.width(), 26);
        b->setProperty("Tag", MenuTag(item));
        // The callback replaces the item's own action only when one is given; otherwise this item
        // is triggered like the others.
        if (item->objectName() == "miCloseProject" && CloseProject)
            QObject::connect(b, &QToolButton::clicked, CloseProject);
        else
            QObject::connect(b, &QToolButton::clicked, item, &QAction::trigger);
        // A child widget added to a panel already on screen stays hidden until it is shown
        // explicitly.
        b->show();
        Buttons.push_back(b);
    }
    Panel.setFixedHeight(26 * static_cast<int>(Buttons.size()));
    Panel.show();
}

// A null or empty picture draws nothing. Scaling keeps the proportions, so 40 × 20 becomes 16 × 8
// and is drawn at offset (0, 4); a 10 × 12 picture isn't scaled and lands at (3, 2).
void DrawCenteredIcon(QPainter& Canvas, const QRect& Rect, const QPixmap* Picture) {
    if (!Picture || Picture->isNull()) return;
    QPixmap p = *Picture;
    if (p.width() > 16 || p.height() > 16) p = p.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int x = p.width() / 2 < 9 ? 8 - p.width() / 2 : 0;
    const int y = std::max(0, 8 - p.height() / 2);
    Canvas.drawPixmap(Rect.topLeft() + QPoint(x, y), p);
}

}  // namespace qvx
