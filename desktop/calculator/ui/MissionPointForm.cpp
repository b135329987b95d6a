/*
 * Edits the points of a mission plan in a dialog with a clickable world map and a city chooser.
 * All edits go to Work, a copy of the plan's points; the point tree and the red dots on the map
 * are drawn from it, and the plan itself is written only by OK. The name and coordinate fields sit
 * in between: a tree click, a map click or a chosen city fills them, and Insert or Replace takes
 * them into a point. A project point goes into Work directly. The map's registration must be
 * loaded before its picture is rendered, because rendering rescales it to the drawn size.
 */
#include "MissionPointForm.h"

#include "CoordinatesForm.h"
#include "MissionForms.h"
#include "core/Folders.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "calculator/WorldRaster.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qvx {

namespace {

std::string Ui(int id) { return TQVX_ResStrings::Instance().GetStr(id); }

// Strips only spaces and tabs, at both ends. Testing for empty first keeps front() and back() off
// an empty string, so a text of blanks ends as "".
std::string Trim(std::string s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(s.begin());
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

// The role holds different things in the two trees: an index into Places in SourceTree, the
// address of a point of Work in DestTree. Only items of DestTree may therefore be given to
// PointOf.
constexpr int kPointRole = Qt::UserRole + 1;

}  // namespace

// ---- world map

bool TMP_WorldMap::LoadTab(const std::string& tabFile) {
    std::ifstream in(tabFile, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const TRasterTab tab = ParseRasterTab(text);
    // The fit goes into locals first, so a TAB file that can't be fitted leaves the present
    // registration as it was.
    double a0, a1, b0, b1;
    if (!FitWorldRegistration(tab.Points, a0, a1, b0, b1)) return false;
    a0_ = a0, a1_ = a1, b0_ = b0, b1_ = b1;
    // The picture beside the TAB file, by its base name only.
    ImageFile = (std::filesystem::path(tabFile).parent_path() / std::filesystem::path(tab.ImageFile).filename()).string();
    QImage probe(QString::fromStdString(ImageFile));
    // A picture that can't be read doesn't fail the load: the registration stands, Width and
    // Height keep their values, and Render then returns a null image.
    if (!probe.isNull()) {
        Width = probe.width();
        Height = probe.height();
    }
    return true;
}

// Each axis is linear on its own, with no rotation: longitude depends on x alone and latitude on y
// alone. With a0_ = -180 and a1_ = 0.5, for example, x = 360 gives longitude 0.
void TMP_WorldMap::PixelToLatLon(double x, double y, double& lat, double& lon) const {
    lon = a0_ + a1_ * x;
    lat = b0_ + b1_ * y;
}

// The exact inverse of PixelToLatLon, so both slopes must be non-zero. The result isn't rounded or
// clipped to the picture; the caller does both.
void TMP_WorldMap::LatLonToPixel(double lat, double lon, double& x, double& y) const {
    x = (lon - a0_) / a1_;
    y = (lat - b0_) / b1_;
}

// Reads the picture from its file on each call and changes the registration as well as returning
// the image. If a picture 1296 wide is drawn 648 wide, a1_ is multiplied by 2, so new pixel 324
// has the longitude old pixel 648 had; a0_ stays, as pixel 0 doesn't move. Width and Height then
// take the new size, which lets a later call rescale from there. A null picture or an empty size
// returns before anything is changed.
QImage TMP_WorldMap::Render(int width, int height) {
    QImage picture(QString::fromStdString(ImageFile));
    if (picture.isNull() || width <= 0 || height <= 0) return {};
    // The projection follows the picture to its new size.
    a1_ *= static_cast<double>(Width) / width;
    b1_ *= static_cast<double>(Height) / height;
    Width = width;
    Height = height;
    return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
}

// ---- point list

TMP_PointFreeForm::TMP_PointFreeForm(TQVX_MissionPoints& plan, TMP_MainForm& main, TQVX_MissionPoint* selected, QWidget* parent)
    : TQVX_MLang_Form(parent ? parent : &main, false), Work(plan.Database, false), plan_(plan), main_(main) {
    setObjectName("TMP_PointFreeForm");
    setWindowTitle("Points");
    // Work is filled index for index from the plan. The selection at the end of the constructor
    // and the copy back in BBOKPointsClick both rely on the equal order.
    Work.SetCount(plan.Count());
    for (int i = 0; i < plan.Count(); ++i) Work.Items(i)->Assign(*plan.Items(i));
    Places = main.ProjectPlaces ? main.ProjectPlaces() : std::vector<TMP_ProjectPlace>{};

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    SourceTree = new QTreeWidget(this);
    SourceTree->setObjectName("SourceTree");
    SourceTree->setHeaderHidden(true);
    tbFromProject = new QToolButton(this);
    tbFromProject->setObjectName("tbFromProject");
    tbFromProject->setText(">");
    tbFromProject->setToolTip("Add the project's point");
    DestTree = new QTreeWidget(this);
    DestTree->setObjectName("DestTree");
    DestTree->setHeaderHidden(true);
    auto* tools = new QVBoxLayout;
    auto tool = [&](const char* name, const char* hint, const char* text) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setText(text);
        tools->addWidget(b);
        return b;
    };
    tbInsertPoint = tool("tbInsertPoint", "Insert before selected point", "Insert");
    tbReplacePoint = tool("tbReplacePoint", "Replace selected point", "Replace");
    tbDeletePoint = tool("tbDeletePoint", "Delete selected point", "Delete");
    tools->addStretch();
    top->addWidget(SourceTree, 1);
    top->addWidget(tbFromProject);
    top->addWidget(DestTree, 1);
    top->addLayout(tools);
    for (QTreeWidget* t : {SourceTree, DestTree}) t->setFixedHeight(170);
    root->addLayout(top);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("Point name", this));
    edPointName = new QLineEdit(this);
    edPointName->setObjectName("edPointName");
    nameRow->addWidget(edPointName, 1);
    root->addLayout(nameRow);
    Coordinates = new TQVX_CoordinatesForm(plan.Database, this);
    // Makes the coordinates form a plain child inside this layout instead of a window of its own.
    Coordinates->setWindowFlags(Qt::Widget);
    Coordinates->SetEditable(true);
    Coordinates->SetTitle("WGS 84");
    root->addWidget(Coordinates);
    auto* buttons = new QHBoxLayout;
    bbOKPoints = new QPushButton("OK", this);
    bbCancelPoints = new QPushButton("Cancel", this);
    bbCities = new QPushButton("Cities", this);
    bbOKPoints->setDefault(true);
    buttons->addStretch();
    for (QPushButton* b : {bbOKPoints, bbCancelPoints, bbCities}) buttons->addWidget(b);
    buttons->addStretch();
    root->addLayout(buttons);
    Map1 = new QWidget(this);
    Map1->setObjectName("Map1");
    // Without tracking, Qt reports moves only while a button is held, and the position under the
    // pointer wouldn't be shown.
    Map1->setMouseTracking(true);
    Map1->installEventFilter(this);
    Map1->setFixedSize(648, 355);
    root->addWidget(Map1, 0, Qt::AlignHCenter);
    auto* status = new QHBoxLayout;
    lbX = new QLabel(this);
    lbY = new QLabel(this);
    status->addWidget(lbX);
    status->addWidget(lbY);
    status->addStretch();
    root->addLayout(status);

