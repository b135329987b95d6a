// The register editor and the NMEA dialog: clones, new names, renames onto
// a taken name, deletes rolled back by "Close" (the table compared with
// Debian's sqlite3 before and after), rows hidden by connection type, the
// network-RTK mark of an NTRIP mount point (from the caster's source table
// unless set by hand, kept in the register); the
// dialog's time span, its fix qualities and its refusal without a receiver.
#include "ConnectPropsForm.h"
#include "NMEADlg.h"
#include "SourceTableEditForm.h"

#include "GnssTestDb.h"
#include "LoopbackPeers.h"
#include "core/ProgramDatabase.h"
#include "mztest/RecordedMessages.h"
#include "receivers/SourceRegister.h"

#include "ReceiversUiTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace qvx;
using namespace qvx::test;

namespace {

// Gives each test its own database and an empty-handed register on top of it. The tests change
// entries through a form and then compare two views: the register object, which sees changes at
// once, and the database file, which sees them after a commit.
class RegisterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // Set before the register is opened and before Add posts the first password.
        setenv("MZ_SECRET_KEY_FILE", db.File("secret.key").c_str(), 1);
        table = std::make_unique<TSourceTable>(db.param.get());
    }
    // The password is derived from the name, so "Base" gets "secret-Base" and no two differently
    // named entries share one.
    void Add(const std::string& name, int type, const std::string& host = "10.0.0.1") {
        RNTRIPSourceData d;
        d.Mountpoint = name;
        d.ConnectionType = static_cast<uint8_t>(type);
        d.Host = host;
        d.Port = "8040";
        d.Login = "surveyor";
        d.Password = "secret-" + name;
        table->PostNew(d);
    }
    // Reads the file with a separate process, so changes inside an open transaction do not appear.
    // The fixed order makes two dumps comparable as plain strings.
    std::string Dump() {
        return RunShell("sqlite3 '" + db.File("Param.zqd") +
                        "' \"SELECT [Index], Mountpoint, ConnectionType, Host, Port, Login FROM SourceTable "
                        "ORDER BY [Index]\"");
    }
    // Looks only at the direct children of the first root node and returns null when none has the
    // name.
    QTreeWidgetItem* Node(TQVX_ConnectPropsForm& f, const QString& name) {
        QTreeWidgetItem* root = f.tvConnections->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == name) return root->child(i);
        return nullptr;
    }
    QStringList Names(TQVX_ConnectPropsForm& f) {
        QStringList out;
        QTreeWidgetItem* root = f.tvConnections->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) out << root->child(i)->text(0);
        return out;
    }

    // Declared before the register, so it is destroyed after it; the register works on db.param
    // and must not outlive it.
    GnssTestDb db;
    std::unique_ptr<TSourceTable> table;
    mztest::MessagesScope messages;
};

