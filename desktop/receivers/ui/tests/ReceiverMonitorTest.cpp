// The receiver monitor on a receiver played by the test: the import status
// of its files against the project, "Save as..." of two files (byte-identical
// copies), "Import" of a native log into a record set with its temporary
// folder removed, sorting by a column and the downloads list's rows.
#include "ReceiverMonitorTcp.h"

#include "FakeReceiver.h"
#include "ReceiverRows.h"
#include "ManagerFixture.h"
#include "RinexToQrl.h"
#include "core/Folders.h"
#include "mztest/RecordedMessages.h"
#include "receivers/MainThreadQueue.h"
#include "receivers/QuarnCommands.h"
#include "receivers/ReceiverDispatcher.h"
#include "receivers/SourceRegister.h"

#include "ReceiversUiTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QStatusBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>

using namespace qvx;
using namespace qvx::test;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so the comparisons with
// non-empty contents below fail on a missing file as well as on a wrong one.
std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The sequence of mt19937 is fixed by the C++ standard, so a seed gives the same bytes on every
// run and platform; the cast keeps the low eight bits of each number.
std::vector<uint8_t> Random(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    std::mt19937 g(seed);
    for (auto& b : v) b = static_cast<uint8_t>(g());
    return v;
}

// Column 0 holds the file name. Null when no row has it, and the callers dereference the result
// unchecked, so they may only ask for names that are in the list.
QTreeWidgetItem* Item(TReceiverMonitorTcp& m, const QString& name) {
    for (int i = 0; i < m.ListView->topLevelItemCount(); ++i)
        if (m.ListView->topLevelItem(i)->text(0) == name) return m.ListView->topLevelItem(i);
    return nullptr;
}

// The old selection is cleared first, so afterwards exactly the named rows are selected.
void Select(TReceiverMonitorTcp& m, const QStringList& names) {
    m.ListView->clearSelection();
    for (const QString& n : names) Item(m, n)->setSelected(true);
}

QStringList Order(TReceiverMonitorTcp& m) {
    QStringList out;
    for (int i = 0; i < m.ListView->topLevelItemCount(); ++i) out << m.ListView->topLevelItem(i)->text(0);
    return out;
}

}  // namespace

