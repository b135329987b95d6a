// The three tree windows rebuilt whole over 5,000 record sets (500 sites
// of ten, a day each, receivers of 50) and 5,000 vectors between them,
// beside the anchor: a bare QTreeWidget filled with the same captions in
// the same shape. Run offscreen: QT_QPA_PLATFORM=offscreen.
#include "SiteTreeForm.h"
#include "SourceTreeForm.h"
#include "VectorTreeForm.h"
#include "gnss/TimeScales.h"
#include "processing/ProcessManager.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <memory>

using namespace qvx;

namespace {

// With these counts vector i takes its first record set from index i / 2, so record sets 0 to
// 2,499 each begin two vectors and the rest begin none.
constexpr int kRecordsets = 5000, kVectors = 5000;

// The whole project lives in memory: every object gets null where a database would go. props must
// stay declared before manager, because members are built in that order and the manager is handed
// its address.
struct Project {
    Project() : props(nullptr, nullptr), manager(nullptr, nullptr, &props) {
        props.ProjectName = "Bench";
        props.TimeMode = 3;
        std::vector<TQVX_Recordset*> recs;
        std::vector<TQVX_Site*> sites;
        for (int s = 0; s < kRecordsets / 10; ++s) {
            auto site = std::make_unique<TQVX_Site>(nullptr);
            site->ID = s + 1;
            site->SiteName = "S" + std::to_string(s);
            // The raw pointer is taken before the move, which leaves site null; the manager's list
            // owns the object from then on.
            sites.push_back(site.get());
            manager.Sites().AddFeature(std::move(site));
        }
        for (int i = 0; i < kRecordsets; ++i) {
            auto r = std::make_unique<TQVX_Recordset>(nullptr, nullptr);
            r->ID = i + 1;
            r->Name = "R" + std::to_string(i);
            r->X = 1;
            // 796435200 s is exactly 9,218 days, so each record set starts on a day boundary. The
            // starts repeat after 365 record sets: 0, 365 and 730 share a day, and a day gets 13
            // or 14 of them.
            r->GPSTimeBeg = 796435200LL * gnss::models::kTicksPerSecond + (i % 365) * gnss::models::kTicksPerDay;
            // Number and type both follow i % 50, so they always pair up the same way: 50
            // receivers with 100 record sets each.
            r->FileHeader->Receiver.ReceiverNumber = std::to_string(i % 50);
            r->FileHeader->Receiver.ReceiverType = "RX" + std::to_string(i % 50);
            r->Site = sites[static_cast<size_t>(i / 10)];
            // The site and recs keep plain pointers to a record set the manager owns, and both
            // must be filled before the move below empties r.
            r->Site->Recordsets.push_back(r.get());
            recs.push_back(r.get());
            manager.Recordsets().AddFeature(std::move(r));
        }
        for (int i = 0; i < kVectors; ++i) {
            auto v = std::make_unique<TQVX_Vector>(nullptr);
            v->ID = i + 1;
            v->Rec1 = recs[static_cast<size_t>(i / 2)];
            // Two neighbouring vectors share Rec1 and differ in Rec2: vectors 0 and 1 run from
            // record set 0 to 1 and 2, vectors 2 and 3 from 1 to 2 and 3. The last, 4,999, joins
            // 2,499 and 2,501, so the remainder wraps only if the counts change.
            v->Rec2 = recs[static_cast<size_t>((i / 2 + 1 + i % 2) % kRecordsets)];
            v->GPSTimeBeg = v->Rec1->GPSTimeBeg;
            manager.Vectors().AddFeature(std::move(v));
        }
    }
    TQVX_ProjectProperties props;
    TQVX_ProcessManager manager;
};

// Both benchmarks call this before they make a widget, since Qt needs the QApplication first. It
// keeps references to argc and argv, which is why they are static too. The project is built on the
// first call, outside the timed loops.
Project& Shared() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    static Project project;
    return project;
}

