// The layer tree over a real map window: its three groups, names of new
// layers, the drag rules, the inline rename against table Layers (sqlite),
// visibility by double-click, the web map's file names and the NMEA
// messages that refresh a layer's node.
#include "LayerTree.h"
#include "MapFreeForm.h"
#include "core/ProgramDatabase.h"
#include "maps/DynamicLayers.h"
#include "maps/Fans.h"
#include "maps/NmeaLayers.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "mztest/RecordedMessages.h"
#include "mztest/ProjectCopy.h"
#include "MapRows.h"

#include <platform/WindowMessages.h>

#include <algorithm>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace qvx;

// Tests the layer tree against a real map form. Layers come in two ways: Gis makes a dynamic layer
// owned by the manager and a map layer that points at it, while Add gives the map a FakeLayer of a
// chosen role. A usual test adds layers, calls RefreshTree, finds nodes by caption, selects one
// and then runs a handler or menu action, which works on the current node. Results are read from
// the tree, the map's layer list, the database or callbacks that record their calls in place of
// editors, downloads and file writers.
QApplication& UiApp();

namespace {

namespace fs = std::filesystem;

// A layer of a chosen role and kind (rasters, web maps, stations).
class FakeLayer : public TQVX_MapLayer {
public:
    // The style is built from the member name_, because the parameter of similar name has already
    // been moved from. This relies on name_ being declared before style_, since members are
    // initialised in order of declaration.
    FakeLayer(std::string name, EMapLayerRole role, uint8_t kind = 0, int subKind = 0)
        : name_(std::move(name)), role_(role), kind_(kind), sub_(subKind), style_(name_) {}
    std::string Name() const override { return name_; }
    TXNV_LayerProps* Style() const override { return &style_; }
    EMapLayerRole Role() const override { return role_; }
    uint8_t Kind() const override { return kind_; }
    int SubKind() const override { return sub_; }

private:
    std::string name_;
    EMapLayerRole role_;
    uint8_t kind_;
    int sub_;
    // Mutable because Style() is const but hands out a pointer through which the style can be
    // changed.
    mutable TXNV_LayerProps style_;
};

// Owns the dynamic layers of a test. The map's wrappers only point at them, so an entry must stay
// in this list as long as the map shows its layer.
class TreeManager : public TQVX_MapProcessManager {
public:
    TQVX_ObjectList* ObjectList(int) const override { return nullptr; }
    // Builds a new list of raw pointers at each call, in order of creation; the caller does not
    // own them.
    std::vector<TQVX_ObjectListNew*> DynamicLayers() const override {
        std::vector<TQVX_ObjectListNew*> out;
        for (const auto& d : dynamic) out.push_back(d.get());
        return out;
    }
    void DeleteRecordsets(const std::vector<TQVX_Recordset*>&) override {}
    std::vector<std::unique_ptr<TQVX_ObjectListNew>> dynamic;
};

class LayerTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiApp();
        map = std::make_unique<TQVX_MapFreeForm>();
        map->Manager = &manager;
        tree = std::make_unique<TQVX_LayerTreeForm>(*map);
        tree->ShowError = [this](const std::string& e) { errors.push_back(e); };
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: "Event 1" passes and "Sites" does not. The blank belongs to the prefix.
        tree->IsEventLayerName = [](const std::string& n) { return n.rfind("Event ", 0) == 0; };
        tree->resize(300, 400);
        // A child widget reports itself visible only while its window is shown, and the rename
        // test asks that of its edit field.
        tree->show();
    }
    void TearDown() override {
        // The tree was built on a reference to the map, so it has to go first. dbFile stays empty
        // in tests without a database, and then there is nothing to remove.
        tree.reset();
        map.reset();
        if (!dbFile.empty()) fs::remove(dbFile);
    }

    // Makes a dynamic layer and shows it in the map. An id of 0 stands for a layer without a row.
    // The database may be null when a test does not write through the layer.
    TQVX_ObjectListNew* Gis(const std::string& name, int32_t id, TXNV_Database* db = nullptr) {
        auto l = std::make_unique<TQVX_ObjectListNew>(nullptr, db, name);
        l->ID = id;
        l->OwnStyle = std::make_unique<TXNV_LayerProps>(name);
        l->Style = l->OwnStyle.get();
        manager.dynamic.push_back(std::move(l));
        // The pointer stays valid when the vector grows, since only the unique_ptr objects move
        // and the layer itself stays where it is.
        TQVX_ObjectListNew* raw = manager.dynamic.back().get();
        map->AddLayer(std::make_unique<TQVX_DynamicMapLayer>(raw), -1, true);
        return raw;
    }
    // The present layer count as position puts the new layer at the end, so the order of Add calls
    // is the order in the map.
    void Add(const std::string& name, EMapLayerRole role, uint8_t kind = 0, int sub = 0) {
        map->AddLayer(std::make_unique<FakeLayer>(name, role, kind, sub), static_cast<int>(map->LayerCount()), true);
    }
    std::vector<std::string> TopCaptions() const {
        std::vector<std::string> out;
        for (int i = 0; i < tree->ATreeView->topLevelItemCount(); ++i)
            out.push_back(tree->ATreeView->topLevelItem(i)->text(0).toStdString());
        return out;
    }
    // Searches all levels, so it finds groups as well as layers. With equal captions the first
    // match is returned, and null if there is none, which tests use to show that a layer was left
    // out.
    QTreeWidgetItem* Node(const std::string& name) const {
        const auto found = tree->ATreeView->findItems(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // Reads the map's list and not the tree, so that a drop can be checked on both sides.
    std::vector<std::string> LayerOrder() const {
        std::vector<std::string> out;
        for (TQVX_MapLayer* l : map->GetLayerList().Items()) out.push_back(l->Name());
        return out;
    }

    // The items of the tree menu shown (true) or hidden for a selected node.
    struct MenuCase {
        const char* node;
        std::vector<std::pair<const char*, bool>> items;
    };
    // The node has to be current before UpdateMenu, which takes no argument and sets the items for
    // the selection.
    void CheckMenu(const MenuCase& c) {
        tree->ATreeView->setCurrentItem(Node(c.node));
        tree->UpdateMenu();
        for (const auto& [item, shown] : c.items) {
            QAction* found = nullptr;
            for (QAction* a : tree->pmTree->findChildren<QAction*>())
                if (a->objectName() == item) found = a;
            // Leaves only this helper when an item is missing; the calling test goes on with its
            // next case.
            ASSERT_TRUE(found) << item;
            EXPECT_EQ(found->isVisible(), shown) << c.node << " " << item;
        }
    }

    TreeManager manager;
    std::unique_ptr<TQVX_MapFreeForm> map;
    std::unique_ptr<TQVX_LayerTreeForm> tree;
    std::vector<std::string> errors;
    fs::path dbFile;
};

}  // namespace

