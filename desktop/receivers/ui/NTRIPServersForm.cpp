#include "NTRIPServersForm.h"
#include "utils/Text.h"

#include "FormHelpers.h"
#include "NTRIPMountPointForm.h"
#include "core/Folders.h"
#include "core/TextRoutines.h"
#include "receivers/CastersMapPage.h"
#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "rawfiles/RtcmWriter.h"
#include "receivers/NtripClient.h"
#include "receivers/NtripServer.h"
#include "receivers/ReceiverShell.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#ifdef MZ_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#endif

#include <QCoreApplication>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace qvx {

using formhelpers::Named;
using formhelpers::Q;
using formhelpers::S;

namespace {

const QStringList kColumns = {"ID", "Mount point", "Format", "Messages", "Carrier", "Nav. system", "Country", "Lat", "Lon"};

std::string NameAt(auto& table, size_t i) { return i < table.size() ? std::string(table[i]) : std::string("UNKNOWN"); }

#ifdef MZ_HAVE_WEBENGINE
// The map page may load itself and the map service's host, nothing else.
class MapRequests : public QWebEngineUrlRequestInterceptor {
public:
    MapRequests(QString folder, QString host, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), folder_(std::move(folder)), host_(std::move(host)) {}
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        const bool page = url.isLocalFile() && url.toLocalFile().startsWith(folder_);
        const bool service =
            !host_.isEmpty() && url.scheme() == "https" && (url.host() == host_ || url.host().endsWith("." + host_));
        if (!page && !service) info.block(true);
    }

private:
    QString folder_, host_;
};
#endif

}  // namespace