// One long scenario whose steps build on each other: the download rows stay in the list from step
// to step, so the row numbers and counts used further down depend on what was queued and removed
// before. The entry, the played receiver and the project's receiver row are tied together by the
// same ID-0001.
TEST(ReceiverMonitor, ImportStatusSaveAsImportAndSorting) {
    App();
    managertest::Fixture f;
    setenv("MZ_SECRET_KEY_FILE", f.db.File("secret.key").c_str(), 1);
    // The queue learns which thread is the main one before the pool starts; PumpUntil later
    // empties it from this same thread.
    TQVX_MainThreadQueue::Instance().SetMainThread(std::this_thread::get_id());
    mztest::MessagesScope messages;
    TSourceTable table(f.db.param.get());
    RNTRIPSourceData e;
    e.Mountpoint = "BASE1";
    e.ReceiverID = "ID-0001";
    e.ConnectionType = 1;
    e.Host = "127.0.0.1";
    e.Port = "1";
    table.PostNew(e);
    // Port "0" lets the system pick a free port, so the played receiver has to ask ListenPort()
    // for the real one, after Start().
    TQZR_QZRV_Dispatcher pool(table, f.db.project.get(), f.db.param.get(), "127.0.0.1", "0");
    pool.LogFolder = pool.DataFolder = f.db.File("rcvrs");
    pool.Start();

    // Three files: one held as is, one held with another size, one new (a native log of a RINEX day).
    const std::vector<uint8_t> held = Random(3000, 1), other = Random(700, 2);
    // The import at the end needs a log that can really be decoded, which random bytes could not
    // give; the other two files are only copied and compared.
    const std::string qrl = f.db.File("made.qrl");
    qrltest::WriteQrlFromRinex(managertest::TestFile("rinex/07590920.05o"), managertest::TestFile("rinex/07590920.05n"), qrl,
                               MZ_PROJECT_TEMPLATE, MZ_PARAM_TEMPLATE);
    const std::vector<uint8_t> log = ReadBytes(qrl);
    ASSERT_GT(log.size(), 1000u);
    test::FakeReceiver r(pool.ListenPort(), "ID-0001");
    r.files = {{"held.jps", held}, {"other.jps", other}, {"new.jps", log}};
    // One listing spread over three replies: only the first opens the outer brace and only the
    // last closes it, so the parts have to be joined before they can be read. The sizes come from
    // the vectors themselves, which keeps the listing in step with the bytes served.
    r.listing = test::Reply("/log={held.jps={" + std::to_string(held.size()) + ",2015-02-02 10:00:00},") +
                test::Reply("other.jps={" + std::to_string(other.size()) + ",2015-02-01 09:00:00},") +
                test::Reply("new.jps={" + std::to_string(log.size()) + ",2015-02-03 08:00:00}}");
    ASSERT_TRUE(PumpUntil([&] { return pool.HasThread(0); }, 5000));

    const int32_t rid = receiverrows::AddReceiver(*f.db.project, "ID-0001");
    receiverrows::AddDownloadedFile(*f.db.project, "/x/held.jps", rid, "held.jps", static_cast<int>(held.size()),
                                    QuarnParseFileTime("2015-02-02 10:00:00"));
    // Name and time agree with the listing and only the size is off by one, 701 here against 700
    // there, so the size alone must give this file a status different from held.jps. new.jps gets
    // no row at all.
    receiverrows::AddDownloadedFile(*f.db.project, "/x/other.jps", rid, "other.jps", static_cast<int>(other.size() + 1),
                                    QuarnParseFileTime("2015-02-01 09:00:00"));

    TReceiverMonitorTcp m;
    // The callbacks refer to the pool and the fixture, which are declared before the monitor and
    // so outlive it.
    m.Dispatcher = [&] { return &pool; };
    m.Project = [&] { return f.db.project.get(); };
    m.FillEntries();
    ASSERT_EQ(m.cbMountPoints->count(), 1);
    // A name that is no entry opens nothing.
    m.ChooseEntry("NOBODY");
    EXPECT_EQ(m.CurrentIndex(), -1);
    EXPECT_EQ(m.ListView->topLevelItemCount(), 0);
    m.ChooseEntry("BASE1");
    ASSERT_EQ(m.CurrentIndex(), 0);
    EXPECT_EQ(m.windowTitle().toStdString(), "ZX-99: ID-0001");
    ASSERT_EQ(m.ListView->topLevelItemCount(), 3);
    struct Image {
        const char* name;
        int image;
    } images[] = {{"held.jps", 0}, {"other.jps", 1}, {"new.jps", 2}};
    // The status is read as the image number kept in column 0 under UserRole + 1: 0 for the same
    // size and time, 1 for a differing size, 2 for a file the project does not have.
    for (const Image& i : images) EXPECT_EQ(Item(m, i.name)->data(0, Qt::UserRole + 1).toInt(), i.image) << i.name;
    EXPECT_TRUE(m.acSync->isEnabled());
    EXPECT_FALSE(m.acImport->isEnabled());

    // Sorting by a column: ascending, descending, then the receiver's order.
    m.SortBy(0);
    EXPECT_EQ(Order(m), (QStringList{"held.jps", "new.jps", "other.jps"}));
    m.SortBy(0);
    EXPECT_EQ(Order(m), (QStringList{"other.jps", "new.jps", "held.jps"}));
    m.SortBy(0);
    EXPECT_EQ(Order(m), (QStringList{"held.jps", "other.jps", "new.jps"}));
    // The times are 1 February for other.jps, 2 February for held.jps and 3 February for new.jps,
    // an order that differs from both the receiver's and the one by name.
    m.SortBy(2);  // by time
    EXPECT_EQ(Order(m), (QStringList{"other.jps", "held.jps", "new.jps"}));
    // Two more calls finish the cycle of three on this column and bring back the receiver's order,
    // which the "Save as..." step checks before it queues anything.
    m.SortBy(2);
    m.SortBy(2);

    // "Import" of files the project holds as they are queues nothing.
    Select(m, {"held.jps"});
    m.Import();
    EXPECT_EQ(m.Downloads->Count(), 0);
    // The monitor is never shown here, so isVisible() would be false in any case; isVisibleTo()
    // tells whether the group would appear along with its window.
    EXPECT_FALSE(m.gpDownloads->isVisibleTo(&m));

    // "Save as..." of two files: into the chosen folder under their own names.
    const fs::path saved = f.db.File("saved");
    fs::create_directories(saved);
    int asked = 0;
    // The proposed name, the receiver's name plus ".qrl", is checked on the first call only, the
    // filter on every call. Each call answers with the same path: for two files only its folder
    // counts, for a single file the whole path.
    m.SelectSaveFileName = [&](const std::string& name, const std::string& filter) {
        if (asked++ == 0) EXPECT_EQ(name, "held.jps.qrl");
        EXPECT_EQ(filter, "QRL files (*.qrl)|*.QRL");
        return (saved / "chosen.qrl").string();
    };
    Select(m, {"held.jps", "other.jps"});
    EXPECT_EQ(Order(m).join(",").toStdString(), "held.jps,other.jps,new.jps");
    m.SaveAs();
    ASSERT_EQ(m.Downloads->Count(), 2);
    EXPECT_TRUE(m.gpDownloads->isVisibleTo(&m));
    // Read before the event loop runs again, while the second row is still waiting. Rows are 16
    // high, so row 1 starts at 16.
    EXPECT_EQ(m.Downloads->Row(1)->StateText, "Waiting for download");
    EXPECT_EQ(m.Downloads->Row(1)->Top, 16);
    // State 4 is the finished state; the files are compared only after both rows reach it.
    ASSERT_TRUE(PumpUntil([&] { return m.Downloads->Row(0)->State == 4 && m.Downloads->Row(1)->State == 4; }, 20000))
        << m.Downloads->Row(0)->StateText << " " << m.Downloads->Row(1)->StateText << " "
        << m.StatusBar->currentMessage().toStdString();
    EXPECT_EQ(ReadBytes(saved / "held.jps.qrl"), held);
    EXPECT_EQ(ReadBytes(saved / "other.jps.qrl"), other);
    EXPECT_EQ(m.Downloads->Row(0)->Position, 100);
    EXPECT_EQ(m.Downloads->Row(0)->Color, FileStateColor(4));

    // "Save as..." of one file takes exactly the chosen path.
    Select(m, {"other.jps"});
    m.SaveAs();
    // Finished rows stay in the list, so this third download is row 2.
    ASSERT_TRUE(PumpUntil([&] { return m.Downloads->Row(2)->State == 4; }, 20000));
    EXPECT_EQ(ReadBytes(saved / "chosen.qrl"), other);

    // Removing the first of three rows moves the others up.
    m.Downloads->RemoveRow(m.Downloads->Row(0));
    ASSERT_EQ(m.Downloads->Count(), 2);
    EXPECT_EQ(m.Downloads->Row(0)->Top, 0);
    EXPECT_EQ(m.Downloads->Row(1)->Top, 16);
    EXPECT_EQ(m.Downloads->Row(0)->FileInfo.ShortName, "other.jps");

    // "Import": the new file is fetched into a temporary folder, imported, and the folder goes.
    std::vector<std::string> imported;
    // The bytes have to be compared inside the callback, because the temporary folder no longer
    // exists once the wait below is over.
    m.ImportFiles = [&](const std::vector<std::string>& files) {
        imported = files;
        EXPECT_EQ(ReadBytes(files.at(0)), log);
        f.Import(files, ImportKind::NativeLog);
    };
    Select(m, {"new.jps", "held.jps"});
    m.Import();
    // Two names are selected but only new.jps is queued: the two rows left after the removal plus
    // one make three.
    ASSERT_EQ(m.Downloads->Count(), 3);
    EXPECT_EQ(m.ImportAfterDownload, 1);
    ASSERT_TRUE(PumpUntil([&] { return !imported.empty(); }, 20000)) << m.Downloads->Row(2)->StateText;
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(fs::path(imported[0]).filename(), "new.jps.qrl");
    EXPECT_FALSE(fs::exists(fs::path(imported[0]).parent_path()));
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Recordset"), 1)
        << f.Count("SELECT Count (*) FROM RinexFiles") << " " << ::testing::PrintToString(f.record.logLines)
        << ::testing::PrintToString(f.record.captions) << ::testing::PrintToString(messages->texts);
    EXPECT_TRUE(f.record.errors.empty()) << (f.record.errors.empty() ? "" : f.record.errors[0]);
    // The pool stops while the monitor and the played receiver still exist.
    pool.Stop();
}