// Groups by the kind of each layer, in the order the tree builds them; a
// GIS layer without its row and the selection layer stay out.
TEST_F(LayerTreeTest, GroupsFollowTheLayerKinds) {
    // The rows show that the group order is fixed: with Ortho added before Event 1, Events still
    // stands above Added Layers. A group is left out when nothing calls for it, down to an empty
    // tree for the selection layer alone.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, EMapLayerRole>> layers;
        std::vector<std::string> groups;
    } cases[] = {
        {"raster only", {{"Ortho", EMapLayerRole::Raster}, {"Web", EMapLayerRole::WebMap}}, {"Added Layers"}},
        {"events before added layers",
         {{"Event 1", EMapLayerRole::Other}, {"Sites", EMapLayerRole::Special}, {"Ortho", EMapLayerRole::Raster}},
         {"Project", "Events", "Added Layers"}},
        {"events alone come first",
         {{"Ortho", EMapLayerRole::Raster}, {"Event 1", EMapLayerRole::Other}},
         {"Events", "Added Layers"}},
        {"selection left out", {{"Selection", EMapLayerRole::Other}}, {}},
    };
    for (const Case& c : cases) {
        // All rows share one map, so the layers of the previous row have to go first.
        map->ClearLayers();
        for (const auto& [name, role] : c.layers) Add(name, role);
        tree->RefreshTree();
        EXPECT_EQ(TopCaptions(), c.groups) << c.what;
    }
    map->ClearLayers();
    Gis("Roads", 7);
    Gis("Unsaved", 0);
    tree->RefreshTree();
    // Added Layers appears here although no added layer exists, whereas the event and raster row
    // above has no Project group. The project group therefore brings the added group with it, even
    // if empty.
    EXPECT_EQ(TopCaptions(), (std::vector<std::string>{"Project", "Added Layers"}));
    EXPECT_NE(Node("Roads"), nullptr);
    EXPECT_EQ(Node("Unsaved"), nullptr);
}

TEST_F(LayerTreeTest, NewNamesTakeTheSmallestFreeNumber) {
    // With 0 and 2 taken, the gap at 1 is filled before 3 is used.
    Gis("Layer0", 1);
    Gis("Layer2", 2);
    EXPECT_EQ(tree->NextLayerName(), "Layer1");
    // The number is appended to the full name: "Layer2" with 0 gives "Layer20", not "Layer3". Name
    // comparison respects case, as the two checks below show.
    EXPECT_EQ(tree->NextFreeName("Layer2"), "Layer20");
    EXPECT_TRUE(tree->LayerNameExists("Layer2"));
    EXPECT_FALSE(tree->LayerNameExists("layer2"));
}

