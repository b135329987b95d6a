// Styles beyond their rows: comparison and copying by groups of values, the
// shared-row search of the project database, and the ".zql" style files.
#pragma once

#include "core/ProgramDatabase.h"
#include "project/MapServices.h"

#include <QColor>
#include <QFont>
#include <QRect>

class QPainter;

#include <string>
#include <vector>

namespace qvx {

enum class EEqualType { eetImage, eetPolyline, eetPolygon, eetText, eetLabel };
using AEEqualType = std::vector<EEqualType>;

bool SameSymbol(const TXNV_LayerProps& a, const TXNV_LayerProps& b);
bool SameLine(const TXNV_LayerProps& a, const TXNV_LayerProps& b);
bool SameRegion(const TXNV_LayerProps& a, const TXNV_LayerProps& b);
bool SameText(const TXNV_LayerProps& a, const TXNV_LayerProps& b);
bool SameLabel(const TXNV_LayerProps& a, const TXNV_LayerProps& b);
bool SameImage(const TXNV_LayerProps& a, const TXNV_LayerProps& b);
bool SameStyle(const TXNV_LayerProps& a, const TXNV_LayerProps& b);
// False for an empty group list.
bool SameStyleIn(const TXNV_LayerProps& a, const TXNV_LayerProps& b, const AEEqualType& groups);
// In the order line, text, region, label, image.
AEEqualType GetDifferences(const TXNV_LayerProps& a, const TXNV_LayerProps& b);
void AssignTypes(TXNV_LayerProps& to, const TXNV_LayerProps& from, const AEEqualType& groups);

// Same size and every pixel's colour and alpha; two empty pictures match.
bool SamePicture(const QImage& a, const QImage& b);

// The StyleID of a project row equal to the style in every column and in
// its picture, or a new row; the style takes that StyleID.
int32_t FindOrAddStyle(TXNV_Database& projectDatabase, TXNV_LayerProps& style);

// The catalogue of symbol-font combinations in table SymbolProps of the
// parameter database: the id of the row equal in its ten values (edited in
// place), or of a new row.
int32_t StoreSymbolProps(TXNV_Database& paramDatabase, const TXNV_LayerProps& style);
// The ten symbol values of that row (of the first row for id 0); false and
// nothing changed when there is none.
bool LoadSymbolProps(TXNV_Database& paramDatabase, TXNV_LayerProps& style, int32_t symbolPropsID);

// The symbol character in the symbol font as a picture: painted pixels
// opaque, the rest transparent, 2 pixels of margin.
QImage SymbolToPng(const TXNV_LayerProps& style);
// The same into the style's own picture.
void MakeSymbolPicture(TXNV_LayerProps& style);

// ".zql" files: INI sections [Symbol], [Line], [Text], [Region], [Label],
// [Extra]. Loading: false when the file does not exist; absent or bad keys
// read as 0, false or empty; a PointImage that does not decode leaves the
// picture as it was.
bool LoadFromIniFile(TXNV_LayerProps& style, const std::string& path);
void SaveToIniFile(const TXNV_LayerProps& style, const std::string& path);
// The same from text in memory (also what the file routines use).
void LoadFromIniText(TXNV_LayerProps& style, const std::string& text);
std::string SaveToIniText(const TXNV_LayerProps& style);

// The label font of a style: name, size (rounded to 4 decimals, then to a
// whole point), bold, italic, underline and colour; and back.
void GetLabelFont(const TXNV_LayerProps& style, QFont& font, QColor& colour);
void SetLabelFont(TXNV_LayerProps& style, const QFont& font, const QColor& colour);

// Writes the project's row of the style's EngineMode (appended when there is
// none, the style taking its StyleID), without the picture.
void SaveByEngineMode(TXNV_Database& projectDatabase, TXNV_LayerProps& style);

// Samples of a style in a rectangle of a canvas, drawn on a bitmap of the
// rectangle's size cleared to the painter's brush colour: the line from the
// lower left to the upper right corner inset by LineWidth/2 + 1 (an arrow
// head at its upper end with DrawArrow); the region inset by
// RegionBorderWidth/2 + 1 with its fill and border; the picture once at
// (2, 0), or six times along a curve when it is at most 10 pixels wide.
void DrawLineSample(QPainter& p, const QRect& r, const TXNV_LayerProps& style);
void DrawRegionSample(QPainter& p, const QRect& r, const TXNV_LayerProps& style);
void DrawPictureSample(QPainter& p, const QRect& r, const TXNV_LayerProps& style);

// What a style hook may do to the style dialog.
class TStyleDialog {
public:
    virtual ~TStyleDialog() = default;
    virtual void HideLayerPage() = 0;
    // Adds a colour picker with a caption and initial colour; its index.
    virtual int AddColorPicker(const std::string& caption, uint32_t winColor) = 0;
    virtual uint32_t PickedColor(int picker) const = 0;
};

// The two hooks run when a style dialog opens and when its edits are taken;
// plain styles do nothing.
class TStyleDialogHooks {
public:
    virtual ~TStyleDialogHooks() = default;
    virtual void AdjustStyleDialog(TStyleDialog&, TXNV_LayerProps&) {}
    virtual void ApplyStyleDialog(TStyleDialog&, TXNV_LayerProps&) {}
};

// Polygon layers: no layer page; "Border color" and "Selected color"
// pickers whose colours go to LineColor and RegionBorderColor, and to the
// region colour.
class TPolygonStyleHooks : public TStyleDialogHooks {
public:
    void AdjustStyleDialog(TStyleDialog& dialog, TXNV_LayerProps& style) override;
    void ApplyStyleDialog(TStyleDialog& dialog, TXNV_LayerProps& style) override;

private:
    int border_ = -1, selected_ = -1;
};

}  // namespace qvx
