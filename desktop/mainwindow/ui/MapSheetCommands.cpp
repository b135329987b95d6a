#include "MapSheetCommands.h"
#include "WaitCursor.h"

#include "ExportChoosers.h"
#include "MainForm.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/ExportCoordSys.h"
#include "coordsys/YQVCoordSys.h"
#include "project/ProjectProperties.h"
#include "core/Exceptions.h"
#include "core/MapCoordSys.h"
#include "core/MessageDialog.h"
#include "maps/DynamicLayers.h"
#include "maps/PageLayout.h"
#include "maps/SpecialLayer.h"
#include "project/Feature.h"
#include "project/Line.h"
#include "project/ObjectList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>

namespace qvx {

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Paper kept free between what is shown and the face's frame.
constexpr double kFrameGapMm = 1.5;

// The work under the hourglass; a failure is said, and false.
bool Busily(const std::function<void()>& work) {
    try {
        const WaitCursor wait;
        work();
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return false;
    }
    return true;
}

// The print pages stay out of the pictures they stand for.
class PagesHidden {
public:
    explicit PagesHidden(TQVX_MapFreeForm& map) {
        const int i = map.IndexOfLayer("Pages");
        if (i < 0) return;
        style_ = map.LayerAt(static_cast<size_t>(i))->Style();
        if (style_ && style_->Visible)
            style_->Visible = false;
        else
            style_ = nullptr;
    }
    ~PagesHidden() {
        if (style_) style_->Visible = true;
    }
    PagesHidden(const PagesHidden&) = delete;
    PagesHidden& operator=(const PagesHidden&) = delete;

private:
    TXNV_LayerProps* style_ = nullptr;
};

// The layers whose names a sheet shows: the sites and the fiducials.
bool NamedOnSheet(int kind) { return kind == okSite || kind == okReferencePoint; }

// The names of the sites and fiducials drawn while the sheet is, also
// where the screen hides them; the screen's choice comes back after.
class NamesShown {
public:
    NamesShown(TQVX_MapFreeForm& map, bool shown) {
        if (!shown) return;
        for (TQVX_MapLayer* l : map.GetLayerList().Items()) {
            auto* p = dynamic_cast<TQVX_ProjectListLayer*>(l);
            if (!p || !NamedOnSheet(p->ListKind()) || !p->List() || !p->List()->Style || p->List()->Style->LabelVisible) continue;
            TQVX_ObjectList& list = *p->List();
            list.Style->LabelVisible = true;
            for (int i = 0; i < list.Count(); ++i) list.Items(i)->UpdateLabel(*list.Style);
            lists_.push_back(&list);
        }
    }
    ~NamesShown() {
        for (TQVX_ObjectList* l : lists_) l->Style->LabelVisible = false;
    }
    NamesShown(const NamesShown&) = delete;
    NamesShown& operator=(const NamesShown&) = delete;

private:
    std::vector<TQVX_ObjectList*> lists_;
};

const char* Extension(TQVX_MapSheetCommands::Format f) {
    switch (f) {
        case TQVX_MapSheetCommands::Format::Png:
            return ".png";
        case TQVX_MapSheetCommands::Format::GeoTiff:
            return ".tif";
        default:
            return ".pdf";
    }
}

std::string Degrees(double v, char positive, char negative) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.5f\u00B0 %c", std::fabs(v), v < 0 ? negative : positive);
    return buf;
}

std::string Mm(double v) { return std::to_string(std::lround(v)); }

// The shown layers that hold something, as the legend lists them.
std::vector<TMapLegendEntry> LegendOf(TQVX_MapFreeForm& map) {
    std::vector<TMapLegendEntry> out;
    for (TQVX_MapLayer* l : map.GetLayerList().Items()) {
        if (!l->Visible() || !l->Style()) continue;
        const TXNV_LayerProps& style = *l->Style();
        bool line = false;
        if (auto* p = dynamic_cast<TQVX_ProjectListLayer*>(l)) {
            if (!p->List() || p->List()->Count() == 0) continue;
            // Edges, solutions, vectors and triangles are lines.
            line = p->ListKind() >= 4 && p->ListKind() <= 8;
        } else if (auto* d = dynamic_cast<TQVX_DynamicMapLayer*>(l)) {
            if (!d->Layer() || d->Layer()->Children.Count() == 0) continue;
            line = style.Symbol.isNull();
        } else {
            continue;
        }
        TMapLegendEntry e;
        e.Name = l->Name();
        if (!line) e.Symbol = style.Symbol;
        // Points draw their type's picture, tracks the program's own when the style has none.
        if (auto* p = dynamic_cast<TQVX_ProjectListLayer*>(l); p && !line) {
            if (const auto* point = dynamic_cast<const TQVX_Point*>(p->List()->Items(0)); point && !point->GetImage().isNull())
                e.Symbol = point->GetImage();
            else if (e.Symbol.isNull() && p->ListKind() == okRecordset)
                e.Symbol = ObjectImage(1);
        }
        e.LineColor = style.LineColor;
        e.LineWidth = std::max(1, style.LineWidth);
        out.push_back(std::move(e));
    }
    return out;
}

// A grid and the map-drawing plane: grid metres (easting, northing) to
// plane metres (x east, y north) and back, through latitude and longitude
// on the system's own conversions.
struct GridFrame {
    const TQVX_YQVCoordSys& system;
    const TQVX_MapCoordSys& projection;
    bool ToGrid(double x, double y, double& e, double& n) const {
        double lat = kNaN, lon = kNaN;
        projection.FromMap(y, x, lat, lon);
        double a = kNaN, b = kNaN, c = kNaN;
        system.FromBLH(lat, lon, 0, a, b, c);
        n = a, e = b;
        return std::isfinite(e) && std::isfinite(n);
    }
    bool ToPlane(double e, double n, double& x, double& y) const {
        double lat = kNaN, lon = kNaN, h = kNaN;
        system.ToBLH(n, e, 0, lat, lon, h);
        if (!std::isfinite(lat) || !std::isfinite(lon)) return false;
        double pn = kNaN, pe = kNaN;
        projection.ToMap(lat, lon, pn, pe);
        x = pe, y = pn;
        return std::isfinite(x) && std::isfinite(y);
    }
};