// Drags only inside one group other than the project group; a drop moves
// the layer in the map's list and the node in the tree.
TEST_F(LayerTreeTest, DragsStayInsideOneAddedGroup) {
    Gis("Roads", 1);
    Gis("Rivers", 2);
    Add("Event 1", EMapLayerRole::Other);
    Add("Ortho", EMapLayerRole::Raster);
    Add("Scan", EMapLayerRole::Raster);
    Add("Shapes", EMapLayerRole::Shape);
    tree->RefreshTree();
    EXPECT_FALSE(tree->CanDrop(Node("Ortho"), Node("Event 1"))) << "across groups";
    EXPECT_FALSE(tree->CanDrop(Node("Roads"), Node("Rivers"))) << "inside the project group";
    EXPECT_FALSE(tree->CanDrop(Node("Ortho"), Node("Added Layers"))) << "onto a group";
    EXPECT_FALSE(tree->CanDrop(Node("Ortho"), Node("Ortho")));
    ASSERT_TRUE(tree->CanDrop(Node("Shapes"), Node("Ortho")));
    // Shapes takes the place of Ortho, and Ortho and Scan move down by one. The layers of the
    // other groups keep their places in the map's list, although all groups share it.
    tree->DropOn(Node("Shapes"), Node("Ortho"));
    EXPECT_EQ(LayerOrder(), (std::vector<std::string>{"Roads", "Rivers", "Event 1", "Shapes", "Ortho", "Scan"}));
    QTreeWidgetItem* added = tree->GroupNode(TQVX_LayerTreeForm::kAddedGroup);
    ASSERT_EQ(added->childCount(), 3);
    EXPECT_EQ(added->child(0)->text(0), "Shapes");
    EXPECT_EQ(added->child(1)->text(0), "Ortho");
}

// Double-clicking a layer toggles it; a group changes nothing.
TEST_F(LayerTreeTest, DoubleClickTogglesLayersNotGroups) {
    Gis("Roads", 1);
    Add("Ortho", EMapLayerRole::Raster);
    tree->RefreshTree();
    tree->NodeDoubleClicked(Node("Project"));
    EXPECT_TRUE(map->LayerAt(0)->Visible());
    EXPECT_TRUE(map->LayerAt(1)->Visible());
    tree->NodeDoubleClicked(Node("Ortho"));
    EXPECT_FALSE(map->LayerAt(1)->Visible());
    // Image 1 is the hidden one of the pair 1 and 2, the same pair that GisTreeTest.cpp lists for
    // a plain node.
    EXPECT_EQ(TQVX_LayerTreeForm::ImageOf(Node("Ortho")), 1);
    EXPECT_TRUE(map->LayerAt(0)->Visible());
}

// A taken name raises "Map name exists" and keeps both names; a free one
// goes into the layer's Layers row.
TEST_F(LayerTreeTest, RenameChecksTheNameAndWritesTheRow) {
    dbFile = fs::temp_directory_path() / ("layertree_" + std::to_string(::getpid()) + ".wqa");
    auto db = mztest::OpenProjectCopy(dbFile);
    // The row must carry the same id as the layer made below, because the new name is later looked
    // up under LayerID 11.
    maprows::AddLayer(*db, 11, "Roads", 0);
    Gis("Roads", 11, db.get());
    Gis("Rivers", 12);
    tree->RefreshTree();
    // Finds the layer under whatever name it has at the moment: the refused rename leaves it as
    // Roads, and only after the accepted one is it found as Streets.
    auto rename = [&](const std::string& to) {
        tree->ATreeView->setCurrentItem(Node("Roads") ? Node("Roads") : Node("Streets"));
        tree->StartRename();
        EXPECT_TRUE(tree->RenameEdit()->isVisible());
        tree->RenameEdit()->setText(QString::fromStdString(to));
        tree->CommitRename();
    };
    rename("Rivers");
    EXPECT_EQ(errors, (std::vector<std::string>{"Map name exists"}));
    EXPECT_EQ(manager.dynamic[0]->Name, "Roads");
    EXPECT_EQ(manager.dynamic[1]->Name, "Rivers");
    rename("Streets");
    EXPECT_EQ(manager.dynamic[0]->Name, "Streets");
    EXPECT_NE(Node("Streets"), nullptr);
    dao::Variant v;
    // Asks the table itself, so a rename that changed only the object in memory would fail here.
    db->QueryValueBound("SELECT LayerName FROM Layers WHERE LayerID = ?", {11}, 0, v);
    EXPECT_EQ(v.AsString(), "Streets");
    // Escape puts the old caption back and changes nothing.
    tree->ATreeView->setCurrentItem(Node("Streets"));
    tree->StartRename();
    tree->RenameEdit()->setText("Lanes");
    tree->CancelRename();
    EXPECT_EQ(manager.dynamic[0]->Name, "Streets");
}

TEST_F(LayerTreeTest, WebMapSavedTwiceInAMinuteGetsANumber) {
    // The chosen name depends on the files already in the folder, so the test needs one of its own
    // that starts without them.
    const fs::path folder = fs::temp_directory_path() / ("webmap_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The name carries date, hour and minute but no seconds. 09:07:30 plus 20 seconds is 09:07:50,
    // still the same minute, so both calls start from GoogleMap_240305_0907.
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 7, 30));
    const std::string first = WebMapFileName(folder.string(), t);
    EXPECT_EQ(fs::path(first).filename(), "GoogleMap_240305_0907.tab");
    // WebMapFileName only returns a name. The file has to be created here, or the second call
    // would find the first name still free.
    std::ofstream(first).put('x');
    const std::string second = WebMapFileName(folder.string(), t.addSecs(20));
    EXPECT_EQ(fs::path(second).filename(), "GoogleMap_240305_0907_0.tab");
    fs::remove_all(folder);
}

