/*
 * Keeps the stations of a site system in step with the map's view and offers commands for the
 * selected ones. Both ways in from the map, UpdateScreenPositions and ViewChanged, lead to
 * Refresh, which reads stations only when the extent differs from the one in shown_. The menu
 * actions call the layer's function members, and an action whose function is not set does nothing.
 * The actions hold a pointer to the layer, so it must outlive the menus.
 */
#include "StationsMapLayer.h"

#include "core/Format.h"
#include "gnss/TimeScales.h"
#include "project/MapServices.h"

#include <QMenu>
#include <QPainter>

namespace qvx {

namespace {

QIcon Icon(int index) {
    // A missing image gives an empty icon, so the item still appears.
    const QImage image = MenuImage(index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

}  // namespace

// Turns a day count into ticks at midnight and decodes that as a date. Day 0 is the GPS epoch and
// gives "1980-01-06".
std::string StationDayCaption(int day) {
    const gnss::models::GpsCalendarTime c =
        gnss::models::DecodeGpsTime(static_cast<gnss::models::GpsTime>(day) * gnss::models::kTicksPerDay);
    return FormatText("%4.4d-%2.2d-%2.2d", static_cast<int>(c.year), static_cast<int>(c.month), static_cast<int>(c.day));
}

TQVX_ESMapLayer::TQVX_ESMapLayer(std::unique_ptr<TQVX_ESLayer> stations) : Stations(std::move(stations)) {
    // The map calls ViewChanged on every refresh while this is set.
    Reload = true;
}

TQVX_ESMapLayer::~TQVX_ESMapLayer() = default;

void TQVX_ESMapLayer::Refresh(const TQVX_MapSurface& s) {
    const TMapExtent g = s.GeoExtent();
    // A redraw of the same extent ends here without reading the stations again. An invalid extent
    // leaves the present stations as they are.
    if (!g.Valid || g == shown_) return;
    try {
        Stations->LoadInView({g.West, g.South, g.East, g.North});
        shown_ = g;
    } catch (const std::exception& e) {
        // A bad view leaves the stations it had and is said once; the next view tries again.
        shown_ = g;
        if (ShowError) ShowError(e.what());
    }
}

void TQVX_ESMapLayer::UpdateScreenPositions(TQVX_MapSurface& s) {
    // Comes first, since stations just read still need their screen positions.
    Refresh(s);
    Stations->CalcScreenPositions(s);
}

void TQVX_ESMapLayer::ViewChanged(TQVX_MapSurface& s) {
    // Set again so that the next refresh calls here too.
    Reload = true;
    Refresh(s);
}

// The normal pass draws every station, the selected ones in their selected look. The overlay pass
// draws the selected ones alone.
void TQVX_ESMapLayer::Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) {
    if (!Visible()) return;
    QPainter p(&bmp);
    // The map's overlay pass covers project lists only: selected stations get their look here.
    for (int i = 0; i < Stations->Count(); ++i) {
        TQVX_Feature* s = Stations->Items(i);
        if (!overlay || s->Selected) s->Draw(clip, p, s->Selected, *Stations->Style);
    }
}

void TQVX_ESMapLayer::DrawLabels(TQVX_MapSurface&, QImage& bmp, bool overlay) {
    QPainter p(&bmp);
    Stations->LabelPass(p, overlay);
}

bool TQVX_ESMapLayer::SelectInRect(TQVX_MapSurface&, const QRect& r, bool shift, bool ctrl) {
    if (!Visible()) return false;
    // Station by station: the stations never join the map's lists of project objects.
    bool changed = false;
    // The |= calls SelectInRect for every station. A short-circuiting || would stop at the first
    // change and leave the rest with their old selection.
    for (int i = 0; i < Stations->Count(); ++i) changed |= Stations->Items(i)->SelectInRect(r, ctrl, shift);
    Stations->CollectSelected();
    return changed;
}

// Adds one item for each day and one for a date of the user's choice. The IDs are captured by
// value because an action runs after this method has returned.
void TQVX_ESMapLayer::FillLoadMenu(QMenu& load, const std::vector<int32_t>& ids, const std::vector<int>& days) {
    QMenu* byDate = load.addMenu("By Date");
    byDate->menuAction()->setObjectName("miByDate");
    for (int day : days) {
        QAction* a = byDate->addAction(QString::fromStdString(StationDayCaption(day)), [this, ids, day] {
            if (LoadByDate) LoadByDate(*this, ids, day);
        });
        a->setData(day);
    }
    QAction* custom = byDate->addAction("Custom date...", [this, ids] {
        if (LoadByDate) LoadByDate(*this, ids, 0);
    });
    custom->setData(0);
    custom->setObjectName("miCustomDate");
}

void TQVX_ESMapLayer::AddSelectionMenu(QMenu& menu) {
    if (!Visible()) return;
    // Collects afresh, so the IDs copied next match the stations' present state.
    if (Stations->CollectSelected() == 0) return;
    const std::vector<int32_t> ids(Stations->Selected.begin(), Stations->Selected.end());
    auto* item = new QMenu(
        QString::fromStdString(FormatText("%s stations", Stations->SysName.c_str()) + "(" + std::to_string(ids.size()) + ")"),
        &menu);
    item->setIcon(Icon(SiteSystemImageIndex(Stations->SysID)));
    item->menuAction()->setData(Stations->SysID);
    QMenu* load = item->addMenu("Load");
    load->menuAction()->setObjectName("miLoad");
    // Uses the layer's days as they stand; only AddStationMenus asks for the project's days.
    FillLoadMenu(*load, ids, {Stations->Days.begin(), Stations->Days.end()});
    item->addAction("Make fiducial points",
                    [this, ids] {
                        if (MakeReferencePoints) MakeReferencePoints(ids);
                    })
        ->setObjectName("miMakeFiducialPoints");
    menu.addMenu(item);
}

void TQVX_ESMapLayer::AddStationMenus(QMenu& menu) {
    if (!Visible()) return;
    for (int i = 0; i < Stations->Count(); ++i) {
        const TQVX_ExtStation* s = Stations->Station(i);
        if (!s->Selected) continue;
        const int32_t id = s->StationID;
        const std::string name = s->StationName;
        auto* item = new QMenu(QString::fromStdString(name), &menu);
        item->setIcon(Icon(102 + Stations->SysID));
        QMenu* load = item->addMenu("Load");
        load->menuAction()->setObjectName("miLoad");
        std::vector<int> days = ProjectDays ? ProjectDays() : std::vector<int>{};
        // The project's days are added to the layer's own and the joint list is read back, so the
        // menu also offers days the layer already had.
        for (int d : days) Stations->AddDay(d);
        days.assign(Stations->Days.begin(), Stations->Days.end());
        FillLoadMenu(*load, {id}, days);
        item->addAction("Make reference point",
                        [this, id] {
                            if (MakeReferencePoints) MakeReferencePoints({id});
                        })
            ->setObjectName("miMakeReferencePoint");
        const std::vector<RSiteInfoPage>& pages = Stations->Pages();
        bool any = false;
        // Looks for a link first, so that no empty "Information" menu appears.
        for (const RSiteInfoPage& p : pages) any |= !p.Link.empty();
        if (any) {
            QMenu* info = item->addMenu("Information");
            info->menuAction()->setObjectName("miInformation");
            const int sys = Stations->SysID;
            for (size_t k = 0; k < pages.size(); ++k) {
                // The page is copied for the action, which runs later than this loop.
                const RSiteInfoPage page = pages[k];
                if (page.Link.empty()) continue;
                info->addAction(QString::fromStdString(page.Caption), [this, page, name, sys, k] {
                    const std::string link = StationInfoLink(page.Link, name);
                    // The address is built on the click, so a page without a usable one is still
                    // listed and the user learns why it won't open.
                    if (link.empty()) {
                        if (ShowError) ShowError("The information page of " + name + " has no http or https address");
                        return;
                    }
                    // Here k counts all pages, those without a link too. For system 2 the first
                    // page opens outside the program, and skipping an empty page doesn't make the
                    // second one first.
                    if (OpenInformation) OpenInformation(link, page.Caption + " of " + name, sys == 2 && k == 0);
                });
            }
        }
        menu.addMenu(item);
    }
}

}  // namespace qvx