// The content as the grid has it: each place's box through its corners.
TSheetContent InGrid(const TSheetContent& c, const GridFrame& g) {
    TSheetContent out;
    for (const TSheetItem& i : c.Items) {
        TSheetItem o = i;
        o.West = o.South = 1e308, o.East = o.North = -1e308;
        bool ok = true;
        for (const auto& [x, y] :
             {std::pair{i.West, i.South}, std::pair{i.West, i.North}, std::pair{i.East, i.South}, std::pair{i.East, i.North}}) {
            double e = 0, n = 0;
            if (!g.ToGrid(x, y, e, n)) {
                ok = false;
                break;
            }
            o.West = std::min(o.West, e), o.East = std::max(o.East, e), o.South = std::min(o.South, n),
            o.North = std::max(o.North, n);
        }
        if (ok) out.Items.push_back(o);
    }
    for (const TSheetLine& l : c.Lines) {
        TSheetLine o;
        if (g.ToGrid(l.X0, l.Y0, o.X0, o.Y0) && g.ToGrid(l.X1, l.Y1, o.X1, o.Y1)) out.Lines.push_back(o);
    }
    return out;
}

TSheetContent ViewContent(const TMapExtent& view) {
    TSheetContent c;
    if (view.Valid) c.Items.push_back({view.West, view.East, view.South, view.North, 0, 0, 0, 0});
    return c;
}

std::string GridName(const TQVX_YQVCoordSys& system) {
    const TQVX_ExportCoordSys e(system);
    std::string name = system.DisplayName();
    const std::string id = e.CrsIdentifier();
    if (!id.empty() && name.find(id) == std::string::npos) name += " (" + id + ")";
    return name;
}

}  // namespace

TQVX_MapSheetCommands::TQVX_MapSheetCommands(QWidget* owner, TQVX_MapFreeForm& map, std::function<Project()> project)
    : owner_(owner), map_(map), project_(std::move(project)) {}

TQVX_MapSheetCommands::~TQVX_MapSheetCommands() {
    TSpecialLayerServices& services = SpecialLayerServices();
    if (services.Printer == pageInfo_.get()) {
        services.Printer = nullptr;
        services.PrintPages = nullptr;
    }
}

void TQVX_MapSheetCommands::AddTo(QMenu& menu) {
    menu.addSeparator();
    ExportAction = menu.addAction("Export map...");
    ExportAction->setObjectName("miExportMap");
    ExportAction->setParent(owner_);
    connect(ExportAction, &QAction::triggered, this, [this] { ExportMap(); });
    PagesAction = menu.addAction("Page bounds");
    PagesAction->setObjectName("miPageBounds");
    PagesAction->setParent(owner_);
    PagesAction->setCheckable(true);
    connect(PagesAction, &QAction::triggered, this, [this](bool checked) { SetPageBounds(checked); });
    PrintAction = menu.addAction("Print...");
    PrintAction->setObjectName("miPrint");
    PrintAction->setParent(owner_);
    PrintAction->setEnabled(false);
    connect(PrintAction, &QAction::triggered, this, [this] { Print(); });
    EnableCommands(false);
}

void TQVX_MapSheetCommands::EnableCommands(bool open) {
    if (!ExportAction) return;
    ExportAction->setEnabled(open);
    PagesAction->setEnabled(open);
    if (!open && PagesAction->isChecked()) {
        PagesAction->setChecked(false);
        SetPageBounds(false);
    }
    PrintAction->setEnabled(open && PagesAction->isChecked());
}

void TQVX_MapSheetCommands::ProjectChanged() {
    if (!map_.HasLayer("Pages")) return;
    SpecialLayerServices().PrintScale = PageScale();
    map_.Redraw();
}

// --- what a sheet shows ----------------------------------------------------------

TSheetContent TQVX_MapSheetCommands::Content(bool networkOnly, bool names, double pictureDpi) {
    TSheetContent c;
    const TQVX_MapCoordSys* projection = map_.Projection();
    if (!projection || !(pictureDpi > 0)) return c;
    const double mmPerPx = kMmPerInch / pictureDpi;
    // Label sizes as the map's pictures measure them.
    const QImage device(1, 1, QImage::Format_ARGB32);
    const auto plane = [&](double lat, double lon, double& x, double& y) {
        double n = kNaN, e = kNaN;
        projection->ToMap(lat, lon, n, e);
        x = e, y = n;
        return std::isfinite(x) && std::isfinite(y);
    };
    for (TQVX_MapLayer* l : map_.GetLayerList().Items()) {
        if (!l->Visible()) continue;
        if (auto* p = dynamic_cast<TQVX_ProjectListLayer*>(l)) {
            const int kind = p->ListKind();
            if (networkOnly && !NamedOnSheet(kind)) continue;
            TQVX_ObjectList* list = p->List();
            if (!list || !list->Style) continue;
            const TXNV_LayerProps& style = *list->Style;
            const bool labelled = style.LabelVisible || (names && NamedOnSheet(kind));
            QFont font(QString::fromStdString(style.LabelFontName));
            font.setPointSizeF(style.LabelFontSize > 0 ? style.LabelFontSize : 8);
            const QFontMetrics fm(font, &device);
            for (int i = 0; i < list->Count(); ++i) {
                TQVX_Feature* f = list->Items(i);
                if (!f || !f->HasMapPosition()) continue;
                if (auto* line = dynamic_cast<TQVX_Line*>(f)) {
                    // Between the vertices that have a place.
                    bool have = false;
                    double px = 0, py = 0;
                    for (size_t v = 0; v < line->Points.size(); ++v) {
                        double x = 0, y = 0;
                        if (!line->VertexHasPosition(v) || !plane(line->Points[v].Latitude, line->Points[v].Longitude, x, y))
                            continue;
                        if (have)
                            c.Lines.push_back({px, py, x, y});
                        else
                            c.Items.push_back({x, x, y, y, 0, 0, 0, 0});
                        have = true, px = x, py = y;
                    }
                    continue;
                }
                auto* point = dynamic_cast<TQVX_Point*>(f);
                if (!point) continue;
                double lon, lat, h, x, y;
                point->LonLat(lon, lat, h);
                if (!plane(lat, lon, x, y)) continue;
                // The symbol where Draw puts it, the name where DrawLabel does,
                // both relative to the point.
                QImage pic = point->GetImage();
                if (pic.isNull()) pic = style.Symbol;
                const int up = kind == okReferencePoint ? 14 : 8;
                QRect r = pic.isNull() ? QRect(-1, -1, 3, 3) : QRect(-8, -up, pic.width(), pic.height());
                const std::string text = point->BuildLabelText(style.LabelKinds, style.Separator, style.UpperCase);
                if (labelled && !text.empty()) {
                    const QRect label = point->LabelRect(fm.horizontalAdvance(QString::fromStdString(text)), fm, style)
                                            .translated(-static_cast<int>(std::lround(point->ScreenX)),
                                                        -static_cast<int>(std::lround(point->ScreenY)));
                    // The outline and shadow round the letters.
                    r = r.united(label.adjusted(-2, -2, 2, 2));
                }
                c.Items.push_back({x, x, y, y, -r.left() * mmPerPx + kFrameGapMm, (r.right() + 1) * mmPerPx + kFrameGapMm,
                                   -r.top() * mmPerPx + kFrameGapMm, (r.bottom() + 1) * mmPerPx + kFrameGapMm});
            }
        } else if (auto* d = dynamic_cast<TQVX_DynamicMapLayer*>(l); d && !networkOnly && d->Layer()) {
            for (TQMV_ID* o : d->Layer()->Children) {
                TExtent3D e;
                o->GetBounds(e);
                if (!e.Valid) continue;
                TSheetItem item{1e308, -1e308, 1e308, -1e308, kFrameGapMm, kFrameGapMm, kFrameGapMm, kFrameGapMm};
                bool ok = true;
                for (const auto& [lon, lat] : {std::pair{e.MinX, e.MinY}, std::pair{e.MinX, e.MaxY}, std::pair{e.MaxX, e.MinY},
                                               std::pair{e.MaxX, e.MaxY}}) {
                    double x, y;
                    if (!plane(lat, lon, x, y)) {
                        ok = false;
                        break;
                    }
                    item.West = std::min(item.West, x), item.East = std::max(item.East, x);
                    item.South = std::min(item.South, y), item.North = std::max(item.North, y);
                }
                if (ok) c.Items.push_back(item);
            }
        }
    }
    // Without sites or fiducials the network is all that is shown.
    if (networkOnly && c.Empty()) return Content(false, names, pictureDpi);
    return c;
}