    // These stay disabled until a point is selected, clicked or added; each of those ways ends in
    // UpdateButtons.
    for (QWidget* w : std::initializer_list<QWidget*>{tbReplacePoint, tbDeletePoint, bbOKPoints}) w->setEnabled(false);
    const std::string tab = Dirs().MissionPlanningDir + "Map.tab";
    if (World.LoadTab(tab)) MapPicture = World.Render(Map1->width(), Map1->height());
    // The white sheet has the size of Map1, because the paint code draws the picture unscaled from
    // the top left corner.
    if (MapPicture.isNull()) {
        MapPicture = QImage(648, 355, QImage::Format_ARGB32);
        MapPicture.fill(Qt::white);
    }
    Coordinates->SetLatitude(0);
    Coordinates->SetLongitude(0);
    Coordinates->SetHeight(0);

    connect(DestTree, &QTreeWidget::itemClicked, this, [this] { DestTreeClick(); });
    connect(tbInsertPoint, &QToolButton::clicked, this, [this] { tbInsertPointClick(); });
    connect(tbReplacePoint, &QToolButton::clicked, this, [this] { tbReplacePointClick(); });
    connect(tbDeletePoint, &QToolButton::clicked, this, [this] { tbDeletePointClick(); });
    connect(tbFromProject, &QToolButton::clicked, this, [this] { tbFromProjectClick(); });
    connect(bbCities, &QPushButton::clicked, this, [this] { bbCitiesClick(); });
    connect(bbOKPoints, &QPushButton::clicked, this, [this] { BBOKPointsClick(); });
    connect(bbCancelPoints, &QPushButton::clicked, this, [this] { reject(); });