// The web map, stations and boundaries are added once; a second request
// reuses the layer.
TEST_F(LayerTreeTest, BackgroundLayersAreAddedOnce) {
    std::vector<std::pair<int, int>> made, fetched;
    // Notes each request for a new layer, so a reused layer leaves no entry. Kind and key go into
    // the name, which makes the layers distinguishable in the tree, as in BG4_5.
    tree->CreateBackgroundLayer = [&](uint8_t kind, int key) -> std::unique_ptr<TQVX_MapLayer> {
        made.emplace_back(kind, key);
        return std::make_unique<FakeLayer>("BG" + std::to_string(kind) + "_" + std::to_string(key),
                                           kind == 1 ? EMapLayerRole::WebMap : EMapLayerRole::Other, kind, key);
    };
    tree->FetchWebMap = [&](TQVX_MapLayer&, int type) { fetched.emplace_back(1, type); };
    // Both web map types share one layer, made with key 0, and each request fetches its own type:
    // 1, then 3. For kind 4 the key tells layers apart, so 2 is made once, its repeat is ignored
    // and 5 is made as well. That gives three layers from five requests.
    tree->AddBackgroundLayer(1, 1);
    tree->AddBackgroundLayer(1, 3);
    tree->AddBackgroundLayer(4, 2);
    tree->AddBackgroundLayer(4, 2);
    tree->AddBackgroundLayer(4, 5);
    EXPECT_EQ(made, (std::vector<std::pair<int, int>>{{1, 0}, {4, 2}, {4, 5}}));
    EXPECT_EQ(fetched, (std::vector<std::pair<int, int>>{{1, 1}, {1, 3}}));
    EXPECT_EQ(map->LayerCount(), 3u);
    EXPECT_NE(Node("BG4_5"), nullptr);
}

// New NMEA data of a running stream's connection: positions appended and
// its node's image stepped through the posted 20309.
TEST_F(LayerTreeTest, NmeaDataRefreshesItsLayerNode) {
    Add("Rover", EMapLayerRole::Other);
    tree->RefreshTree();
    TQVX_MapLayer* rover = map->LayerAt(0);
    int appended = 0;
    // Only connection 3 has a layer. The message for connection 4 below finds none and must not
    // append anything.
    tree->RunningNmeaLayers = [&](intptr_t connection) {
        return connection == 3 ? std::vector<TQVX_MapLayer*>{rover} : std::vector<TQVX_MapLayer*>{};
    };
    tree->AppendNmeaPositions = [&](TQVX_MapLayer&) { ++appended; };
    // Alternates between two images, so the final image tells how many steps were taken.
    tree->NmeaNodeImage = [](TQVX_MapLayer&, int image) { return image == 114 ? 115 : 114; };
    platform::PostMessage(tree->Handle(), 20011, 4, 0);
    platform::PostMessage(tree->Handle(), 20011, 3, 0);
    // Posting only queues a message, and handling the first one posts another in turn. Several
    // passes through the event loop let both arrive.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(appended, 1);
    // One step from the starting image gives 114; a second step would have given 115.
    EXPECT_EQ(TQVX_LayerTreeForm::ImageOf(Node("Rover")), 114);
}

// The node images of an NMEA layer: a receiving one cycles three images
// (shown or hidden set), a stopped one shows the still image.
TEST(NmeaNodeImages, StepWhileReceivingAndStandStillWhenStopped) {
    // Shown layers run 114, 115, 116 and back to 114; hidden ones run 117, 118, 119 and back to
    // 117. An image from outside the fitting set starts at its first one, so 2 becomes 114 and a
    // hidden layer at 116 becomes 117. A stopped layer rests on the last image of its set, 116 or
    // 119.
    struct Case {
        bool receiving, shown;
        int image, next;
    } cases[] = {{true, true, 2, 114},    {true, true, 114, 115},  {true, true, 115, 116},
                 {true, true, 116, 114},  {true, false, 116, 117}, {true, false, 118, 119},
                 {true, false, 119, 117}, {false, true, 115, 116}, {false, false, 114, 119}};
    for (const Case& c : cases)
        EXPECT_EQ(NextNmeaNodeImage(c.receiving, c.shown, c.image), c.next) << c.receiving << c.shown << " " << c.image;
}