// --- Export map ---------------------------------------------------------------------

TQVX_MapSheetCommands::Request TQVX_MapSheetCommands::DefaultRequest() {
    const Project p = project_();
    Request r;
    r.Title = p.Name;
    r.File = p.Folder + (p.Name.empty() ? std::string("Map") : p.Name + "_map") + ".pdf";
    if (p.System && p.System->IsPlane()) r.Grid = p.System;
    if (paper_) {
        r.Paper = *paper_;
    } else {
        // A4 the way round that shows the network larger.
        Request portrait = r;
        portrait.Paper = 1;
        const auto a = Fit(r), b = Fit(portrait);
        if (b && (!a || b->Scale < a->Scale)) r.Paper = 1;
    }
    if (const auto fit = Fit(r)) {
        r.Scale = fit->Scale;
    } else {
        const TMapExtent view = map_.GetPlaneExtent();
        const double mpp = view.Valid ? (view.East - view.West) / std::max(1, map_.Map1->width()) : 0;
        r.Scale = RoundScaleDenominator(mpp, std::max(1, map_.Map1->logicalDpiX()));
    }
    return r;
}

std::optional<TSheetFit> TQVX_MapSheetCommands::Fit(const Request& r) {
    const double pictureDpi = std::min(r.Dpi, kMapPictureDpi);
    TSheetContent content = r.Shown == Area::View ? ViewContent(map_.GetPlaneExtent()) : Content(true, r.Names, pictureDpi);
    const TQVX_MapCoordSys* projection = map_.Projection();
    if (r.Kind == Format::GeoTiff && r.Grid && r.Grid->IsPlane() && projection) content = InGrid(content, {*r.Grid, *projection});
    if (r.Paper < 0 || r.Paper >= static_cast<int>(MapPapers().size())) return std::nullopt;
    const TMapPaper& paper = MapPapers()[static_cast<size_t>(r.Paper)];
    const TMapSheetLayout layout = MapSheetLayout(paper.WidthMm, paper.HeightMm);
    if (!layout.Valid) return std::nullopt;
    return FitContent(content, layout.Face.width(), layout.Face.height());
}

std::string TQVX_MapSheetCommands::SheetText(const Request& r) {
    const double pictureDpi = std::min(r.Dpi, kMapPictureDpi);
    const char* what = r.Shown == Area::View ? "the view" : "the network";
    if (r.Paper < 0) {
        TSheetContent content = r.Shown == Area::View ? ViewContent(map_.GetPlaneExtent()) : Content(true, r.Names, pictureDpi);
        const TMapExtent box = ContentExtent(content, r.Scale);
        const TMapSheetSize face = MapSheetSize(box, r.Scale, r.Dpi);
        if (!face.Valid && face.Width == 0) return "nothing to export";
        const TMapSheetLayout layout = MapSheetLayoutAroundFace(face.WidthMm, face.HeightMm);
        const TMapSheetSize sheet = PaperSize(layout.PaperWidthMm, layout.PaperHeightMm, r.Dpi);
        return Mm(layout.PaperWidthMm) + " x " + Mm(layout.PaperHeightMm) + " mm, " + std::to_string(sheet.Width) + " x " +
               std::to_string(sheet.Height) + " pixels" + (sheet.Valid && face.Valid ? "" : ": too large") + "; " + what +
               " at 1:" + std::to_string(std::llround(r.Scale)) + " on a face of " + Mm(face.WidthMm) + " x " +
               Mm(face.HeightMm) + " mm";
    }
    const TMapPaper& paper = MapPapers().at(static_cast<size_t>(r.Paper));
    const TMapSheetSize sheet = PaperSize(paper.WidthMm, paper.HeightMm, r.Dpi);
    const TMapSheetLayout layout = MapSheetLayout(paper.WidthMm, paper.HeightMm);
    std::string text;
    if (r.Kind == Format::GeoTiff) {
        // A GeoTIFF holds the map face alone, its title block in the description.
        const TMapSheetSize face = PaperSize(layout.Face.width(), layout.Face.height(), r.Dpi);
        text = "map " + Mm(layout.Face.width()) + " x " + Mm(layout.Face.height()) + " mm of " + paper.Name + ", " +
               std::to_string(face.Width) + " x " + std::to_string(face.Height) + " pixels" + (face.Valid ? "" : ": too large");
    } else {
        text = Mm(paper.WidthMm) + " x " + Mm(paper.HeightMm) + " mm, " + std::to_string(sheet.Width) + " x " +
               std::to_string(sheet.Height) + " pixels" + (sheet.Valid ? "" : ": too large") + "; map " +
               Mm(layout.Face.width()) + " x " + Mm(layout.Face.height()) + " mm";
    }
    const auto fit = Fit(r);
    if (!fit) return text + "; " + what + " does not fit this sheet at any scale";
    const std::string fits = "1:" + std::to_string(std::llround(fit->Scale));
    if (r.Scale + 1e-9 >= fit->Scale) return text + "; " + what + " fits (" + fits + " and smaller scales)";
    return text + "; " + what + " needs " + fits + ": at 1:" + std::to_string(std::llround(r.Scale)) +
           " part of it is off the sheet";
}