TfrmNTRIP_servers::TfrmNTRIP_servers(QWidget* owner) : TQVX_WinMenu_Form(owner) {
    setWindowTitle("NTRIP");
    setAttribute(Qt::WA_DeleteOnClose);
    tempFolder_ = CreateTempDir();
    auto* top = new QVBoxLayout(this);
    pcMain = Named(new QTabWidget(this), "pcMain");
    tsServer = Named(new QWidget, "tsServer");
    pcMain->addTab(tsServer, "Server");
    top->addWidget(pcMain);
    auto* sl = new QVBoxLayout(tsServer);

    gbServer = Named(new QGroupBox("Server properties", tsServer), "gbServer");
    auto* g = new QGridLayout(gbServer);
    cbHost = Named(new QComboBox, "cbHost");
    cbHost->setEditable(true);
    edPort = Named(new QLineEdit("2101"), "edPort");
    edUser = Named(new QLineEdit, "edUser");
    edPassword = Named(new QLineEdit, "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    btConnect = Named(new QPushButton("Connect"), "btConnect");
    cbShowAll = Named(new QCheckBox("Show all mount points on map"), "cbShowAll");
    g->addWidget(new QLabel("Host"), 0, 0);
    g->addWidget(cbHost, 0, 1);
    g->addWidget(new QLabel("Port"), 0, 2);
    g->addWidget(edPort, 0, 3);
    g->addWidget(new QLabel("User"), 1, 0);
    g->addWidget(edUser, 1, 1);
    g->addWidget(new QLabel("Password"), 1, 2);
    g->addWidget(edPassword, 1, 3);
    g->addWidget(btConnect, 0, 4);
    g->addWidget(cbShowAll, 1, 4);
    sl->addWidget(gbServer);

    gbSend = Named(new QGroupBox("Send a record set to the caster", tsServer), "gbSend");
    auto* sg = new QGridLayout(gbSend);
    cbRecordset = Named(new QComboBox, "cbRecordset");
    cbMsm = Named(new QComboBox, "cbMsm");
    cbMsm->addItems({"MSM7", "MSM4"});
    edSendMountPoint = Named(new QLineEdit, "edSendMountPoint");
    edSendPassword = Named(new QLineEdit, "edSendPassword");
    edSendPassword->setEchoMode(QLineEdit::Password);
    cbSendFast = Named(new QCheckBox("As fast as the caster takes it"), "cbSendFast");
    btSend = Named(new QPushButton("Send"), "btSend");
    btStopSend = Named(new QPushButton("Stop"), "btStopSend");
    btStopSend->setEnabled(false);
    lbSendState = Named(new QLabel, "lbSendState");
    sg->addWidget(new QLabel("Record set"), 0, 0);
    sg->addWidget(cbRecordset, 0, 1);
    sg->addWidget(new QLabel("Messages"), 0, 2);
    sg->addWidget(cbMsm, 0, 3);
    sg->addWidget(btSend, 0, 4);
    sg->addWidget(new QLabel("Mount point"), 1, 0);
    sg->addWidget(edSendMountPoint, 1, 1);
    sg->addWidget(new QLabel("Password"), 1, 2);
    sg->addWidget(edSendPassword, 1, 3);
    sg->addWidget(btStopSend, 1, 4);
    sg->addWidget(cbSendFast, 2, 1);
    sg->addWidget(lbSendState, 2, 2, 1, 3);
    sl->addWidget(gbSend);
    sendTimer_ = new QTimer(this);
    sendTimer_->setInterval(500);
    connect(sendTimer_, &QTimer::timeout, this, [this] { ShowSendState(); });
    connect(btSend, &QPushButton::clicked, this, [this] { SendRecordset(); });
    connect(btStopSend, &QPushButton::clicked, this, [this] { StopSending(); });

    auto* split = new QSplitter(Qt::Vertical, tsServer);
    gbMap = Named(new QGroupBox("Map", split), "gbMap");
    auto* ml = new QVBoxLayout(gbMap);
#ifdef MZ_HAVE_WEBENGINE
    {
        auto* profile = new QWebEngineProfile(this);  // off the record: nothing kept on disk
        const std::string address = MapScriptAddress();
        profile->setUrlRequestInterceptor(new MapRequests(Q(tempFolder_), QUrl(Q(address)).host(), profile));
        auto* view = new QWebEngineView(gbMap);
        auto* page = new QWebEnginePage(profile, view);
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        view->setPage(page);
        // Until a caster answers, the map says what it will show (a page of
        // the window's own folder: the only local pages the view may load).
        const std::string waiting = tempFolder_ + "waiting.html";
        std::ofstream(waiting, std::ios::binary | std::ios::trunc)
            << "<!DOCTYPE html>\n<html><body style=\"font-family:sans-serif\"><p>Connect to a caster: its mount "
               "points are shown here on the map and listed below.</p></body></html>\n";
        view->load(QUrl::fromLocalFile(Q(waiting)));
        MapView = view;
    }
#else
    MapView = new QLabel("This build shows no web map.", gbMap);
#endif
    MapView->setObjectName("wbMap");
    MapView->setMinimumHeight(180);
    ml->addWidget(MapView);
    gbMountPoints = Named(new QGroupBox("Mount points", split), "gbMountPoints");
    auto* gl = new QVBoxLayout(gbMountPoints);
    grMountPoints = Named(new QTableWidget(0, kColumns.size(), gbMountPoints), "grMountPoints");
    grMountPoints->setHorizontalHeaderLabels(kColumns);
    grMountPoints->setSelectionBehavior(QAbstractItemView::SelectRows);
    grMountPoints->setSelectionMode(QAbstractItemView::SingleSelection);
    grMountPoints->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grMountPoints->verticalHeader()->hide();
    gl->addWidget(grMountPoints);
    sl->addWidget(split, 1);

    connect(btConnect, &QPushButton::clicked, this, [this] { Connect(); });
    connect(cbShowAll, &QCheckBox::clicked, this, [this] { ShowMap(); });
    connect(grMountPoints, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) {
        if (!filling_) ShowMap();
    });
    connect(grMountPoints->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { SortByColumn(c); });
    connect(grMountPoints, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OpenStreamPage(row); });
    resize(860, 720);
    FillRecordsets();
    FormCreated();
}

TfrmNTRIP_servers::~TfrmNTRIP_servers() {
    // A stream being sent ends before the window's folder (its file) goes.
    if (server_) server_->Stop();
    // Pages stop their streams before the client that holds them goes.
    while (pcMain->count() > 1) {
        QWidget* tab = pcMain->widget(1);
        pcMain->removeTab(1);
        delete tab;
    }
    client_.reset();
    if (!tempFolder_.empty()) DeleteDirTree(tempFolder_, true);
}