// The tree's own NMEA hooks: only receiving layers of the message's stream
// are refreshed, and their nodes step through the receiving images.
TEST_F(LayerTreeTest, RunningNmeaLayersOfTheStreamStepTheirNodes) {
    auto add = [&](const std::string& name, int32_t stream, bool receiving) {
        auto l = std::make_unique<TQMV_NMEALayers>(nullptr, nullptr, "R");
        l->Name = name;
        // Counts up from 10, so the ids are distinct and never 0, which would keep a layer out of
        // the tree.
        l->ID = static_cast<int32_t>(manager.dynamic.size()) + 10;
        l->StreamID = stream;
        l->Receiving = receiving;
        l->OwnStyle = std::make_unique<TXNV_LayerProps>(name);
        l->Style = l->OwnStyle.get();
        // Visible, so that the receiving layer steps through the images of the shown set.
        l->Style->Visible = true;
        manager.dynamic.push_back(std::move(l));
        return map->AddLayer(std::make_unique<TQVX_DynamicMapLayer>(manager.dynamic.back().get()), -1, true);
    };
    TQVX_MapLayer* rover = add("Rover", 7, true);
    // Each of these two fails one condition: Idle belongs to stream 7 but receives nothing, and
    // Other receives but belongs to stream 8.
    add("Idle", 7, false);
    add("Other", 8, true);
    tree->RefreshTree();
    EXPECT_EQ(tree->RunningNmeaLayers(7), std::vector<TQVX_MapLayer*>{rover});
    int polls = 0;
    // Only the polling is replaced. Finding the running layers and choosing the next image are
    // left to the tree's own hooks, which are what is tested here.
    tree->AppendNmeaPositions = [&](TQVX_MapLayer&) { ++polls; };
    platform::PostMessage(tree->Handle(), 20011, 7, 0);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(TQVX_LayerTreeForm::ImageOf(Node("Rover")), 114);
    // Idle still has its starting image, so the message did not touch its node.
    EXPECT_EQ(TQVX_LayerTreeForm::ImageOf(Node("Idle")), 2);
}

// A drawing layer's node offers the fans editor and processing; "Edit"
// shows the fans page or hides it when it shows; the project group makes
// a new fans layer under the next free name and opens the editor on it.
TEST_F(LayerTreeTest, FansCommandsOfADrawingLayer) {
    auto owned = std::make_unique<TQMV_DrawLayers>(nullptr, nullptr, "Fans 1");
    owned->ID = 1;
    owned->OwnStyle = std::make_unique<TXNV_LayerProps>("Fans 1");
    owned->Style = owned->OwnStyle.get();
    // Taken before the unique_ptr moves into the manager. The edits recorded below are compared
    // with this pointer.
    TQMV_DrawLayers* fans = owned.get();
    manager.dynamic.push_back(std::move(owned));
    map->AddLayer(std::make_unique<TQVX_DynamicMapLayer>(fans), -1, true);
    Gis("Roads", 2);
    tree->RefreshTree();
    bool pageShown = false;
    std::vector<std::pair<TQMV_DrawLayers*, bool>> edits;
    // The page is a plain flag that the test sets itself; EditFans only records and does not
    // change it.
    tree->FansPageShown = [&] { return pageShown; };
    tree->EditFans = [&](TQMV_DrawLayers& l, bool shown) { edits.emplace_back(&l, shown); };
    auto action = [&](const char* name) { return tree->pmTree->findChild<QAction*>(name); };
    // "Fans 1" has to come last, because the triggers after the loop act on the node that is still
    // current.
    for (const char* node : {"Roads", "Fans 1"}) {
        tree->ATreeView->setCurrentItem(Node(node));
        tree->UpdateMenu();
        const bool drawing = std::string(node) == "Fans 1";
        EXPECT_EQ(action("miEdit")->isVisible(), drawing) << node;
        EXPECT_EQ(action("miFansProcess")->isVisible(), drawing) << node;
        EXPECT_FALSE(action("miFind")->isVisible()) << node;
        EXPECT_FALSE(action("miCreatefanslayer")->isVisible()) << node;
    }
    action("miEdit")->trigger();
    // Stands for the page that the first trigger asked to show. UpdateMenu reads it again, which
    // sets the check mark, and the next trigger then asks to hide the page.
    pageShown = true;
    tree->UpdateMenu();
    EXPECT_TRUE(action("miEdit")->isChecked());
    action("miEdit")->trigger();
    EXPECT_EQ(edits, (std::vector<std::pair<TQMV_DrawLayers*, bool>>{{fans, true}, {fans, false}}));

    tree->ATreeView->setCurrentItem(Node("Project"));
    tree->UpdateMenu();
    EXPECT_TRUE(action("miCreatefanslayer")->isVisible());
    // Read before the trigger, so that the name the command asks for can be compared with the next
    // free one.
    const std::string expected = tree->NextLayerName();
    std::string asked;
    tree->CreateFansLayer = [&](const std::string& name) -> TQMV_DrawLayers* {
        asked = name;
        return fans;
    };
    edits.clear();
    action("miCreatefanslayer")->trigger();
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(edits, (std::vector<std::pair<TQMV_DrawLayers*, bool>>{{fans, true}}));
    // Without a project nothing is made and no editor opens.
    tree->CreateFansLayer = [](const std::string&) -> TQMV_DrawLayers* { return nullptr; };
    // Clears the edit recorded for the successful creation. A null layer must then add none, and
    // it is not reported as an error either.
    edits.clear();
    action("miCreatefanslayer")->trigger();
    EXPECT_TRUE(edits.empty());
    EXPECT_TRUE(errors.empty());
}