TQVX_MapSheetCommands::Written TQVX_MapSheetCommands::Sheet(const Request& r) {
    const TQVX_MapCoordSys* projection = map_.Projection();
    if (!projection || !map_.GetPlaneExtent().Valid) throw ExceptionQVX("The map shows nothing to export");
    if (!(r.Scale > 0) || !(r.Dpi > 0)) throw ExceptionQVX("The scale and the resolution must be above 0");
    const bool grid = r.Kind == Format::GeoTiff && r.Grid && r.Grid->IsPlane();
    const double pictureDpi = std::min(r.Dpi, kMapPictureDpi);
    TSheetContent content = r.Shown == Area::View ? ViewContent(map_.GetPlaneExtent()) : Content(true, r.Names, pictureDpi);
    std::optional<GridFrame> frame;
    if (grid) {
        frame.emplace(GridFrame{*r.Grid, *projection});
        content = InGrid(content, *frame);
    }
    const TMapExtent box = ContentExtent(content, r.Scale);
    if (!box.Valid) throw ExceptionQVX("The map shows nothing to export");
    Written w;
    TMapSheet& s = w.Sheet;
    if (r.Paper >= 0) {
        const TMapPaper& paper = MapPapers().at(static_cast<size_t>(r.Paper));
        s.Layout = MapSheetLayout(paper.WidthMm, paper.HeightMm);
    } else {
        const TMapSheetSize face = MapSheetSize(box, r.Scale, r.Dpi);
        s.Layout = MapSheetLayoutAroundFace(face.WidthMm, face.HeightMm);
    }
    const TMapSheetSize sheet = PaperSize(s.Layout.PaperWidthMm, s.Layout.PaperHeightMm, r.Dpi);
    const TMapSheetSize face = PaperSize(s.Layout.Face.width(), s.Layout.Face.height(), r.Dpi);
    if (!s.Layout.Valid || !sheet.Valid || !face.Valid)
        throw ExceptionQVX("The sheet at " + std::to_string(std::lround(r.Dpi)) + " dpi would be " + std::to_string(sheet.Width) +
                           " x " + std::to_string(sheet.Height) + " pixels; a sheet has at most " +
                           std::to_string(kMapSheetMaxSide) +
                           " a side and 40 million pixels: take a smaller sheet or a lower resolution");
    s.ScaleDenominator = r.Scale, s.Dpi = r.Dpi;
    s.MetresPerPixel = r.Scale * kMmPerInch / 1000 / r.Dpi;
    s.Title = r.Title;
    s.Subtitle = QDate::currentDate().toString(Qt::ISODate).toStdString();
    // The face centred on what it shows, in whole pixels.
    const double cx = (box.West + box.East) / 2, cy = (box.South + box.North) / 2;
    const double fw = face.Width * s.MetresPerPixel, fh = face.Height * s.MetresPerPixel;
    const TMapExtent faceExtent{true, false, cx - fw / 2, cx + fw / 2, cy - fh / 2, cy + fh / 2};
    if (!grid) {
        s.Map = Picture(faceExtent, QSize(face.Width, face.Height), r.Dpi, r.Names);
        if (s.Map.isNull()) throw ExceptionQVX("The map could not be drawn at this size");
        Describe(s, faceExtent);
        w.West = faceExtent.West, w.North = faceExtent.North, w.Pixel = s.MetresPerPixel;
        w.Wkt = SpatialReferenceWkt(MapDrawingProjDefinition(projection->OriginLatitude(), projection->OriginLongitude()));
        return w;
    }
    // A grid's sheet: the plane's picture of the box round the face,
    // resampled onto the grid's pixels.
    const TGridToPlane toPlane = [&](double e, double n, double& x, double& y) { return frame->ToPlane(e, n, x, y); };
    TMapExtent source = PlaneBoxOfGridRect(faceExtent, toPlane);
    if (!source.Valid) throw ExceptionQVX("The sheet's corners do not convert between " + r.Grid->DisplayName() + " and the map");
    const int sw = static_cast<int>(std::ceil((source.East - source.West) / s.MetresPerPixel)) + 2;
    const int sh = static_cast<int>(std::ceil((source.North - source.South) / s.MetresPerPixel)) + 2;
    source.West -= s.MetresPerPixel, source.North += s.MetresPerPixel;
    source.East = source.West + sw * s.MetresPerPixel, source.South = source.North - sh * s.MetresPerPixel;
    if (!MapSheetSize(source, r.Scale, r.Dpi).Valid) throw ExceptionQVX("The sheet is too large to be drawn in the grid");
    const QImage picture = Picture(source, QSize(sw, sh), r.Dpi, r.Names);
    if (picture.isNull()) throw ExceptionQVX("The map could not be drawn at this size");
    s.Map = ResampleToGrid(picture, source, QSize(face.Width, face.Height), faceExtent.West, faceExtent.North, s.MetresPerPixel,
                           toPlane);
    Describe(s, source);
    // North and the systems as the grid has them.
    double x = 0, y = 0, lat = kNaN, lon = kNaN, e1 = kNaN, n1 = kNaN;
    if (frame->ToPlane(cx, cy, x, y)) {
        projection->FromMap(y, x, lat, lon);
        double a = kNaN, b = kNaN, c = kNaN;
        r.Grid->FromBLH(std::min(lat + 0.01, 89.99), lon, 0, a, b, c);
        n1 = a, e1 = b;
        if (std::isfinite(e1) && std::isfinite(n1)) s.NorthAngle = std::atan2(e1 - cx, n1 - cy) * 180 / M_PI;
    }
    s.Systems = {"Grid: " + GridName(*r.Grid)};
    const double unitsPerMetre = r.Grid->GridUnitsPerMetre() > 0 ? r.Grid->GridUnitsPerMetre() : 1.0;
    w.West = faceExtent.West * unitsPerMetre, w.North = faceExtent.North * unitsPerMetre,
    w.Pixel = s.MetresPerPixel * unitsPerMetre;
    w.Wkt = SpatialReferenceWkt(TQVX_ExportCoordSys(*r.Grid).CrsIdentifier());
    return w;
}

