// The field-point table page ("YQV"): every field point with its map,
// object, snap, coordinates, base, antenna and media, sorted by a title
// click, filtered by the map selection and kept in step with the map.
#pragma once

#include "ProjectTables.h"
#include "core/ProgramMessages.h"
#include "fieldexchange/FieldPointTable.h"

#include <functional>
#include <memory>

class QLabel;
class QMenu;

namespace qvx {

class TMediaPlayer;
class TQMV_ID;
class TQMV_YQV;
class TYQVMediaPanel;
class TQVX_YQVCoordSys;

// What the page needs of the main window beyond the project tables' links.
struct RYQVTableLinks {
    // The map window's coordinate system (none: coordinates stay empty).
    std::function<const TQVX_YQVCoordSys*()> MapCoordSys;
    // The field-object model of the processing manager (none without one).
    std::function<TQMV_YQV*()> FieldModel;
};

// The notices both field-point pages answer: a rebuilt field-object model
// reloads the rows, a new map selection is followed, new display settings
// renew the field captions and then the axis captions.
template <class Page>
void AnswerFieldPageNotice(Page& page, const platform::WindowMessage& message) {
    switch (message.id) {
        case kMsgFieldObjectsRebuilt:
            page.LoadRows({});
            break;
        case kMsgMapSelectionChanged:
            page.FollowMapSelection();
            break;
        case kMsgDisplaySettingsChanged:
            page.UpdateFieldCaptions();
            page.UpdateAxisCaptions();
            break;
        default:
            break;
    }
}

class TQVX_YQVTableForm : public TQVX_MemoryTableForm {
    Q_OBJECT
public:
    TQVX_YQVTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, RYQVTableLinks yqv, QWidget* parent = nullptr);
    ~TQVX_YQVTableForm() override;

    // The grid's selection becomes the map's selection.
    void SelectionChanged();
    // The map's selection becomes the grid's (points of selected objects and layers too).
    void FollowMapSelection();
    // 0 clears every filter; 1 receivers, 2 maps, 3 layers, 4 points of the map selection.
    void SetFilterFromMap(int kind);
    void UpdateAxisCaptions();
    // The window's size and every column's width under the registry key.
    void SaveGeometry();
    // False (and nothing changed) when the window's values are missing.
    bool RestoreColumnWidths();
    void ApplyFixedLayout();
    // The double-click on a column of the current row.
    void CellDoubleClicked(const std::string& field);
    void ClearRecognizedText();
    // "Change media folder": the folder asked for (the asker is replaceable for tests).
    void ChangeMediaFolder();
    std::function<std::string()> AskMediaFolder;
    void SelectByBase();
    void ToggleShowVertex();
    // The context menu: the table's commands, then the map's menu of the selection.
    void BuildMenu(QMenu& menu);
    void WndProc(const platform::WindowMessage& message) override;

    // Media of the points: the files of the current column (QRL 8, Pictures
    // 9, Media 10) of every selected point; with showMenu their file menu.
    void ListMediaFiles(bool showMenu);
    void CollectResourceFiles(int type);
    // The left mouse-up after a double-click on a media column (grid pixels).
    void MediaMouseUp(int x, int y);
    // A voice note played in the panel next to the point; a missing file gives the warning.
    void ShowMediaPanel(const std::string& file, int x, int y);
    // A picture of the project's folders shown 200 pixels high beside the point.
    void ShowImagePreview(const std::string& file, int x, int y);
    // The file menu of the listed media (only files inside the project's folder).
    void ShowFileMenu(const QPoint& at);
    std::vector<std::string> MediaFiles;
    bool MediaPending = false;
    TYQVMediaPanel* MediaPanel = nullptr;
    QLabel* ImagWind = nullptr;
    // The player of voice notes (the platform's; tests install a double).
    std::function<std::unique_ptr<TMediaPlayer>()> CreatePlayer;
    std::function<void(const std::string&)> ShowWarning;

    // The database ids of the selected rows' points, in order.
    std::vector<int32_t> SelectedPointIds() const;

    RFieldPointFilters Filters;
    bool ShowVertex = false;
    bool MenuArmed = false;
    // The map's object menu appended to the context menu (set by the main window).
    std::function<void(QMenu&)> AppendMapMenu;
    // The property window of a field object (set by the main window).
    std::function<void(TQMV_ID*)> ShowProperties;
    // The owner of the point at the level: 0 its field object (none when it
    // has none), n the owner n steps up (1 layer, 2 map, 3 receiver).
    static TQMV_ID* OwnerAtLevel(TQMV_ID* point, int level);
    // The information window of the per-point query (the default is the "Info" window).
    std::function<void(const std::string& sql)> ShowInfo;

protected:
    std::vector<TFieldLayoutEntry> DefaultLayout() const override { return FieldPointDefaultFields(); }
    bool LayoutAccepted(const std::vector<TFieldLayoutEntry>& stored) const override { return FieldPointLayoutAccepted(stored); }
    std::string SourceQuery() const override { return FieldPointQuery(ShowVertex, Filters, {}); }
    std::string OrderFor(const std::string& upperField, bool ascending) const override {
        return FieldPointOrderFor(upperField, ascending);
    }
    void FillRow(TXNV_Recordset& source, std::vector<std::pair<std::string, std::string>>& row) override;
    void RowsLoaded() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string CurrentField() const;
    // Whether the file lies inside the open project's folder.
    bool InsideProject(const std::string& file) const;
    void FormatTriple(TXNV_Recordset& source, const char* a, const char* b, const char* c, const int (&columns)[3],
                      std::vector<std::pair<std::string, std::string>>& row);
    // The places of FillRow's columns in the source of the load numbered load.
    struct RFillColumns {
        uint64_t load = 0;
        int pointID = -1, plain[17] = {}, cordSysName = -1, objType = -1, pointLayer = -1, pictures = -1, recognize = -1,
            styleID = -1, objectTime = -1, pointTime = -1, commentData = -1, state = -1, xyz[3] = {}, baseXYZ[3] = {}, antID = -1,
            antS = -1, antH = -1;
        // PointID, ObjType, PointLayer, Pictures, Recognize, StyleID, AntS
        // (read at once) and which of them are Boolean fields.
        int numbers[7] = {};
        bool boolean[7] = {};
    } columns_;
    RYQVTableLinks yqv_;
    bool following_ = false;
};

}  // namespace qvx
