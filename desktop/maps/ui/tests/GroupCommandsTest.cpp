// The group menu's commands: which items each object type shows, the
// record-set deletion's questions (No, Yes to all), reference points that
// are deleted only after a question, and positions that nothing deletes.
#include "MapFreeForm.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include "mztest/RecordedMessages.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace qvx;

// Drives the group menu of a map form without opening a dialog. The fixture swaps the message
// service for one that records the questions and gives prepared answers, and its manager notes the
// names of record sets handed over for deletion. Tests fill the form's groups directly, indexed by
// type number, then call the menu setup, the deletion or the inversion. They compare the questions
// asked with what reached the manager or the hooks.
QApplication& UiApp();

namespace {

// Records names and frees nothing: the record sets stay owned by the fixture, so a test can still
// use them after a deletion. The names pile up over all calls within one test.
class DeletingManager : public TQVX_MapProcessManager {
public:
    TQVX_ObjectList* ObjectList(int) const override { return nullptr; }
    std::vector<TQVX_ObjectListNew*> DynamicLayers() const override { return {}; }
    void DeleteRecordsets(const std::vector<TQVX_Recordset*>& r) override {
        for (TQVX_Recordset* x : r) deleted.push_back(x->Name);
    }
    std::vector<std::string> deleted;
};

class GroupCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiApp();
        messages = std::make_shared<mztest::RecordedMessages>();
        // The service is set outside the fixture's own objects, so the former one is kept and put
        // back in TearDown; otherwise later tests would talk to this recorder.
        previous = SetMessageDialogService(messages);
        map = std::make_unique<TQVX_MapFreeForm>();
        map->Manager = &manager;
        for (const char* n : {"R1", "R2", "R3"}) {
            recordsets.push_back(std::make_unique<TQVX_Recordset>(nullptr, nullptr));
            recordsets.back()->Name = n;
            // The group holds raw pointers in the order R1, R2, R3, and the questions are expected
            // in that order.
            map->Groups[3].push_back(recordsets.back().get());
        }
    }
    void TearDown() override {
        map.reset();
        SetMessageDialogService(previous);
    }
    // An item missing from the menu counts as not shown. A name in a hidden list therefore has to
    // be spelt exactly as in the menu to prove anything.
    bool Shown(const char* item) const {
        for (QAction* a : map->pmGroup->actions())
            if (a->objectName() == item) return a->isVisible();
        return false;
    }

    DeletingManager manager;
    std::shared_ptr<mztest::RecordedMessages> messages;
    std::shared_ptr<MessageDialogService> previous;
    std::unique_ptr<TQVX_MapFreeForm> map;
    // Declared after the map and thus destroyed before it by default. TearDown resets the map
    // explicitly, so its groups never outlive the record sets they point at.
    std::vector<std::unique_ptr<TQVX_Recordset>> recordsets;
};

}  // namespace

TEST_F(GroupCommandsTest, ItemsByType) {
    // One form runs through the rows in turn, so each call must also undo the previous type:
    // miShowTrack appears for 3 and must be gone for 5. The lists name a selection of items, not
    // the whole menu.
    struct Case {
        int type;
        std::vector<const char*> shown, hidden;
    } cases[] = {
        {6, {"miZoomTo", "miInvert", "miDeleteSolutions"}, {"miProcessAll", "miDelete", "miShowTrack"}},
        {3, {"miDelete", "miShowTrack", "miRemoveTrack"}, {"miInvert", "miFreeSites", "miProperties"}},
        {5, {"miDelete", "miProperties", "miEnableForAdjustment", "miDisableForAdjustment"}, {"miShowTrack"}},
        {0, {"miFreeSites", "miZoomTo"}, {"miDelete"}},
        {11, {"miDelete"}, {"miFreeSites"}},
    };
    for (const Case& c : cases) {
        map->SetGroupCommands(c.type);
        for (const char* s : c.shown) EXPECT_TRUE(Shown(s)) << c.type << " " << s;
        for (const char* h : c.hidden) EXPECT_FALSE(Shown(h)) << c.type << " " << h;
    }
}

// No for the first, Yes to all at the second: the first stays, the second
// and third go, and the third is not asked about.
TEST_F(GroupCommandsTest, RecordsetsNoThenYesToAll) {
    messages->answers = {mrNo, mrYesToAll};
    map->DeleteGroup(3);
    EXPECT_EQ(messages->texts, (std::vector<std::string>{"Do you really wish to delete recordset 'R1'?",
                                                         "Do you really wish to delete recordset 'R2'?"}));
    EXPECT_EQ(manager.deleted, (std::vector<std::string>{"R2", "R3"}));
}

TEST_F(GroupCommandsTest, NoToAllDeletesNothing) {
    // Yes removes R1. No to all at R2 keeps R2 and R3 and ends the questions, so there are two
    // texts for three record sets, and the earlier Yes still counts.
    messages->answers = {mrYes, mrNoToAll};
    map->DeleteGroup(3);
    EXPECT_EQ(messages->texts.size(), 2u);
    EXPECT_EQ(manager.deleted, (std::vector<std::string>{"R1"}));
}

// Reference points only after Yes; positions never.
TEST_F(GroupCommandsTest, ReferencePointsAskFirstPositionsStay) {
    int deletions = 0;
    // Adds the size of the group it receives, so 0 means the hook was not reached and 2 means one
    // call with both members.
    map->GroupHooks.DeleteReferencePoints = [&](const std::vector<TQVX_Feature*>& g) { deletions += static_cast<int>(g.size()); };
    // Record sets serve as members here because only their number is looked at.
    map->Groups[2] = {recordsets[0].get(), recordsets[1].get()};
    messages->answers = {mrNo};
    map->DeleteGroup(2);
    EXPECT_EQ(deletions, 0);
    messages->answers = {mrYes};
    map->DeleteGroup(2);
    EXPECT_EQ(deletions, 2);
    // Drops the two questions about reference points, so the check below sees only what the
    // positions caused.
    messages->texts.clear();
    map->Groups[11] = {recordsets[2].get()};
    map->DeleteGroup(11);
    EXPECT_TRUE(messages->texts.empty());
    EXPECT_TRUE(manager.deleted.empty());
}

// Vectors with solutions are inverted only after the warning, and then with
// their solutions; vectors without solutions are inverted without a question.
TEST_F(GroupCommandsTest, InvertAsksWhenSolutionsWouldGo) {
    TQVX_Vector bare(nullptr), solved(nullptr);
    TQVX_Solution solution(nullptr, &solved);
    solved.Solutions.push_back(&solution);
    // Holds one flag for each inversion carried out. Of three attempts the refused one leaves no
    // entry, which gives false, true.
    std::vector<bool> calls;
    map->GroupHooks.InvertVectors = [&](const std::vector<TQVX_Feature*>&, bool deleteSolutions) {
        calls.push_back(deleteSolutions);
    };
    map->Groups[6] = {&bare};
    // GroupInvert takes no argument and works on the group of this type, so it has to be set
    // first.
    map->GroupCommandType = 6;
    map->GroupInvert();
    EXPECT_TRUE(messages->texts.empty());
    // A single vector with solutions is enough to raise the question for the whole group.
    map->Groups[6] = {&bare, &solved};
    messages->answers = {mrNo};
    map->GroupInvert();
    messages->answers = {mrYes};
    map->GroupInvert();
    // The constructor with a count makes two equal texts: one question answered No and one
    // answered Yes.
    EXPECT_EQ(messages->texts, (std::vector<std::string>(2, "All solutions of this vector will be deleted. Continue?")));
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
}