QImage TQVX_MapSheetCommands::Picture(const TMapExtent& plane, QSize size, double dpi, bool names) {
    PagesHidden pages(map_);
    NamesShown shown(map_, names);
    const double k = dpi > kMapPictureDpi ? kMapPictureDpi / dpi : 1.0;
    const QSize drawn(std::max(1, static_cast<int>(std::lround(size.width() * k))),
                      std::max(1, static_cast<int>(std::lround(size.height() * k))));
    QImage picture = map_.RenderPlaneExtent(plane, drawn);
    if (picture.isNull() || drawn == size) return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void TQVX_MapSheetCommands::Describe(TMapSheet& s, const TMapExtent& plane) {
    s.Legend = LegendOf(map_);
    s.Systems.clear();
    if (const TQVX_MapCoordSys* projection = map_.Projection()) {
        // True north at the centre: the meridian's direction in the plane.
        const double cx = (plane.West + plane.East) / 2, cy = (plane.South + plane.North) / 2;
        double lat = 0, lon = 0, n = 0, e = 0;
        projection->FromMap(cy, cx, lat, lon);
        projection->ToMap(std::min(lat + 0.01, 89.99), lon, n, e);
        if (std::isfinite(n) && std::isfinite(e)) s.NorthAngle = std::atan2(e - cx, n - cy) * 180 / M_PI;
        s.Systems.push_back("Map projection: oblique stereographic, WGS 84, origin " +
                            Degrees(projection->OriginLatitude(), 'N', 'S') + " " +
                            Degrees(projection->OriginLongitude(), 'E', 'W'));
    }
    const Project p = project_();
    if (!p.SystemName.empty()) s.Systems.push_back("Project coordinate system: " + p.SystemName);
}

void TQVX_MapSheetCommands::WriteSheet(const Request& r) {
    const Written w = Sheet(r);
    switch (r.Kind) {
        case Format::Png:
            WriteMapSheetPng(w.Sheet, r.File);
            break;
        case Format::Pdf:
            WriteMapSheetPdf(w.Sheet, r.File);
            break;
        case Format::GeoTiff:
            WriteMapSheetGeoTiff(w.Sheet, r.File, w.West, w.North, w.Pixel, w.Wkt);
            break;
    }
}

// The export dialog and its controls, built by BuildExportDialog.
struct TQVX_MapSheetCommands::ExportDialog {
    explicit ExportDialog(QWidget* owner) : dialog(owner) {}
    QDialog dialog;
    QComboBox *format = nullptr, *area = nullptr, *paper = nullptr, *system = nullptr;
    QSpinBox *scale = nullptr, *dpi = nullptr;
    QPushButton* fitButton = nullptr;
    QCheckBox* names = nullptr;
    QLineEdit* title = nullptr;
    QLabel* size = nullptr;
    QDialogButtonBox* buttons = nullptr;
    // The grids the GeoTIFF may be drawn in, by the entries' data; nullptr the map-drawing plane.
    std::vector<const TQVX_YQVCoordSys*> systems;
    int lastSystem = 0;
};

bool TQVX_MapSheetCommands::AskExport(Request& r) {
    const Project p = project_();
    ExportDialog e(owner_);
    QDialog& d = e.dialog;
    d.setObjectName("MapExportDialog");
    d.setWindowTitle("Export map");
    BuildExportDialog(e, r, p);
    QComboBox *format = e.format, *area = e.area, *paper = e.paper, *system = e.system;
    QSpinBox *scale = e.scale, *dpi = e.dpi;
    QPushButton* fitButton = e.fitButton;
    QCheckBox* names = e.names;
    QLineEdit* title = e.title;
    QLabel* size = e.size;
    QDialogButtonBox* buttons = e.buttons;
    std::vector<const TQVX_YQVCoordSys*>& systems = e.systems;
    e.lastSystem = system->currentIndex();
    const auto read = [&] {
        Request q = r;
        q.Kind = static_cast<Format>(format->currentData().toInt());
        q.Shown = static_cast<Area>(area->currentData().toInt());
        q.Paper = paper->currentData().toInt();
        q.Scale = scale->value();
        q.Dpi = dpi->value();
        q.Names = names->isChecked();
        const int s = system->currentData().toInt();
        q.Grid = s >= 0 && s < static_cast<int>(systems.size()) ? systems[static_cast<size_t>(s)] : nullptr;
        return q;
    };
    const auto update = [&] {
        const Request q = read();
        system->setEnabled(q.Kind == Format::GeoTiff);
        fitButton->setEnabled(q.Paper >= 0);
        size->setText(QString::fromStdString(SheetText(q)));
        const TMapSheetLayout layout = q.Paper >= 0 ? MapSheetLayout(MapPapers()[static_cast<size_t>(q.Paper)].WidthMm,
                                                                     MapPapers()[static_cast<size_t>(q.Paper)].HeightMm)
                                                    : TMapSheetLayout{};
        buttons->button(QDialogButtonBox::Ok)
            ->setEnabled(!size->text().contains("too large") &&
                         (q.Paper < 0 || PaperSize(layout.PaperWidthMm, layout.PaperHeightMm, q.Dpi).Valid));
    };
    // A new sheet or area takes the scale that fits it.
    const auto refit = [&] {
        if (const auto fit = Fit(read())) {
            const QSignalBlocker quiet(scale);
            scale->setValue(static_cast<int>(std::lround(fit->Scale)));
        }
        update();
    };
    connect(format, &QComboBox::currentIndexChanged, &d, refit);
    connect(area, &QComboBox::currentIndexChanged, &d, refit);
    connect(paper, &QComboBox::currentIndexChanged, &d, refit);
    connect(names, &QCheckBox::toggled, &d, refit);
    connect(fitButton, &QPushButton::clicked, &d, refit);
    connect(scale, &QSpinBox::valueChanged, &d, update);
    connect(dpi, &QSpinBox::valueChanged, &d, update);
    connect(system, &QComboBox::activated, &d, [&](int index) { ChooseOtherGrid(e, index, p, refit); });
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    update();
    if (d.exec() != QDialog::Accepted) return false;
    const Request chosen = read();
    const std::string file = r.File;
    r = chosen;
    r.Title = title->text().toStdString();
    r.File = file;
    paper_ = r.Paper;
    return AskExportFile(r, format->currentText());
}

void TQVX_MapSheetCommands::BuildExportDialog(ExportDialog& e, const Request& r, const Project& p) {
    auto* form = new QFormLayout(&e.dialog);
    e.format = new QComboBox(&e.dialog);
    e.format->setObjectName("cbFormat");
    e.format->addItem("PDF document (*.pdf)", static_cast<int>(Format::Pdf));
    e.format->addItem("PNG picture (*.png)", static_cast<int>(Format::Png));
    e.format->addItem("GeoTIFF (*.tif)", static_cast<int>(Format::GeoTiff));
    e.format->setCurrentIndex(e.format->findData(static_cast<int>(r.Kind)));
    e.area = new QComboBox(&e.dialog);
    e.area->setObjectName("cbArea");
    e.area->addItem("The network (sites and fiducials)", static_cast<int>(Area::Network));
    e.area->addItem("The current view", static_cast<int>(Area::View));
    e.area->setCurrentIndex(e.area->findData(static_cast<int>(r.Shown)));
    e.paper = new QComboBox(&e.dialog);
    e.paper->setObjectName("cbPaper");
    for (size_t i = 0; i < MapPapers().size(); ++i)
        e.paper->addItem(QString::fromStdString(MapPapers()[i].Name), static_cast<int>(i));
    e.paper->addItem("The area's own size at the scale", -1);
    e.paper->setCurrentIndex(e.paper->findData(r.Paper));
    e.scale = new QSpinBox(&e.dialog);
    e.scale->setObjectName("seScale");
    e.scale->setRange(1, 100000000);
    e.scale->setPrefix("1:");
    e.scale->setValue(static_cast<int>(std::lround(r.Scale)));
    e.fitButton = new QPushButton("Fit", &e.dialog);
    e.fitButton->setObjectName("btFit");
    e.fitButton->setToolTip("The largest usual scale at which the area fits the sheet");
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(e.scale, 1);
    scaleRow->addWidget(e.fitButton);
    e.dpi = new QSpinBox(&e.dialog);
    e.dpi->setObjectName("seDpi");
    e.dpi->setRange(36, 1200);
    e.dpi->setSuffix(" dpi");
    e.dpi->setValue(static_cast<int>(std::lround(r.Dpi)));
    e.names = new QCheckBox("Names of sites and fiducials", &e.dialog);
    e.names->setObjectName("cbNames");
    e.names->setChecked(r.Names);
    e.system = new QComboBox(&e.dialog);
    e.system->setObjectName("cbSystem");
    const auto addSystem = [&](const TQVX_YQVCoordSys* s) {
        e.systems.push_back(s);
        e.system->addItem(s ? QString::fromStdString(GridName(*s)) : QString("The map-drawing plane (oblique stereographic)"),
                          static_cast<int>(e.systems.size() - 1));
    };
    if (p.System && p.System->IsPlane()) addSystem(p.System);
    if (r.Grid && r.Grid != p.System) addSystem(r.Grid);
    addSystem(nullptr);
    e.system->addItem("Other grid...", -1);
    e.system->setCurrentIndex(static_cast<int>(std::find(e.systems.begin(), e.systems.end(), r.Grid) - e.systems.begin()));
    e.title = new QLineEdit(QString::fromStdString(r.Title), &e.dialog);
    e.title->setObjectName("edTitle");
    e.size = new QLabel(&e.dialog);
    e.size->setObjectName("lbSheetSize");
    e.size->setWordWrap(true);
    e.size->setMinimumWidth(360);
    form->addRow("Format", e.format);
    form->addRow("Shows", e.area);
    form->addRow("Sheet", e.paper);
    form->addRow("Scale", scaleRow);
    form->addRow("Resolution", e.dpi);
    form->addRow("", e.names);
    form->addRow("GeoTIFF in", e.system);
    form->addRow("Title", e.title);
    form->addRow("", e.size);
    e.buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &e.dialog);
    form->addRow(e.buttons);
}