// Clones must exist in the register while the form is open, yet leave neither the file nor the
// register changed once Close is answered with No.
TEST_F(RegisterFixture, ClonesTwiceAndCloseLeavesTheTableAsItWas) {
    Add("Base", 0);
    Add("Rover", 0);
    Add("Caster", 2);
    const std::string before = Dump();
    ASSERT_NE(before.find("Base"), std::string::npos);
    messages->answer = mrNo;  // "Save changes?" on Close: No
    // The callback plays the user: it drives the form, ends it with a button and hands back the
    // form's result, which EditConnections is expected to return.
    const int result = EditConnections(*db.param, *table, 0, nullptr, [&](TQVX_ConnectPropsForm& f) {
        EXPECT_EQ(Names(f), (QStringList{"Base", "Rover"}));  // type 0 only
        f.tvConnections->setCurrentItem(Node(f, "Base"));
        EXPECT_EQ(f.edName->text(), "Base");
        EXPECT_EQ(f.edPassword->echoMode(), QLineEdit::Password);
        f.Clone();
        // Cloning moves the selection to the clone, so "Base" is selected again. As "Base_clone"
        // is taken by then, the second clone must become "Base_clone1".
        f.tvConnections->setCurrentItem(Node(f, "Base"));
        f.Clone();
        EXPECT_EQ(Names(f), (QStringList{"Base", "Rover", "Base_clone", "Base_clone1"}));
        EXPECT_EQ(f.CurrentName(), "Base_clone1");
        EXPECT_EQ(table->GetItems(table->IndexOfMountpoint("Base_clone1")).Host, "10.0.0.1");
        // (still inside the transaction: the file shows the rows only after a commit)
        f.CancelBtn->click();
        return f.result();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(messages->Saw("Save changes?"));
    EXPECT_EQ(Dump(), before);
    // The register object has to forget the clones too, not just the file.
    EXPECT_EQ(table->IndexOfMountpoint("Base_clone"), -1);
}

// One entry is renamed step by step, and each Save either asks the caster's source table for the
// flag or keeps the mark already there.
TEST_F(RegisterFixture, NetworkRtkMarkFollowsTheSourceTableUnlessSetByHand) {
    Add("Caster", 2, "127.0.0.1");
    // STR lines as casters write them; field 12 is the NMEA flag.
    const std::string sourceTable =
        "SOURCETABLE 200 OK\r\n"
        "STR;NET;Aarhus;RTCM 3.2;1004(1),1012(1);2;GPS+GLO;SDFE;DNK;56.15;10.21;1;1;Trimble;none;B;N;5000;\r\n"
        "STR;SINGLE;Esbjerg;RTCM 3.2;1077(1),1087(1);2;GPS+GLO+GAL+BDS;SDFE;DNK;55.49;8.46;0;0;SEPT;none;B;N;9600;\r\n"
        "ENDSOURCETABLE\r\n";
    // Both variables live outside the callback because the fetch function captures them by
    // reference: one counts the calls, the other decides whether the caster answers.
    int fetches = 0;
    bool reachable = true;
    const int result = EditConnections(*db.param, *table, 2, nullptr, [&](TQVX_ConnectPropsForm& f) {
        f.FetchSourceTable = [&](const std::string& host, const std::string& port) {
            ++fetches;
            EXPECT_EQ(host, "127.0.0.1");
            EXPECT_EQ(port, "8040");
            // Stands for a caster that cannot be reached; Save must survive the exception and keep
            // the mark.
            if (!reachable) throw ExpNTRIPError("connection refused");
            return sourceTable;
        };
        EXPECT_FALSE(f.cbNetworkRtk->isHidden());
        f.tvConnections->setCurrentItem(Node(f, "Caster"));
        struct Step {
            std::string name;
            bool reachable, byHand;
            int fetched;
            bool checked, stored;
        };
        const std::vector<Step> steps = {
            {"NET", true, false, 1, true, true},         // the table's flag 1
            {"SINGLE", true, false, 1, false, false},    // its flag 0
            {"SINGLE", true, true, 0, true, true},       // set by hand: the table is not asked
            {"NET", false, false, 1, true, true},        // unreachable: kept as it was
            {"NOT_LISTED", true, false, 1, true, true},  // not in the table: kept
        };
        // The order of the steps matters, since each starts from the mark the previous one left.
        // The mark set by hand in step three is what the unreachable caster in step four and the
        // unlisted name in step five must preserve.
        for (const Step& s : steps) {
            reachable = s.reachable;
            const int before = fetches;
            f.edName->setText(QString::fromStdString(s.name));
            // setText does not emit textEdited, which Qt reserves for typing, so the signal is
            // sent by hand to make the form see a user's edit.
            f.edName->textEdited(f.edName->text());
            // A click toggles the box. Step two left it unchecked, so this one checks it.
            if (s.byHand) f.cbNetworkRtk->click();
            f.Save();
            // Compares the difference and not the total, so each step is judged by its own
            // fetches.
            EXPECT_EQ(fetches - before, s.fetched) << s.name;
            EXPECT_EQ(f.cbNetworkRtk->isChecked(), s.checked) << s.name;
            // The entry is found under the new name, which also shows that the rename was stored.
            EXPECT_EQ(table->GetItems(table->IndexOfMountpoint(s.name)).NeedNmea, s.stored) << s.name;
        }
        f.OKBtn->click();
        return f.result();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // Stored with the entry: a register opened afresh reads it back.
    TSourceTable again(db.param.get());
    EXPECT_TRUE(again.GetItems(again.IndexOfMountpoint("NOT_LISTED")).NeedNmea);
}

TEST_F(RegisterFixture, NewNamesRenamesAndOkCommits) {
    Add("New connection_1", 1);
    Add("New connection_2", 1);
    Add("Taken", 1);
    const int result = EditConnections(*db.param, *table, 1, nullptr, [&](TQVX_ConnectPropsForm& f) {
        // The name field is emptied first. With the numbers 1 and 2 taken, the generated name must
        // end in 3.
        f.edName->clear();
        f.New();
        EXPECT_EQ(f.CurrentName(), "New connection_3");
        // A rename onto another entry's name is refused and changes nothing.
        f.edName->setText("Taken");
        // Sent by hand as setText does not emit it; the Save button is expected to be enabled
        // after it.
        f.edName->textEdited("Taken");
        EXPECT_TRUE(f.tbSave->isEnabled());
        f.Save();
        EXPECT_TRUE(messages->Saw("Connection name \"Taken\" exists"));
        EXPECT_EQ(f.CurrentName(), "New connection_3");
        f.edName->setText("Field receiver");
        f.edHost->setText("192.168.1.20");
        f.edPort->setText("8041");
        // This time the name is free, so the rename is accepted and the button goes back to
        // disabled.
        f.Save();
        EXPECT_FALSE(f.tbSave->isEnabled());
        f.OKBtn->click();
        return f.result();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    const std::string after = Dump();
    // sqlite3 separates columns with '|', so the pattern covers name, type, host and port of one
    // row. The index before them is left out.
    EXPECT_NE(after.find("Field receiver|1|192.168.1.20|8041"), std::string::npos) << after;
    // The entry was renamed in place, so its generated name must be gone from the file.
    EXPECT_EQ(after.find("New connection_3"), std::string::npos);
}

TEST_F(RegisterFixture, DeletingTheRootIsUndoneByClose) {
    for (const char* n : {"A1", "A2", "A3"}) Add(n, 5);
    const std::string before = Dump();
    // The answers are used in the order of the questions.
    messages->answers = {mrYes, mrNo};  // "Delete?" Yes; "Save changes?" No
    EditConnections(*db.param, *table, 5, nullptr, [&](TQVX_ConnectPropsForm& f) {
        // The root stands for the whole list: deleting it must remove the three entries below it.
        f.tvConnections->setCurrentItem(f.tvConnections->topLevelItem(0));
        f.Delete();
        EXPECT_TRUE(Names(f).isEmpty());
        EXPECT_EQ(table->IndexOfMountpoint("A2"), -1);
        f.CancelBtn->click();
        return f.result();
    });
    EXPECT_EQ(Dump(), before);
    // Entries count from 0 in the order added, so A2 is back at its old index 1 between A1 and A3.
    EXPECT_EQ(table->IndexOfMountpoint("A2"), 1);
}

TEST_F(RegisterFixture, RowsHiddenByConnectionType) {
    struct Case {
        int type;
        bool login, port, password;
    } cases[] = {{0, false, true, true}, {1, true, true, true}, {5, true, true, true}, {6, false, false, false}};
    for (const Case& c : cases) {
        // A new form for each case, so rows hidden by one type cannot carry over to the next.
        TQVX_ConnectPropsForm f;
        f.SetConnectionsFiltered(table.get(), c.type);
        // isHidden is asked because the form is not shown here: isVisible would be false for each
        // row, whatever the type.
        EXPECT_EQ(!f.pLogin->isHidden(), c.login) << c.type;
        EXPECT_EQ(!f.pPort->isHidden(), c.port) << c.type;
        EXPECT_EQ(!f.pPassword->isHidden(), c.password) << c.type;
        EXPECT_TRUE(f.pType->isHidden());
        EXPECT_EQ(f.cbType->count(), 6);
        // Type 4 is not offered, so the box holds six entries and findData returns -1 for it.
        EXPECT_EQ(f.cbType->findData(4), -1);
        EXPECT_EQ(f.cbType->currentData().toInt(), c.type);
    }
}

TEST(NMEADialog, TimeSpansQualitiesAndOkWithoutReceiver) {
    App();
    struct Span {
        const char* text;
        int64_t span;
    } spans[] = {{"01:30:00", 54000000},  {"24:00:00", 864000000}, {"00:00:01", 10000},
                 {"garbage!", 864000000}, {"", 864000000},         {"1:30", 864000000}};
    // A second counts 10000 units: 01:30:00 is 5400 s and gives 54000000, and a full day of 86400
    // s gives 864000000. Text not written as hh:mm:ss, even "1:30", falls back to the full day.
    for (const Span& s : spans) EXPECT_EQ(MaxTimeSpanOf(s.text), s.span) << s.text;

    mztest::MessagesScope messages;
    ASourceTable none;
    TQVXNMEADlg dlg;
    // No register at all: FillEntries must cope with null, and OK then has no receiver to accept.
    dlg.Register = [] { return nullptr; };
    dlg.FillEntries();
    dlg.meTime->setText("01:30:00");
    EXPECT_EQ(dlg.GetMaxTimeSpan(), 54000000);
    // The way back: 36000000 / 10000 is 3600 s, shown as one hour. A full day must read 24:00:00
    // and not wrap to zero.
    dlg.SetMaxTimeSpan(36000000);
    EXPECT_EQ(dlg.meTime->text(), "01:00:00");
    dlg.SetMaxTimeSpan(864000000);
    EXPECT_EQ(dlg.meTime->text(), "24:00:00");

    std::vector<int> qualities;
    for (int i = 0; i < dlg.cbSolutionType->count(); ++i) qualities.push_back(dlg.cbSolutionType->itemData(i).toInt());
    // The item data are the quality numbers. 3 is missing, so the later attempt to select it finds
    // nothing.
    EXPECT_EQ(qualities, (std::vector<int>{0, 1, 2, 4, 5}));
    dlg.SelectSolutionType(4);
    EXPECT_EQ(dlg.cbSolutionType->currentText(), "RTK-Fix");
    dlg.SelectSolutionType(3);  // never offered: the choice stays
    EXPECT_EQ(dlg.SolutionType(), 4);

    dlg.show();
    dlg.OKBtn->click();
    EXPECT_TRUE(messages->Saw("No Select Receiver"));
    // The refused OK must leave the dialog open for another choice.
    EXPECT_TRUE(dlg.isVisible());
    dlg.LayoutForAutoProcess();
    EXPECT_EQ(dlg.PropsType, 5);
    EXPECT_EQ(dlg.windowTitle(), "Send Process");
    EXPECT_TRUE(dlg.btStart->isHidden());
}

TEST_F(RegisterFixture, NMEADialogListsEntriesAndEditsThemOfItsType) {
    Add("BASE1", 1);
    Add("SERVER", 5);
    TQVXNMEADlg dlg;
    dlg.Register = [this] { return table.get(); };
    int editedType = -1;
    // Takes the place of the properties editor: it records the type it was asked for and adds an
    // entry, so the test can tell whether the dialog reads the list again afterwards.
    dlg.EditProperties = [&](int type) {
        editedType = type;
        Add("BASE2", 1);
    };
    dlg.FillEntries();
    EXPECT_EQ(dlg.cbMountPoints->count(), 2);
    dlg.SelectMountPoint("server");  // case-sensitive: no change
    EXPECT_EQ(dlg.cbMountPoints->currentIndex(), -1);
    dlg.SelectMountPoint("SERVER");
    // Must come before Properties, since this layout sets the type to 5, which the callback then
    // receives.
    dlg.LayoutForAutoProcess();
    dlg.Properties();
    EXPECT_EQ(editedType, 5);
    EXPECT_EQ(dlg.cbMountPoints->count(), 3);
    // The refilled list must keep the selection, which is matched by name.
    EXPECT_EQ(dlg.MountPoint(), "SERVER");
    dlg.show();
    dlg.OKBtn->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(RegisterFixture, SourceTableEditorGroupsAddSaveDelete) {
    Add("BASE", 0, "10.1.1.1");
    Add("CASTER", 2, "caster.example.org");
    // The editor is shared and outlives this test, unlike the register it is bound to here; hence
    // the unbinding at the end.
    TfrmSourceTableEdit& e = OpenSourceTableEditor(*table);
    ASSERT_TRUE(table->OnItemAdded && table->OnItemChanged);
    ASSERT_EQ(e.lbMountPoints->count(), 2);
    // Emits currentRowChanged, which leads through SelectRow to ShowEntry and fills the edits
    // checked next.
    e.lbMountPoints->setCurrentRow(1);
    EXPECT_EQ(e.Edits["IP.Host"]->text(), "caster.example.org");
    EXPECT_EQ(e.Edits["IP.Password"]->echoMode(), QLineEdit::Password);
    struct Case {
        int type;
        // Listed alphabetically, because IPRows is a std::map and is walked in key order.
        std::vector<std::string> shown;
        bool receiver;
    } cases[] = {{0, {"Host", "Password", "Port"}, false},
                 {1, {}, true},
                 {2, {"Host", "Login", "NavSys", "Password", "Port"}, false},
                 {3, {"Host", "Lat", "Login", "Lon", "NavSys", "Password", "Port", "Source"}, false},
                 {5, {"Host", "Login", "Password", "Port"}, false}};
    for (const Case& c : cases) {
        e.ShowGroupsOf(c.type);
        std::vector<std::string> shown;
        for (auto& [name, row] : e.IPRows)
            if (!row->isHidden()) shown.push_back(name);
        // For type 1 the address group is hidden as a whole, so that case is judged by the
        // receiver group alone.
        if (!c.receiver) EXPECT_EQ(shown, c.shown) << c.type;
        EXPECT_EQ(!e.gbReceiver->isHidden(), c.receiver) << c.type;
        EXPECT_TRUE(e.gbDetails->isHidden());
    }
    EXPECT_EQ(e.cbConnectionType->findData(4), -1);
    EXPECT_EQ(e.cbConnectionType->findData(6), -1);
    // A new entry, saved; then the first one deleted, which keeps its row until compaction.
    e.AddNewEntry();
    e.Edits["Mountpoint"]->setText("ROVER");
    // Has to follow AddNewEntry, which resets the widgets. The call does not emit activated, so
    // the groups do not switch, but Save reads the type from the box all the same.
    e.cbConnectionType->setCurrentIndex(e.cbConnectionType->findData(1));
    e.Edits["ReceiverID"]->setText("RX-9");
    e.Save();
    // BASE has index 0 and CASTER 1, so the new entry is appended at 2.
    EXPECT_EQ(table->IndexOfReceiverID("RX-9"), 2);
    EXPECT_EQ(e.lbMountPoints->count(), 3);
    e.lbMountPoints->setCurrentRow(0);
    e.DeleteEntry();
    EXPECT_EQ(table->IndexOfMountpoint("BASE"), -1);
    // The deleted entry stays as a nameless row, so the count holds and ROVER keeps index 2.
    EXPECT_EQ(e.lbMountPoints->count(), 3);
    EXPECT_EQ(table->IndexOfMountpoint("ROVER"), 2);
    // The register is destroyed with the fixture while the editor lives on, so its pointer to the
    // register must be cleared first.
    e.Unbind();
    table->OnItemAdded = table->OnItemChanged = table->OnItemRemoved = {};
}

}  // namespace