// The menu for each kind of node.
TEST_F(LayerTreeTest, MenuFollowsTheSelectedNode) {
    Gis("Roads", 1);
    Add("Ortho", EMapLayerRole::Raster);
    Add("Web", EMapLayerRole::WebMap, 1);
    tree->RefreshTree();
    // Each row lists only the items that matter for its node. The two nodes of the added group
    // differ by kind: Web can be saved and refreshed, while Ortho can be used as background.
    const MenuCase cases[] = {
        {"Project", {{"miShowAllLayers", true}, {"miDeleteAll", false}, {"miAddLayer", false}, {"miDelete", false}}},
        {"Roads", {{"miChangeName", true}, {"miStyle", true}, {"miDelete", true}, {"miSaveGoogleLayer", false}}},
        {"Web",
         {{"miChangeName", false},
          {"miSaveGoogleLayer", true},
          {"miRefresh", true},
          {"miDelete", true},
          {"miYQVBackground", false}}},
        {"Ortho", {{"miYQVBackground", true}, {"miSaveGoogleLayer", false}}},
        {"Added Layers",
         {{"miAddLayer", true},
          {"miDeleteAll", true},
          {"miAddGoogleLayer", true},
          {"miStyle", false},
          {"miYQVBackground", true}}},
    };
    for (const MenuCase& c : cases) CheckMenu(c);
    tree->ATreeView->setCurrentItem(Node("Added Layers"));
    // Empties the group of the current node. Ortho and Web go, and Roads stays because it belongs
    // to the project group.
    tree->DeleteAll();
    EXPECT_EQ(LayerOrder(), (std::vector<std::string>{"Roads"}));
}

// "YQV Background" hands over the selected raster, or the group's visible rasters (no web maps).
TEST_F(LayerTreeTest, BackgroundTilesTakeVisibleRasters) {
    Add("Ortho", EMapLayerRole::Raster);
    Add("Scan", EMapLayerRole::Raster);
    Add("Hidden", EMapLayerRole::Raster);
    Add("Web", EMapLayerRole::WebMap, 1);
    for (TQVX_MapLayer* l : map->GetLayerList().Items())
        if (l->Name() == "Hidden") map->SetLayerVisible(*l, false);
    tree->RefreshTree();
    std::vector<std::string> got;
    tree->ExportBackgroundTiles = [&](const std::vector<TQVX_MapLayer*>& rasters) {
        // Keeps only the latest export, so the second trigger is judged without the first.
        got.clear();
        for (TQVX_MapLayer* l : rasters) got.push_back(l->Name());
    };
    QAction* command = nullptr;
    for (QAction* a : tree->pmTree->findChildren<QAction*>())
        if (a->objectName() == "miYQVBackground") command = a;
    ASSERT_TRUE(command);
    tree->ATreeView->setCurrentItem(Node("Added Layers"));
    command->trigger();
    // The order in which the rasters are handed over is not part of the rule, so both sides are
    // compared sorted.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Ortho", "Scan"}));
    tree->ATreeView->setCurrentItem(Node("Hidden"));
    command->trigger();
    // A raster selected on its own is exported even when hidden. The visibility filter applies
    // only when the whole group is chosen.
    EXPECT_EQ(got, (std::vector<std::string>{"Hidden"}));
}