// "Other grid...": a plane system chosen from the chooser joins the list before the last entry; anything else
// goes back to the entry chosen before.
void TQVX_MapSheetCommands::ChooseOtherGrid(ExportDialog& e, int index, const Project& p, const std::function<void()>& refit) {
    QComboBox* system = e.system;
    std::vector<const TQVX_YQVCoordSys*>& systems = e.systems;
    if (system->itemData(index).toInt() >= 0) {
        e.lastSystem = index;
        refit();
        return;
    }
    const TQVX_YQVCoordSys* chosen = ChooseGrid ? ChooseGrid(p.System) : nullptr;
    if (chosen && !chosen->IsPlane()) {
        MessageBoxFmt("%s", {"A GeoTIFF's pixels are square in a grid: " + chosen->DisplayName() + " is not one"},
                      MsgDlgType::Warning, {MsgDlgBtn::OK});
        chosen = nullptr;
    }
    if (!chosen) {
        system->setCurrentIndex(e.lastSystem);
        return;
    }
    const auto at = std::find(systems.begin(), systems.end(), chosen);
    if (at == systems.end()) {
        systems.insert(systems.end() - 1, chosen);
        system->insertItem(static_cast<int>(systems.size()) - 2, QString::fromStdString(GridName(*chosen)));
        // The items' data are their places in systems again.
        for (int i = 0; i < static_cast<int>(systems.size()); ++i) system->setItemData(i, i);
        system->setCurrentIndex(static_cast<int>(systems.size()) - 2);
    } else {
        system->setCurrentIndex(static_cast<int>(at - systems.begin()));
    }
    e.lastSystem = system->currentIndex();
    refit();
}

bool TQVX_MapSheetCommands::AskExportFile(Request& r, const QString& filter) {
    QFileDialog files(owner_, "Export map", QString::fromStdString(r.File), filter);
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setDefaultSuffix(QString(Extension(r.Kind)).mid(1));
    files.selectFile(QString::fromStdString(std::filesystem::path(r.File).replace_extension(Extension(r.Kind)).string()));
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty()) return false;
    r.File = files.selectedFiles().front().toStdString();
    return true;
}