    FillSourceTree();
    FillPointTree();
    // The selected point belongs to the plan, while the tree holds addresses of Work's copies, so
    // it is translated by its index.
    if (selected) SelectPoint(Work.Items(plan.IndexOf(selected)));
}

TMP_PointFreeForm::~TMP_PointFreeForm() = default;

// Returns null for no item and for the root, which has no parent and carries no point. The address
// is good only while that point exists in Work, so the tree is refilled after points are added or
// deleted.
TQVX_MissionPoint* TMP_PointFreeForm::PointOf(QTreeWidgetItem* item) const {
    if (!item || !item->parent()) return nullptr;
    return reinterpret_cast<TQVX_MissionPoint*>(item->data(0, kPointRole).value<quintptr>());
}

// Compares addresses, not names, so two points of the same name are told apart. DestTreeClick is
// called by hand because setCurrentItem doesn't emit itemClicked.
void TMP_PointFreeForm::SelectPoint(const TQVX_MissionPoint* point) {
    if (!point || DestTree->topLevelItemCount() == 0) return;
    QTreeWidgetItem* root = DestTree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        if (PointOf(root->child(i)) == point) {
            DestTree->setCurrentItem(root->child(i));
            DestTreeClick();
            return;
        }
}

void TMP_PointFreeForm::FillSourceTree() {
    SourceTree->clear();
    auto* root = new QTreeWidgetItem(SourceTree, {QString::fromStdString(Ui(318))});
    QTreeWidgetItem* fiducials = nullptr;
    QTreeWidgetItem* sites = nullptr;
    for (size_t i = 0; i < Places.size(); ++i) {
        // A reference to the group's pointer, so the group made for its first place is remembered
        // for the next ones, and a kind without places gets no group.
        QTreeWidgetItem*& group = Places[i].Fiducial ? fiducials : sites;
        if (!group) group = new QTreeWidgetItem(root, {QString::fromStdString(Ui(Places[i].Fiducial ? 206 : 397))});
        auto* item = new QTreeWidgetItem(group, {QString::fromStdString(Places[i].Name)});
        // The index travels with the item, so sorting the group afterwards doesn't break the link
        // to Places.
        item->setData(0, kPointRole, static_cast<int>(i));
    }
    for (QTreeWidgetItem* g : {fiducials, sites})
        if (g) g->sortChildren(0, Qt::AscendingOrder);
    SourceTree->expandAll();
}

// Rebuilds the tree sorted by name while Work keeps its own order, so a row number is not an index
// into Work. Clearing also drops the current item; callers select one again where they need it.
void TMP_PointFreeForm::FillPointTree() {
    DestTree->clear();
    auto* root = new QTreeWidgetItem(DestTree, {QString::fromStdString(Ui(318))});
    for (int i = 0; i < Work.Count(); ++i) {
        auto* item = new QTreeWidgetItem(root, {QString::fromStdString(Work.Items(i)->PointName)});
        item->setData(0, kPointRole, QVariant::fromValue(reinterpret_cast<quintptr>(Work.Items(i))));
    }
    root->sortChildren(0, Qt::AscendingOrder);
    DestTree->expandAll();
}