void BM_ProjectTrees(benchmark::State& state) {
    Project& p = Shared();
    // The forms are made once, so the loop times the refreshes and not the building of the
    // windows.
    TQVX_SourceTreeForm source(p.manager);
    TQVX_SiteTreeForm sites(p.manager);
    TQVX_VectorTreeForm vectors(p.manager);
    for (auto _ : state) {
        source.RefreshTree();
        sites.RefreshTree();
        vectors.RefreshTree();
    }
    // Record sets count twice, for the source tree and the site tree: 5,000 * 2 + 5,000 = 15,000.
    // Day, site and other group nodes are left out.
    state.counters["items"] = kRecordsets * 2 + kVectors;
}
BENCHMARK(BM_ProjectTrees)->Unit(benchmark::kMillisecond);

// The anchor: the same shape of captions straight into three QTreeWidgets.
void BM_BareTreeWidgets(benchmark::State& state) {
    Project& p = Shared();
    QTreeWidget a, b, c;
    for (auto _ : state) {
        // clear() deletes the items of the pass before, so from the second pass on the time
        // includes tearing down the old trees. Items belong to their parent or tree, and nothing
        // else has to free them.
        for (QTreeWidget* t : {&a, &b, &c}) t->clear();
        auto* root = new QTreeWidgetItem(&a, {"Bench"});
        std::map<int64_t, QTreeWidgetItem*> days;
        for (int i = 0; i < p.manager.Recordsets().Count(); ++i) {
            auto* r = static_cast<TQVX_Recordset*>(p.manager.Recordsets().Items(i));
            // The reference is to the map's own slot, null on first use, so filling it below
            // records the node for later record sets. Record set 0 makes day 9218, and record set
            // 365 finds it again.
            QTreeWidgetItem*& day = days[r->GPSTimeBeg / gnss::models::kTicksPerDay];
            if (!day) day = new QTreeWidgetItem(root, {QString::number(r->GPSTimeBeg / gnss::models::kTicksPerDay)});
            new QTreeWidgetItem(day, {QString::fromStdString(r->Name)});
        }
        auto* network = new QTreeWidgetItem(&b, {"Network"});
        auto* group = new QTreeWidgetItem(network, {"Sites"});
        for (int i = 0; i < p.manager.Sites().Count(); ++i) {
            auto* s = static_cast<TQVX_Site*>(p.manager.Sites().Items(i));
            auto* sn = new QTreeWidgetItem(group, {QString::fromStdString(s->SiteName)});
            for (TQVX_Recordset* r : s->Recordsets) new QTreeWidgetItem(sn, {QString::fromStdString(r->Name)});
        }
        auto* vroot = new QTreeWidgetItem(&c, {"Vectors"});
        std::map<int64_t, QTreeWidgetItem*> vdays;
        QTreeWidgetItem* first = nullptr;
        const TQVX_Recordset* firstRec = nullptr;
        for (int i = 0; i < p.manager.Vectors().Count(); ++i) {
            auto* v = static_cast<TQVX_Vector*>(p.manager.Vectors().Items(i));
            QTreeWidgetItem*& day = vdays[v->GPSTimeBeg / gnss::models::kTicksPerDay];
            if (!day) day = new QTreeWidgetItem(vroot, {QString::number(v->GPSTimeBeg / gnss::models::kTicksPerDay)});
            // A new parent starts only when Rec1 changes, so this relies on vectors with the same
            // Rec1 being neighbours, as Project adds them. Vectors 0 and 1 both go under R0; in
            // another order R0 would get several parents.
            if (firstRec != v->Rec1) {
                first = new QTreeWidgetItem(day, {QString::fromStdString(v->Rec1->Name + " / Site: " + v->Rec1->Site->SiteName)});
                firstRec = v->Rec1;
            }
            new QTreeWidgetItem(first, {QString::fromStdString(v->Rec2->Name + " / Site: " + v->Rec2->Site->SiteName)});
        }
        // Sorting is part of the timed work. Captions compare as text, so R10 comes before R2.
        for (QTreeWidget* t : {&a, &b, &c}) t->sortItems(0, Qt::AscendingOrder);
    }
}
BENCHMARK(BM_BareTreeWidgets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