// The project group's dynamic-layer deletions, the project layers' blunder
// style and fixed-only flag, a raster's correction and GeoTIFF (not the web
// map's GeoTIFF), a dynamic layer's Volume, and an NMEA layer's properties.
TEST_F(LayerTreeTest, CommandsOfProjectAndRasterNodes) {
    // Both fake layers have the same role and kind, so the different menus expected for Solution
    // and Edge can come only from their names.
    Add("Solution", EMapLayerRole::ProjectList);
    Add("Edge", EMapLayerRole::ProjectList);
    Gis("Roads", 1);
    auto stream = std::make_unique<TQMV_NMEALayers>(nullptr, nullptr, "Base");
    stream->ID = 2;
    stream->OwnStyle = std::make_unique<TXNV_LayerProps>("Stream");
    stream->Style = stream->OwnStyle.get();
    stream->Name = "Stream";
    TQMV_NMEALayers* nmea = stream.get();
    manager.dynamic.push_back(std::move(stream));
    map->AddLayer(std::make_unique<TQVX_DynamicMapLayer>(nmea), -1, true);
    Add("Ortho", EMapLayerRole::Raster);
    Add("Web", EMapLayerRole::WebMap, 1);
    bool fixedOnly = true;
    std::vector<std::string> calls;
    // Getter and setter work on the same flag, so the menu sees the change that its own command
    // made.
    tree->FixedOnly = [&] { return fixedOnly; };
    tree->SetFixedOnly = [&](bool f) { fixedOnly = f; };
    tree->EditBlunderStyle = [&] { calls.push_back("blunder"); };
    tree->RasterCorrection = [&](TQVX_MapLayer& l) { calls.push_back("correct " + l.Name()); };
    tree->WriteGeoTiff = [&](TQVX_MapLayer& l) { calls.push_back("tiff " + l.Name()); };
    // A null layer is the request to make a new one; the tools menu uses it for its first item.
    tree->EditNmeaLayer = [&](TQMV_NMEALayers* l) { calls.push_back(l ? "nmea " + l->Name : "nmea new"); };
    tree->RefreshTree();
    const MenuCase cases[] = {
        {"Project", {{"miDelEmptyLayer", true}, {"miDelAllDinLayers", true}, {"miVolume", false}}},
        {"Solution", {{"miFixedOnly", true}, {"miBlunderStyle", false}, {"miDelEmptyLayer", false}}},
        {"Edge", {{"miBlunderStyle", true}, {"miFixedOnly", false}}},
        {"Roads", {{"miVolume", true}, {"miProperties", false}, {"miStartStop", false}}},
        {"Stream", {{"miProperties", true}, {"miStartStop", true}}},
        {"Ortho", {{"miRasterCorrection", true}, {"miGeoTIFF", true}}},
        {"Web", {{"miRasterCorrection", true}, {"miGeoTIFF", false}}},
        {"Added Layers", {{"miRasterCorrection", false}, {"miGeoTIFF", false}}},
    };
    // Selects, refreshes the menu and triggers, in that order, so the action runs with the menu
    // set for this node.
    auto trigger = [&](const char* node, const char* item) {
        tree->ATreeView->setCurrentItem(Node(node));
        tree->UpdateMenu();
        tree->pmTree->findChild<QAction*>(item)->trigger();
    };
    for (const MenuCase& c : cases) CheckMenu(c);
    tree->ATreeView->setCurrentItem(Node("Solution"));
    tree->UpdateMenu();
    QAction* fixed = tree->pmTree->findChild<QAction*>("miFixedOnly");
    EXPECT_TRUE(fixed->isChecked());
    // The flag starts as true, so the item is checked. Triggering passes false to SetFixedOnly,
    // and the check mark goes without another UpdateMenu.
    fixed->trigger();
    EXPECT_FALSE(fixedOnly);
    EXPECT_FALSE(fixed->isChecked());
    trigger("Edge", "miBlunderStyle");
    trigger("Ortho", "miRasterCorrection");
    trigger("Ortho", "miGeoTIFF");
    trigger("Stream", "miProperties");
    EXPECT_EQ(calls, (std::vector<std::string>{"blunder", "correct Ortho", "tiff Ortho", "nmea Stream"}));

    // The tools menu's NMEA items: the first stays for a new layer, one item a stream layer.
    QMenu tools;
    tools.addAction("New Layer");
    // A leftover entry that rebuilding has to remove: two items remain afterwards, where simply
    // adding would give three.
    tools.addAction("stale");
    tree->BuildNMEAMenu(tools);
    ASSERT_EQ(tools.actions().size(), 2);
    EXPECT_EQ(tools.actions()[1]->text(), "Stream");
    calls.clear();
    tools.actions()[0]->trigger();
    tools.actions()[1]->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"nmea new", "nmea Stream"}));
    EXPECT_TRUE(errors.empty());
}

// The map's active layer is shown as the selected node of its name.
TEST_F(LayerTreeTest, ActiveLayerSelectsItsNode) {
    Gis("Roads", 1);
    Gis("Rivers", 2);
    tree->RefreshTree();
    map->ActiveLayerShown = [this](const std::string& name) { tree->SelectNodeNamed(name); };
    map->ProjectIsOpen = true;
    map->SetActiveLayer(map->LayerAt(1));
    // The expected node is looked up by the name of the layer at index 1, so the check does not
    // rely on where the map puts dynamic layers.
    EXPECT_EQ(tree->ATreeView->currentItem(), Node(map->LayerAt(1)->Name()));
    // The hook uses the tree, and TearDown destroys the tree before the map. Clearing it keeps the
    // map from calling into a destroyed tree.
    map->ActiveLayerShown = nullptr;
}

// Only empty dynamic layers go, or all of them; the map lets go of them
// before the group frees them.
TEST_F(LayerTreeTest, DeletingDynamicLayersLeavesTheMapFirst) {
    Gis("Empty", 1);
    TQVX_ObjectListNew* roads = Gis("Roads", 2);
    // One point is enough to make the layer count as not empty.
    roads->AddPoint("P1", 4000000, 3000000, 3500000, true);
    Add("Ortho", EMapLayerRole::Raster);
    std::vector<std::pair<bool, std::vector<std::string>>> calls;
    // Notes the map's layers at the moment of the call, which proves the order of the steps: the
    // layers to be deleted must already be missing from the map. Nothing is freed here, so the
    // manager still holds both.
    tree->DeleteDynamicLayerGroup = [&](bool all) { calls.emplace_back(all, LayerOrder()); };
    tree->RefreshTree();
    tree->DeleteDynamicLayers(false);
    tree->DeleteDynamicLayers(true);
    // The first call has taken out only Empty. The second takes out Roads as well and leaves
    // Ortho, which is a raster and not a dynamic layer.
    EXPECT_EQ(calls, (std::vector<std::pair<bool, std::vector<std::string>>>{{false, {"Roads", "Ortho"}}, {true, {"Ortho"}}}));
}

