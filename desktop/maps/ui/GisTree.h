// The docked tree of the field-device objects (receivers, jobs, maps,
// layers, composite objects and points): show and hide them, select them
// with the map, open their properties and styles, delete, zoom, recognise
// and associate their points, reorder the points of an object by dragging
// and turn a point into a reference point. It is the field-object model's
// tree: the model makes its nodes through it.
#pragma once

#include "MLangForm.h"
#include "RuledTreeView.h"
#include "maps/FieldObjects.h"

#include <QTreeWidget>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class QMenu;
class QToolButton;

namespace qvx {

// Node images: the pair of an object (visible, hidden) and the three
// operations on the pairs they know.
std::pair<int, int> GisNodeImages(const TQMV_ID* object);
int ToggledNodeImage(int image);
int VisibleNodeImage(int image, bool visible);
bool IsVisibleImage(int image);

class TQVX_GisTreeForm : public TQVX_MLang_Form, public TFieldTree {
    Q_OBJECT
public:
    enum Role { kObjectRole = Qt::UserRole + 1, kImageRole };

    explicit TQVX_GisTreeForm(QWidget* owner = nullptr);
    ~TQVX_GisTreeForm() override;

    // The model the tree shows; its nodes are made by its Load. A model
    // that already builds into this tree keeps its nodes.
    void SetRoot(TQMV_YQV* root);
    TQMV_YQV* Root() const { return root_; }

    QTreeWidgetItem* AddObjectNode(QTreeWidgetItem* parent, const std::string& text, bool visible, TQMV_ID* object);
    void ToggleNodeImage(QTreeWidgetItem* node);
    void SetNodeImageVisible(QTreeWidgetItem* node, bool visible);
    static int ImageOf(const QTreeWidgetItem* node);
    static TQMV_ID* ObjectOf(const QTreeWidgetItem* node);
    void SelectNodeOfObject(TQMV_ID* object);
    void SelectTreeObject(TQMV_ID* object);
    QTreeWidgetItem* NodeOfObject(const TQMV_ID* object) const;

    // Tree events (also driven by tests).
    void NodeDoubleClicked(QTreeWidgetItem* node);
    void NodeReleased(QTreeWidgetItem* node, bool right, const QPoint& at);
    bool CanDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const;
    void DropOn(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // Siblings by order number; a job counts as the greater.
    static bool NodeLess(const QTreeWidgetItem* a, const QTreeWidgetItem* b);
    void UpdateMenu();

    // Commands; the object is the clicked item's tag object, else the selected node's.
    TQMV_ID* CommandObject(QAction* item) const;
    void Remove(TQMV_ID* object);
    void Zoom(TQMV_ID* object);
    void Properties(TQMV_ID* object);
    void Style(TQMV_ID* object);
    void Recognize(TQMV_ID* object, int source);
    void SetAssociated(TQMV_ID* object, bool associated);
    void MakeReference(TQMV_ID* object);
    void Export(TQMV_ID* object, const std::string& format);

    // TFieldTree.
    TTreeNodeRef* AddNode(TTreeNodeRef* parent, const std::string& caption, TQMV_ID* data, bool visible) override;
    void DeleteNode(TTreeNodeRef* node) override;
    void SetCaption(TTreeNodeRef* node, const std::string& caption) override;
    void SetVisibleMark(TTreeNodeRef* node, bool visible) override;
    TTreeNodeRef* ParentNode(TTreeNodeRef* node) const override;
    void Expand(TTreeNodeRef* node) override;
    void ShowObject(TQMV_ID* object) override;
    void Clear() override;

    TRuledTreeView* ATreeView;
    QWidget* ButtonPanel;
    QMenu* pmTree;
    bool UseButtonPanel = true;

    // What the tree needs of the program.
    std::function<void()> Redraw;
    std::function<void()> ClearMapSelection;
    std::function<void(const TExtent3D&)> ZoomTo;
    // The media page, when it is showing.
    std::function<void(TQMV_ID*)> ShowMedia;
    std::function<void(TQMV_ID*)> ShowProperties;
    // The snap tree of the map window's selection in base mode; true when it
    // wrote a snap or freed the points.
    std::function<bool()> BaseSnapTo;
    // The field-point table page showing the points of the object (selected on the map).
    std::function<void(TQMV_ID*)> ViewTable;
    // A field object written to a file of the format ("shp", "tab", "mif", "dxf", "kml", "pnezd", "txt", "yqv").
    std::function<void(TQMV_ID*, const std::string& format)> ExportObject;
    // The classifier recognition over the object (source -1 voice, 0 text, 1 comment, 2 comment data, 3 code).
    std::function<void(TQMV_ID*, int source)> RecognizeObject;
    std::function<void()> RefreshSiteTree;
    std::function<void(const std::string&)> ShowError;

private:
    static QTreeWidgetItem* Item(TTreeNodeRef* n) { return reinterpret_cast<QTreeWidgetItem*>(n); }
    static TTreeNodeRef* Ref(QTreeWidgetItem* i) { return reinterpret_cast<TTreeNodeRef*>(i); }
    void SetImage(QTreeWidgetItem* node, int image);
    QAction* AddItem(QMenu* menu, const char* name, const QString& caption, std::function<void(TQMV_ID*)> handler);
    void Run(const std::function<void()>& f, bool notify);
    void Notify();

    TQMV_YQV* root_ = nullptr;
    std::vector<QToolButton*> buttons_;
    // The node whose image the double-click toggles itself.
    QTreeWidgetItem* toggling_ = nullptr;
    // The nodes made and not yet deleted.
    std::unordered_set<QTreeWidgetItem*> live_;
};

}  // namespace qvx