// Depends on whether there are points, not on a selection, which is why Replace and Delete still
// check for a current point. With the last point deleted, OK is disabled too.
void TMP_PointFreeForm::UpdateButtons() {
    const bool any = DestTree->topLevelItemCount() > 0 && DestTree->topLevelItem(0)->childCount() > 0;
    for (QWidget* w : std::initializer_list<QWidget*>{tbReplacePoint, tbDeletePoint, bbOKPoints}) w->setEnabled(any);
}

void TMP_PointFreeForm::DestTreeClick() {
    if (TQVX_MissionPoint* p = PointOf(DestTree->currentItem())) {
        edPointName->setText(QString::fromStdString(p->PointName));
        Coordinates->SetLatitude(p->Lat);
        Coordinates->SetLongitude(p->Lon);
        Coordinates->SetHeight(p->Alt);
    }
    UpdateButtons();
}

// Hands back the trimmed text of the name field, " Base 1 " as "Base 1", and warns when nothing is
// left. Names already in the list are accepted.
bool TMP_PointFreeForm::CheckedName(std::string& name) const {
    name = Trim(edPointName->text().toStdString());
    if (!name.empty()) return true;
    MessageBoxFmt("%s", {Ui(539)}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    return false;
}

// Appends to Work; the place in the tree comes from the sort. The tree is refilled before
// SelectPoint, which can only find a point that has an item.
void TMP_PointFreeForm::AddPoint(const std::string& name, double lat, double lon, double alt) {
    Work.SetCount(Work.Count() + 1);
    TQVX_MissionPoint* p = Work.Items(Work.Count() - 1);
    p->PointName = name;
    p->Lat = lat;
    p->Lon = lon;
    p->Alt = alt;
    p->Modified = false;
    p->LastObstructionClosed = true;
    FillPointTree();
    SelectPoint(p);
    UpdateButtons();
    Map1->update();
}

void TMP_PointFreeForm::tbInsertPointClick() {
    std::string name;
    if (!CheckedName(name)) return;
    AddPoint(name, Coordinates->Latitude(), Coordinates->Longitude(), Coordinates->Height());
}

void TMP_PointFreeForm::tbReplacePointClick() {
    TQVX_MissionPoint* p = PointOf(DestTree->currentItem());
    if (!p) return;
    std::string name;
    if (!CheckedName(name)) return;
    // Only the name and position are overwritten; whatever else the point holds stays with it.
    p->PointName = name;
    p->Lat = Coordinates->Latitude();
    p->Lon = Coordinates->Longitude();
    p->Alt = Coordinates->Height();
    FillPointTree();
    SelectPoint(p);
    UpdateButtons();
    Map1->update();
}

void TMP_PointFreeForm::tbDeletePointClick() {
    TQVX_MissionPoint* p = PointOf(DestTree->currentItem());
    if (!p || Work.Count() == 0) return;
    if (MessageBoxFmt("%s \"%s\"?", {Ui(242), p->PointName}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
        return;
    // The address p is not used past this line. The refill replaces the items that still carry it,
    // and the first remaining point, if there is one, is selected so that the fields show a point
    // of the list.
    Work.Delete(Work.IndexOf(p));
    FillPointTree();
    QTreeWidgetItem* root = DestTree->topLevelItem(0);
    if (root->childCount() > 0) {
        DestTree->setCurrentItem(root->child(0));
        DestTreeClick();
    }
    UpdateButtons();
    Map1->update();
}

void TMP_PointFreeForm::tbFromProjectClick() {
    QTreeWidgetItem* item = SourceTree->currentItem();
    // Places sit at the third level, under the root and a group. The root and the groups carry no
    // index and are ignored.
    if (!item || !item->parent() || !item->parent()->parent()) return;
    const TMP_ProjectPlace& place = Places.at(static_cast<size_t>(item->data(0, kPointRole).toInt()));
    if (Trim(place.Name).empty()) {
        MessageBoxFmt("%s", {Ui(539)}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(place.X, place.Y, place.Z, nullptr, lat, lon, h);
    // Longitudes beyond 180 become negative western ones: 350.5 turns into -9.5, while 180 itself
    // stays.
    if (lon > 180) lon -= 360;
    AddPoint(place.Name, lat, lon, h);
}

// Fills the fields only; a point comes from Insert or Replace afterwards. The height is set to 0,
// as a city has none, and a name already typed is kept.
void TMP_PointFreeForm::bbCitiesClick() {
    TMP_CityForm cities(this);
    if (cities.exec() != QDialog::Accepted) return;
    Coordinates->SetLatitude(cities.Latitude);
    Coordinates->SetLongitude(cities.Longitude);
    Coordinates->SetHeight(0);
    if (edPointName->text().trimmed().isEmpty()) edPointName->setText(QString::fromStdString(cities.CityName));
}

void TMP_PointFreeForm::BBOKPointsClick() {
    // The plan gets as many points as Work, then each is overwritten at its own index, so after
    // the loop an index means the same point in both.
    plan_.SetCount(Work.Count());
    for (int i = 0; i < Work.Count(); ++i) {
        plan_.Items(i)->Assign(*Work.Items(i));
        plan_.Items(i)->LastObstructionClosed = true;
        plan_.Items(i)->Modified = false;
    }
    try {
        plan_.SaveToDatabase();
    } catch (const std::exception& e) {
        // A failed save leaves the dialog open and the main window's list unrefreshed, so OK can
        // be pressed again.
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    // Taken through the point's address because the tree is sorted differently from Work. A
    // negative index, for a point not found, becomes 0, the first point.
    const int index = std::max(Work.IndexOf(PointOf(DestTree->currentItem())), 0);
    main_.FillPointList(index);
    main_.tbObstr->setEnabled(plan_.Count() > 0);
    if (main_.SelectedPoint) main_.SelectedPoint->UpdatePixelPolygons(main_.SkyPlotRadius);
    accept();
}

// Puts the clicked position into the fields and leaves the selected point unchanged until Replace.
// The map gives no height, so it becomes 0.
void TMP_PointFreeForm::MapClick(int x, int y) {
    double lat = 0, lon = 0;
    World.PixelToLatLon(x, y, lat, lon);
    Coordinates->SetLatitude(lat);
    Coordinates->SetLongitude(lon);
    Coordinates->SetHeight(0);
}

void TMP_PointFreeForm::MapMove(int x, int y) {
    double lat = 0, lon = 0;
    World.PixelToLatLon(x, y, lat, lon);
    lbX->setText(QString::fromStdString(LatLonToDMSText(true, 0, " ", true, lat)));
    lbY->setText(QString::fromStdString(LatLonToDMSText(false, 0, " ", true, lon)));
}

// Paints Map1 and takes its mouse input, so the map needs no widget class of its own. Any mouse
// button counts as a click.
bool TMP_PointFreeForm::eventFilter(QObject* o, QEvent* e) {
    if (o != Map1) return TQVX_MLang_Form::eventFilter(o, e);
    if (e->type() == QEvent::Paint) {
        QPainter p(Map1);
        p.drawImage(0, 0, MapPicture);
        p.setRenderHint(QPainter::Antialiasing, true);
        for (int i = 0; i < Work.Count(); ++i) {
            double x = 0, y = 0;
            World.LatLonToPixel(Work.Items(i)->Lat, Work.Items(i)->Lon, x, y);
            // Decided by the dot's centre: a point whose centre is off the map isn't drawn.
            if (x < 0 || y < 0 || x >= Map1->width() || y >= Map1->height()) continue;
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(QColor(255, 0, 0));
            p.drawEllipse(QPointF(std::round(x), std::round(y)), 4, 4);
        }
        // Ends the paint event here, so the widget's own handler doesn't run after it. Mouse
        // events, in contrast, are passed on to the base class.
        return true;
    }
    if (e->type() == QEvent::MouseMove) {
        const QPoint m = static_cast<QMouseEvent*>(e)->position().toPoint();
        MapMove(m.x(), m.y());
    } else if (e->type() == QEvent::MouseButtonPress) {
        const QPoint m = static_cast<QMouseEvent*>(e)->position().toPoint();
        MapClick(m.x(), m.y());
    }
    return TQVX_MLang_Form::eventFilter(o, e);
}

// ---- cities

TMP_CityForm::TMP_CityForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TMP_CityForm");
    setWindowTitle("Cities");
    auto* g = new QGridLayout(this);
    cbCountry = new QComboBox(this);
    cbCountry->setObjectName("cbCountry");
    cbCity = new QComboBox(this);
    cbCity->setObjectName("cbCity");
    g->addWidget(new QLabel("Country", this), 0, 0);
    g->addWidget(cbCountry, 0, 1);
    g->addWidget(new QLabel("City", this), 1, 0);
    g->addWidget(cbCity, 1, 1);
    stTName = new QLabel(this);
    stTLat = new QLabel(this);
    stTLon = new QLabel(this);
    g->addWidget(new QLabel("Name", this), 2, 0);
    g->addWidget(stTName, 2, 1);
    g->addWidget(new QLabel("Latitude", this), 3, 0);
    g->addWidget(stTLat, 3, 1);
    g->addWidget(new QLabel("Longitude", this), 4, 0);
    g->addWidget(stTLon, 4, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Enter cancels: the city is taken only by OK.
    box->button(QDialogButtonBox::Cancel)->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    g->addWidget(box, 5, 0, 1, 2);
    // The rows follow the order of CityTable, and SelectCountry uses the row as an index into it,
    // so this box must not be sorted.
    for (const auto& [country, entries] : CityTable()) cbCountry->addItem(QString::fromStdString(country));
    connect(cbCountry, &QComboBox::activated, this, [this](int i) { SelectCountry(i); });
    connect(cbCity, &QComboBox::activated, this, [this](int i) { SelectCity(i); });
    // The check keeps the preset row inside the table. SelectCountry is called directly because
    // activated is emitted for a user's choice, not for setCurrentIndex.
    if (cbCountry->count() > 112) {
        cbCountry->setCurrentIndex(112);
        SelectCountry(112);
    }
}

// Works on a copy of the country's entries, so sorting leaves the shared table as it is. The copy
// is sorted before the box is filled, which makes a row of cbCity an index into Entries.
void TMP_CityForm::SelectCountry(int index) {
    const auto& table = CityTable();
    if (index < 0 || index >= static_cast<int>(table.size())) return;
    Entries = table[static_cast<size_t>(index)].second;
    std::sort(Entries.begin(), Entries.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    });
    cbCity->clear();
    for (const std::string& e : Entries) cbCity->addItem(QString::fromStdString(e.substr(0, e.find('='))));
    if (!Entries.empty()) {
        cbCity->setCurrentIndex(0);
        SelectCity(0);
    }
}

// If the entry can't be parsed, the labels and the stored city stay at the last good one.
void TMP_CityForm::SelectCity(int index) {
    if (index < 0 || index >= static_cast<int>(Entries.size())) return;
    if (!ParseCity(Entries[static_cast<size_t>(index)])) return;
    stTName->setText(QString::fromStdString(CityName));
    stTLat->setText(QString::fromStdString(LatLonToDMSText(true, 0, " ", true, Latitude)));
    stTLon->setText(QString::fromStdString(LatLonToDMSText(false, 0, " ", true, Longitude)));
}

// Reads an entry of the form name=latitude,longitude, both in whole arc minutes. "Town=3345,-90"
// gives 55.75 and -1.5 degrees. A missing "=" or comma leaves an empty text, which toInt refuses,
// so it is reported like a malformed number.
bool TMP_CityForm::ParseCity(const std::string& entry) {
    const size_t eq = entry.find('=');
    const std::string name = entry.substr(0, eq);
    const std::string rest = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
    const size_t comma = rest.find(',');
    bool ok = false;
    const int lat = QString::fromStdString(rest.substr(0, comma)).trimmed().toInt(&ok);
    if (!ok) {
        MessageBoxFmt("Not a valid value for Latitude (deg)", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    const int lon =
        QString::fromStdString(comma == std::string::npos ? std::string() : rest.substr(comma + 1)).trimmed().toInt(&ok);
    if (!ok) {
        MessageBoxFmt("Not a valid value for Longitude (deg)", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    // The members are set only after both numbers have parsed, so a bad entry never leaves a
    // half-changed city. Dividing by 60.0 rather than 60 keeps the fraction of a degree.
    CityName = name;
    Latitude = lat / 60.0;
    Longitude = lon / 60.0;
    return true;
}

}  // namespace qvx