// The convex volume of a 2 x 3 x 4 box of points is 24 cubic metres; two
// points are not enough.
TEST_F(LayerTreeTest, VolumeOfTheLayerPoints) {
    auto messages = std::make_shared<mztest::RecordedMessages>();
    auto previous = SetMessageDialogService(messages);
    // The library is taken from the build folder, so it has to be built before this test can
    // compute a volume.
    tree->ConvexLibraryPath = std::string(MZ_BINARY_DIR) + "/bin/libconvex_library.so";
    TQVX_ObjectListNew* box = Gis("Box", 1);
    TQVX_ObjectListNew* pair = Gis("Pair", 2);
    // Two values along each axis give the eight corners of the box. The large offsets put it at
    // coordinates of real size, and the volume must still come out as 2 * 3 * 4 = 24 within the
    // tolerance below.
    for (double dx : {0.0, 2.0})
        for (double dy : {0.0, 3.0})
            for (double dz : {0.0, 4.0}) box->AddPoint("c", 4000000 + dx, 3000000 + dy, 3500000 + dz, false);
    pair->AddPoint("a", 4000000, 3000000, 3500000, false);
    pair->AddPoint("b", 4000001, 3000000, 3500000, false);
    tree->RefreshTree();
    for (const char* node : {"Box", "Pair"}) {
        tree->ATreeView->setCurrentItem(Node(node));
        tree->ShowVolume();
    }
    // Put back before the assertions, because a failed ASSERT leaves the test at once and would
    // keep the recorder installed.
    SetMessageDialogService(previous);
    ASSERT_EQ(messages->texts.size(), 2u);
    // std::stod reads the number at the start of the text and ignores what follows, so the wording
    // after it is not checked here.
    EXPECT_NEAR(std::stod(messages->texts[0]), 24, 1e-6);
    EXPECT_EQ(messages->texts[1], "Need more points");
}

// The selection commands an owner gets: a dynamic layer's entry moves and
// styles, everything selected does not; Delete and Zoom act on the owner's
// selection, and "New Layer" copies it into the layer made for it.
TEST_F(LayerTreeTest, SelectionCommandsActOnTheirOwner) {
    dbFile = fs::temp_directory_path() / ("layertree_sel_" + std::to_string(::getpid()) + ".wqa");
    auto db = mztest::OpenProjectCopy(dbFile);
    // Both rows are made in advance. Layer 7 itself appears only later, when the GetDynamicLayer
    // hook makes it with this id.
    maprows::AddLayer(*db, 1, "Roads", 0);
    maprows::AddLayer(*db, 7, "Layer0", 0);
    TQVX_ObjectListNew* roads = Gis("Roads", 1, db.get());
    double x, y, z;
    // Latitude 10 and longitude 20 in degrees, at height 0. The zoom check further down looks for
    // this longitude.
    BLHToXYZ(10, 20, 0, nullptr, x, y, z);
    roads->AddPoint("A", x, y, z, false);
    BLHToXYZ(11, 21, 0, nullptr, x, y, z);
    roads->AddPoint("B", x, y, z, true);
    roads->SaveObjects(nullptr);
    // Only A is selected out of two points, so copying, zooming and deleting must each leave B
    // alone.
    roads->Children.Items()[0]->SetSelected(true);
    auto names = [](const QMenu& m) {
        std::vector<std::string> out;
        for (QAction* a : m.actions()) out.push_back(a->objectName().toStdString());
        return out;
    };
    QMenu all, layer;
    // An entry that is there beforehand shows that the common commands go in front of it and do
    // not replace it.
    all.addAction("entry")->setObjectName("entry");
    tree->AddSelectionCommands(all, nullptr, true);
    tree->AddSelectionCommands(layer, roads, false);
    EXPECT_EQ(names(all), (std::vector<std::string>{"miAddto", "miDeleteSeleted", "miZoomSelect", "entry"}));
    EXPECT_EQ(names(layer),
              (std::vector<std::string>{"miAddto", "miDeleteSeleted", "miZoomSelect", "miMoveSelection", "miStyleSelection"}));
    TQVX_ObjectListNew* made = nullptr;
    std::string asked;
    // Makes the layer under the name the command asks for. Roads has no number, so the smallest
    // free name is Layer0.
    tree->GetDynamicLayer = [&](const std::string& name) {
        asked = name;
        made = Gis(name, 7, db.get());
        return made;
    };
    layer.findChild<QMenu*>()->actions().front()->trigger();
    ASSERT_TRUE(made);
    EXPECT_EQ(asked, "Layer0");
    ASSERT_EQ(made->Children.Count(), 1u);
    // The position follows the list of names checked above: 2 is miZoomSelect and 1 is
    // miDeleteSeleted. A new item in front of them would shift both.
    auto* zoom = layer.actions()[2];
    zoom->trigger();
    const TMapExtent view = map->GetGeoExtent();
    // The view has to contain longitude 20, the place of A. The small margin allows for rounding
    // on the way from coordinates to degrees and back.
    EXPECT_LT(view.West, 20.0 + 1e-6);
    EXPECT_GT(view.East, 20.0 - 1e-6);
    // Deletion comes last because the copy and the zoom need the selection. It removes A from
    // Roads and leaves B, while the copy in Layer0 is a separate object.
    layer.actions()[1]->trigger();
    EXPECT_EQ(roads->Children.Count(), 1u);
    EXPECT_TRUE(errors.empty());
    dao::Variant rows;
    // Counts the stored objects of the new layer, so the copy must have been written to the
    // database and not just added in memory.
    db->QueryValueBound("SELECT Count (*) FROM Objects WHERE LayerID = ?", {7}, 0, rows);
    EXPECT_EQ(rows.AsInt32(), 1);
}