bool TQVX_MapSheetCommands::ExportMap() {
    const Project p = project_();
    if (!p.Open || !map_.GetPlaneExtent().Valid) return false;
    Request r = DefaultRequest();
    if (!(RunExportDialog ? RunExportDialog(r) : AskExport(r))) return false;
    std::string systemNote;
    const bool written = Busily([&] {
        const Written w = Sheet(r);
        switch (r.Kind) {
            case Format::Png:
                WriteMapSheetPng(w.Sheet, r.File);
                break;
            case Format::Pdf:
                WriteMapSheetPdf(w.Sheet, r.File);
                break;
            case Format::GeoTiff:
                WriteMapSheetGeoTiff(w.Sheet, r.File, w.West, w.North, w.Pixel, w.Wkt);
                if (r.Grid && r.Grid->IsPlane())
                    systemNote = w.Wkt.empty() ? ", in " + r.Grid->DisplayName() +
                                                     " (no coordinate system named in the file: it has no EPSG identity)"
                                               : ", in " + GridName(*r.Grid);
                else
                    systemNote = ", in the map-drawing plane";
                break;
        }
        if (r.Kind != Format::GeoTiff || r.Paper >= 0)
            systemNote = " on " + Mm(w.Sheet.Layout.PaperWidthMm) + " x " + Mm(w.Sheet.Layout.PaperHeightMm) + " mm" + systemNote;
    });
    map_.Redraw();
    if (!written) return false;
    if (ReportDone)
        ReportDone("Map exported at 1:" + std::to_string(std::llround(r.Scale)) + ", " + std::to_string(std::lround(r.Dpi)) +
                   " dpi" + systemNote + ": " + r.File);
    return true;
}

// --- pages and print --------------------------------------------------------------

QPrinter& TQVX_MapSheetCommands::Printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

TMapSheetLayout TQVX_MapSheetCommands::PageSheetLayout() {
    // The printable area the page grid stands for: 100 device pixels at
    // 300 dpi in from each edge.
    constexpr double kLayoutDpi = 300;
    const QRectF full = Printer().pageLayout().fullRect(QPageLayout::Millimeter);
    const double pw = full.width() / kMmPerInch * kLayoutDpi, ph = full.height() / kMmPerInch * kLayoutDpi;
    const double mmW = full.width() * (pw - 200) / pw, mmH = full.height() * (ph - 200) / ph;
    return MapSheetLayout(mmW, mmH, 0);
}

int TQVX_MapSheetCommands::PageScale() {
    const Project p = project_();
    if (p.PrintScale >= kLeastPrintScale) return p.PrintScale;
    // No print scale chosen (the template's 1): the one that fits the network on a page.
    const TMapSheetLayout layout = PageSheetLayout();
    if (layout.Valid)
        if (const auto fit = FitContent(Content(true, true, kMapPictureDpi), layout.Face.width(), layout.Face.height()))
            return static_cast<int>(std::min(fit->Scale, 2e9));
    const TMapExtent view = map_.GetPlaneExtent();
    const double mpp = view.Valid ? (view.East - view.West) / std::max(1, map_.Map1->width()) : 0;
    return static_cast<int>(RoundScaleDenominator(mpp, std::max(1, map_.Map1->logicalDpiX())));
}

std::optional<TPrintBlock> TQVX_MapSheetCommands::PageBlock() {
    const TMapSheetLayout layout = PageSheetLayout();
    if (!layout.Valid) return std::nullopt;
    return PrintBlockFor(Content(true, true, kMapPictureDpi), PageScale(), layout.Face.width(), layout.Face.height());
}

std::vector<TMapExtent> TQVX_MapSheetCommands::PrintedPages() {
    std::vector<TMapExtent> pages;
    const auto block = PageBlock();
    if (!block) return pages;
    // Everything shown counts, the network's names with it.
    TSheetContent all = Content(false, true, kMapPictureDpi);
    const TSheetContent network = Content(true, true, kMapPictureDpi);
    all.Items.insert(all.Items.end(), network.Items.begin(), network.Items.end());
    for (int row = 0; row < std::min(block->Rows, kMaxPrintRows); ++row)
        for (int column = 0; column < std::min(block->Columns, kMaxPrintColumns); ++column)
            if (PageHoldsContent(all, block->Page(column, row), block->Scale)) pages.push_back(block->Page(column, row));
    return pages;
}

void TQVX_MapSheetCommands::SetPageBounds(bool shown) {
    TSpecialLayerServices& services = SpecialLayerServices();
    if (shown) {
        // The pages the printer takes, at the print's scale, asked for at every drawing.
        pageInfo_ = std::make_unique<TQVX_PageLayoutPrinter>(Printer().pageLayout(), 300);
        services.Printer = pageInfo_.get();
        services.PrintScale = PageScale();
        services.PrintPages = [this] {
            std::vector<std::array<QPointF, 4>> out;
            const TQVX_MapCoordSys* projection = map_.Projection();
            if (!projection) return out;
            for (const TMapExtent& page : PrintedPages()) {
                std::array<QPointF, 4> corners;
                const std::pair<double, double> xy[4] = {
                    {page.West, page.North}, {page.East, page.North}, {page.East, page.South}, {page.West, page.South}};
                for (int i = 0; i < 4; ++i) {
                    double lat = kNaN, lon = kNaN;
                    projection->FromMap(xy[i].second, xy[i].first, lat, lon);
                    corners[static_cast<size_t>(i)] = QPointF(lat, lon);
                }
                out.push_back(corners);
            }
            return out;
        };
    }
    if (map_.HasLayer("Pages") != shown) map_.TogglePagesLayer();
    if (PagesAction && PagesAction->isChecked() != shown) PagesAction->setChecked(shown);
    if (PrintAction) PrintAction->setEnabled(shown && PagesAction && PagesAction->isEnabled());
    // The pages shown whole: the view widens to them when they reach beyond it.
    const TMapExtent view = map_.GetPlaneExtent();
    TMapExtent pages{false, true, 1e308, -1e308, 1e308, -1e308};
    if (shown)
        for (const TMapExtent& p : PrintedPages()) {
            pages.Valid = true;
            pages.West = std::min(pages.West, p.West), pages.East = std::max(pages.East, p.East);
            pages.South = std::min(pages.South, p.South), pages.North = std::max(pages.North, p.North);
        }
    if (pages.Valid && view.Valid &&
        (pages.West < view.West || pages.East > view.East || pages.South < view.South || pages.North > view.North) &&
        map_.SetPlaneExtent(pages)) {
        ReportPages(shown);
        return;
    }
    map_.Redraw();
    ReportPages(shown);
}