void TfrmNTRIP_servers::Connect() {
    client_.reset();
    TXNV_Database* project =
        Project ? Project() : (ReceiverShellSettings().Project ? ReceiverShellSettings().Project() : nullptr);
    TXNV_Database* param = Param ? Param() : (ReceiverShellSettings().Param ? ReceiverShellSettings().Param() : nullptr);
    const std::string host = text::Trim(S(cbHost->currentText()));
    client_ = std::make_unique<TQVX_NTRIP_Client>(host, text::Trim(S(edPort->text())), project, param);
    client_->Login = S(edUser->text());
    client_->Password = S(edPassword->text());
    if (cbHost->findText(Q(host)) < 0) cbHost->addItem(Q(host));
    entries_ = client_->GetSourceTable();
    markerScript_.clear();
    filling_ = true;
    grMountPoints->setSortingEnabled(false);
    grMountPoints->setRowCount(0);
    for (size_t i = 0; i < entries_.size(); ++i) {
        const RNTRIPSourceData& e = entries_[i];
        const int r = grMountPoints->rowCount();
        grMountPoints->insertRow(r);
        auto put = [&](int c, const QVariant& v) {
            auto* item = new QTableWidgetItem;
            item->setData(Qt::DisplayRole, v);
            // The whole text where the column cuts it (message lists, system lists).
            item->setToolTip(v.toString());
            grMountPoints->setItem(r, c, item);
        };
        put(0, static_cast<int>(i));
        put(1, Q(e.Mountpoint));
        put(2, Q(SourceFormatText(e)));
        put(3, Q(e.Details));
        put(4, Q(NameAt(kCarrierNames, e.Carrier)));
        put(5, Q(NavSystemsText(e)));
        put(6, Q(e.Country));
        put(7, QString::number(e.Lat, 'f', 2));
        put(8, QString::number(e.Lon, 'f', 2));
    }
    filling_ = false;
    if (!entries_.empty()) {
        allShown_ = false;
        setWindowTitle("NTRIP " + Q(host));
        grMountPoints->setCurrentCell(0, 1);
    }
    ShowMap();
}

namespace {

TXNV_Database* ProjectOf(const std::function<TXNV_Database*()>& own) {
    if (own) return own();
    return ReceiverShellSettings().Project ? ReceiverShellSettings().Project() : nullptr;
}

}  // namespace

void TfrmNTRIP_servers::FillRecordsets() {
    cbRecordset->clear();
    TXNV_Database* project = ProjectOf(Project);
    if (!project) return;
    auto rs = project->OpenRecordset("SELECT RecID, Name FROM Recordset ORDER BY Name");
    for (; !rs->Eof(); rs->MoveNext()) cbRecordset->addItem(Q(rs->GetString("Name")), rs->GetInteger("RecID"));
}

bool TfrmNTRIP_servers::Sending() const { return server_ && server_->Running(); }

void TfrmNTRIP_servers::SendRecordset() {
    StopSending();
    TXNV_Database* project = ProjectOf(Project);
    TXNV_Database* param = Param ? Param() : (ReceiverShellSettings().Param ? ReceiverShellSettings().Param() : nullptr);
    if (!project || cbRecordset->currentIndex() < 0) {
        lbSendState->setText("Choose a record set of the open project");
        return;
    }
    RNtripServerSettings s;
    s.Host = text::Trim(S(cbHost->currentText()));
    s.Port = text::Trim(S(edPort->text()));
    s.Mountpoint = text::Trim(S(edSendMountPoint->text()));
    s.Password = S(edSendPassword->text());
    s.Speed = cbSendFast->isChecked() ? 0 : 1;
    if (s.Host.empty() || s.Mountpoint.empty()) {
        lbSendState->setText("Name the caster and its mount point");
        return;
    }
    // the stream is written first, on this thread (the project's), and sent from the file
    const std::string file = tempFolder_ + "send.rtcm3";
    RtcmStreamSettings settings;
    settings.MsmType = cbMsm->currentText() == "MSM4" ? 4 : 7;
    try {
        TQVX_RtcmRecordsetStream stream(project, param, cbRecordset->currentData().toInt(), settings);
        stream.WriteFile(file);
    } catch (const std::exception& e) {
        lbSendState->setText(Q(std::string("Writing the stream failed: ") + e.what()));
        return;
    }
    sendEnd_.clear();
    server_ = std::make_unique<TQVX_NTRIP_Server>(s, file);
    server_->Start([this](const std::string& error) {
        QMetaObject::invokeMethod(
            this,
            [this, error] {
                sendEnd_ = error.empty() ? "done" : error;
                ShowSendState();
            },
            Qt::QueuedConnection);
    });
    btSend->setEnabled(false);
    btStopSend->setEnabled(true);
    sendTimer_->start();
    ShowSendState();
}

