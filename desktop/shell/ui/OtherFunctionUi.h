// The layout of the table windows kept under the program's registry key
// (window bounds, per grid the column widths and the display properties of
// every field), the grid popup menus for hidden fields, formats, alignment
// and formulas, menu copying, and the button panel built from a popup menu.
#pragma once

#include "CustomVantorDBGrid.h"
#include "MLangForm.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QPixmap;
class QToolButton;

namespace qvx {

// A window's default for one field.
struct RParamsField {
    std::string FieldName;
    int CaptionID = 0;  // UI text of the caption, 0 for the field name
    bool ReadOnly = false;
    int Index = 0;
    bool Visible = true;
    TFieldAlignment Alignment = TFieldAlignment::Left;
    std::string Format;
    std::string Formula;
    std::string Units;
    int Width = 64;
};
// Fills the defaults of a field; false when the window has none for it.
using TFieldDefaults = std::function<bool(const std::string& FieldName, RParamsField& Params)>;

// The eight property names, in the order of their indexes 0 to 7.
extern const char* const kFieldPropertyNames[8];
// The ten display formats of the Format menu (tags 1 to 10).
extern const char* const kDisplayFormats[10];

// Every field's defaults applied to the grid: properties, column order
// and widths (the layout itself is stored by the caller).
void ApplyGridDefaults(TRecordsetGridModel& DataSet, TCustomVantorDBGrid& Grid, std::span<const RParamsField> Fields);

// The registry key of a window's layout: its component name.
std::string FormLayoutKey(const TQVX_MLang_Form& Form);
void SaveFormLayout(TQVX_MLang_Form& Form);
// Raises ExceptionQVX "No Params Form" when the window has no stored Width.
void LoadFormLayout(TQVX_MLang_Form& Form, const TFieldDefaults& Defaults, bool SkipFieldProperties);
int GetFormLayoutVersion(const QWidget& Form);
void SetFormLayoutVersion(TQVX_MLang_Form& Form, int Version);
void SaveFormBoundsSlot(TQVX_MLang_Form& Form, int N);
void LoadFormBoundsSlot(TQVX_MLang_Form& Form, int N);

// Every field's display label: the default's UI text (or the field name),
// with ", " and the length unit's long name for "AUSL" and ", %" for
// "AUSL%"; X/BX/EX, Y/BY/EY and Z/BZ/EZ take the axis captions 2, 3 and 4
// of the coordinate system when AxisCaption is given.
void SetFieldCaptions(TRecordsetGridModel& DataSet, const TFieldDefaults& Defaults, const std::string& LengthUnitName,
                      const std::function<std::string(int)>& AxisCaption = {});
// The same with the project's length unit, named in the program's language.
void SetFieldCaptions(TRecordsetGridModel& DataSet, const TFieldDefaults& Defaults);

// Grid popup menus; items carry the field name as data, tags as properties.
using TMenuHandler = std::function<void(QAction*)>;
void AddHiddenFieldsMenu(QMenu& Menu, TRecordsetGridModel& DataSet, const std::string& CurrentField, const TMenuHandler& Click);
void AddFieldFormatMenu(QMenu& Menu, const TGridField& Field, const TMenuHandler& Click);
void AddFieldAlignmentMenu(QMenu& Menu, const TGridField& Field, const TMenuHandler& Click);
void AddFieldFormulaMenu(QMenu& Menu, const TGridField& Field, const TMenuHandler& Click);
// The example shown when a field's formula is asked for.
extern const char* const kFormulaExample;
int MenuTag(const QAction* Item);
void SetMenuTag(QAction* Item, int Tag);

// Copies an item with its sub-items into Target (appended, or at position
// 0 for the insert form); a given handler replaces the items' own.
QAction* CopyMenuItem(QAction* Source, QMenu& Target, const std::string& Caption, const TMenuHandler& Handler);
QAction* InsertMenuItemCopy(QAction* Source, QMenu& Target, const std::string& Caption, const TMenuHandler& Handler);
void SetMenuTags(QAction* Item, int Value);

// Buttons for the visible, enabled items of the popup menu (not "-" nor
// "miSort"), 26 pixels apart; the panel is hidden when UseButtonPanel is off.
void ClearButtonList(std::vector<QToolButton*>& Buttons);
void BuildButtonPanel(std::vector<QToolButton*>& Buttons, QWidget& Panel, QMenu& Popup, bool UseButtonPanel,
                      const std::function<void()>& CloseProject = {});

// Draws a picture centred in 16 × 16 pixels at the rectangle's top left,
// scaled down when larger.
void DrawCenteredIcon(QPainter& Canvas, const QRect& Rect, const QPixmap* Picture);

}  // namespace qvx