void TQVX_MapSheetCommands::ReportPages(bool shown) {
    TSpecialLayerServices& services = SpecialLayerServices();
    if (shown && ReportDone) {
        const Project p = project_();
        const size_t count = PrintedPages().size();
        ReportDone("Pages at 1:" + std::to_string(services.PrintScale) + " (" + std::to_string(count) +
                   (count == 1 ? " page" : " pages") + ")" +
                   (p.PrintScale >= kLeastPrintScale ? std::string(", the project's print scale")
                                                     : std::string(", the scale that fits the network on a page: the project has "
                                                                   "no print scale (Project > Properties > Print)")));
    }
}

bool TQVX_MapSheetCommands::Print() {
    const Project p = project_();
    if (!p.Open || !map_.GetPlaneExtent().Valid) return false;
    QPrinter& printer = Printer();
    printer.setDocName(QString::fromStdString(p.Name.empty() ? "Map" : p.Name));
    // Without a printer on this machine the print goes to a PDF beside the project.
    if (printer.outputFileName().isEmpty() && printer.printerName().isEmpty())
        printer.setOutputFileName(QString::fromStdString(p.Folder + (p.Name.empty() ? "Map" : p.Name) + "_print.pdf"));
    if (RunPrintDialog) {
        if (!RunPrintDialog(printer)) return false;
    } else {
        QPrintDialog dialog(&printer, owner_);
        dialog.setWindowTitle("Print map");
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    // The page grid follows the paper chosen in the dialog.
    pageInfo_ = std::make_unique<TQVX_PageLayoutPrinter>(printer.pageLayout(), 300);
    SpecialLayerServices().Printer = pageInfo_.get();
    SpecialLayerServices().PrintScale = PageScale();
    int pages = 0;
    const bool printed = Busily([&] {
        pages = static_cast<int>(PrintedPages().size());
        PrintPages(printer);
    });
    // The page pictures were drawn without the grid: the view gets it back.
    map_.Redraw();
    if (!printed) return false;
    if (ReportDone) {
        const QString to = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
        ReportDone("Map printed at 1:" + std::to_string(PageScale()) + ", " + std::to_string(pages) +
                   (pages == 1 ? " page" : " pages") + ", to " + to.toStdString());
    }
    return true;
}

void TQVX_MapSheetCommands::PrintPages(QPrinter& printer) {
    const Project p = project_();
    if (!map_.GetPlaneExtent().Valid) throw ExceptionQVX("The map shows nothing to print");
    const TMapSheetLayout layout = PageSheetLayout();
    if (!layout.Valid) throw ExceptionQVX("The printer gives no printable area");
    const auto block = PageBlock();
    if (!block) throw ExceptionQVX("The map shows nothing to print");
    if (block->Columns > kMaxPrintColumns || block->Rows > kMaxPrintRows)
        throw ExceptionQVX("At 1:" + std::to_string(std::llround(block->Scale)) + " the network takes " +
                           std::to_string(block->Columns) + " x " + std::to_string(block->Rows) +
                           " pages; a print takes at most " + std::to_string(kMaxPrintColumns) + " x " +
                           std::to_string(kMaxPrintRows) + ": choose a smaller scale (Project > Properties > Print)");
    const std::vector<TMapExtent> pages = PrintedPages();
    if (pages.empty()) throw ExceptionQVX("No page holds anything of the map");
    QPainter painter;
    if (!painter.begin(&printer)) throw ExceptionQVX("The printer does not start");
    const QRectF paint = printer.pageLayout().paintRectPixels(printer.resolution());
    const double devicePerMm = printer.resolution() / kMmPerInch;
    const QPointF origin(std::max(0.0, (paint.width() - layout.PaperWidthMm * devicePerMm) / 2),
                         std::max(0.0, (paint.height() - layout.PaperHeightMm * devicePerMm) / 2));
    const QSize facePx(static_cast<int>(std::lround(layout.Face.width() / kMmPerInch * kMapPictureDpi)),
                       static_cast<int>(std::lround(layout.Face.height() / kMmPerInch * kMapPictureDpi)));
    for (size_t i = 0; i < pages.size(); ++i) {
        TMapSheet sheet;
        sheet.Layout = layout;
        // The picture at the map's own density; the painter takes it to the printer's.
        sheet.Map = Picture(pages[i], facePx, kMapPictureDpi, true);
        sheet.ScaleDenominator = block->Scale;
        // The title block in the printer's own pixels.
        sheet.Dpi = printer.resolution();
        sheet.MetresPerPixel = block->Scale * kMmPerInch / 1000 / sheet.Dpi;
        sheet.Title = p.Name;
        sheet.Subtitle = "Page " + std::to_string(i + 1) + " of " + std::to_string(pages.size()) + ", " +
                         QDate::currentDate().toString(Qt::ISODate).toStdString();
        Describe(sheet, pages[i]);
        if (i > 0) printer.newPage();
        painter.save();
        painter.translate(origin);
        DrawMapSheet(painter, sheet);
        painter.restore();
    }
    painter.end();
}

void TQVX_MainForm::BuildMapSheetCommands() {
    mapSheet_ = std::make_unique<TQVX_MapSheetCommands>(this, map_->Map(), [this] {
        TQVX_MapSheetCommands::Project p;
        p.Open = ProjectContext().ProjectOpen && properties_;
        if (!p.Open) return p;
        p.Name = properties_->ProjectName;
        p.Folder = properties_->ProjectFolder;
        p.PrintScale = properties_->PrintScale;
        if (TQVX_YQVCoordSys* system = Services().ProjectSystem ? Services().ProjectSystem() : nullptr) {
            p.SystemName = system->DisplayName();
            p.System = system;
        }
        return p;
    });
    mapSheet_->ReportDone = [this](const std::string& text) { ReportDone(text); };
    mapSheet_->ChooseGrid = [this](const TQVX_YQVCoordSys* preset) -> const TQVX_YQVCoordSys* {
        // The grid and local tabs: a GeoTIFF's pixels are square in a plane.
        return ChooseExportCoordSysTabs("GeoTIFF in", 4 | 8, const_cast<TQVX_YQVCoordSys*>(preset), this);
    };
    mapSheet_->AddTo(*miMap);
}

}  // namespace qvx