void TfrmNTRIP_servers::StopSending() {
    if (!server_) return;
    server_->Stop();
    if (sendEnd_.empty()) sendEnd_ = "stopped";
    ShowSendState();
}

void TfrmNTRIP_servers::ShowSendState() {
    if (!server_) return;
    const std::string counts = FormatText("%d epochs, %d bytes", server_->EpochsSent(), static_cast<int>(server_->BytesSent()));
    if (sendEnd_.empty()) {
        lbSendState->setText(Q("Sending: " + counts));
        return;
    }
    sendTimer_->stop();
    btSend->setEnabled(true);
    btStopSend->setEnabled(false);
    lbSendState->setText(Q(sendEnd_ == "done"      ? "Sent: " + counts
                           : sendEnd_ == "stopped" ? "Stopped: " + counts
                                                   : "Sending failed: " + sendEnd_));
}

int TfrmNTRIP_servers::CurrentEntry() const {
    const int row = grMountPoints->currentRow();
    if (row < 0 || !grMountPoints->item(row, 0)) return entries_.empty() ? -1 : 0;
    return grMountPoints->item(row, 0)->data(Qt::DisplayRole).toInt();
}

std::string TfrmNTRIP_servers::ShowMap() {
    const int i = CurrentEntry();
    if (entries_.empty() || i < 0 || i >= static_cast<int>(entries_.size())) return {};
    const bool all = cbShowAll->isChecked();
    if (all && allShown_ != all) {
        markerScript_.clear();
        for (size_t k = 0; k < entries_.size(); ++k) markerScript_ += MapMarkerBlock(entries_[k], static_cast<int>(k));
        ++rebuilds_;
    } else if (!all) {
        markerScript_ = MapMarkerBlock(entries_[static_cast<size_t>(i)], i);
    }
    allShown_ = all;
    const std::string page = CastersMapPage(entries_[static_cast<size_t>(i)], markerScript_, MapScriptAddress(), MapKey());
    const std::string path = tempFolder_ + "test.html";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << page;
    }
#ifdef MZ_HAVE_WEBENGINE
    static_cast<QWebEngineView*>(MapView)->load(QUrl::fromLocalFile(Q(path)));
#endif
    return path;
}

void TfrmNTRIP_servers::SortByColumn(int column) {
    ascending_ = column != sortColumn_ ? true : !ascending_;
    sortColumn_ = column;
    filling_ = true;
    grMountPoints->sortItems(column, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    filling_ = false;
}

TfrmNTRIPmpoint* TfrmNTRIP_servers::OpenStreamPage(int row) {
    if (grMountPoints->rowCount() == 0 || row < 0 || !grMountPoints->item(row, 1)) return nullptr;
    auto* page = new TfrmNTRIPmpoint(TfrmNTRIPmpoint::kCasterPage, this, pcMain);
    page->PointName = S(grMountPoints->item(row, 1)->text());
    auto* tab = new QWidget;
    auto* l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    page->setParent(tab, Qt::Widget);
    l->addWidget(page);
    page->SetTab(tab);
    const int at = pcMain->addTab(tab, Q(page->PointName));
    page->setWindowTitle(Q(page->PointName));
    page->show();
    pcMain->setCurrentIndex(at);
    return page;
}

bool PrepareWebView() {
#ifdef MZ_HAVE_WEBENGINE
    // The web view's context is shared with the widgets' one.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    if (::geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX")) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    const char* set = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    return set && *set && std::string(set) != "0";
}

TfrmNTRIP_servers* OpenCastersWindow(QWidget* owner) {
    auto* w = new TfrmNTRIP_servers(owner);
    w->show();
    return w;
}

}  // namespace qvx
