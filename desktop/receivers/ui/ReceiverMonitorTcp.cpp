#include "ReceiverMonitorTcp.h"

#include "FormHelpers.h"
#include "core/ProgramDatabase.h"
#include "core/Folders.h"
#include "core/Format.h"
#include "core/MessageDialog.h"
#include "core/ProgramMessages.h"
#include "receivers/FileTransfer.h"
#include "receivers/ReceiverShell.h"

#include <QAction>
#include <QHideEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;
using formhelpers::Named;
using formhelpers::Q;
using formhelpers::S;

namespace {

struct StateLook {
    const char* text;
    int r, g, b;
};
constexpr StateLook kStates[] = {{"Waiting for download", 255, 255, 185},
                                 {"Waiting for upload", 232, 254, 180},
                                 {"Downloading", 199, 250, 254},
                                 {"Uploading", 217, 215, 255},
                                 {"Ended", 185, 255, 213},
                                 {"Error", 254, 186, 209},
                                 {"Retry", 199, 250, 254}};

// The cells of a row: mount point, file name, progress, an empty cell, state.
constexpr int kCellLeft[] = {0, 100, 300, 400, 500};
constexpr int kCellWidth[] = {100, 200, 100, 100, 100};
constexpr int kCellHeight = 17;

QDateTime DateValueToLocal(double days) {
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch.addMSecs(static_cast<qint64>(days * 86400000.0 + (days >= 0 ? 0.5 : -0.5)));
}

// A file name typed by a receiver as a name of this computer: its safe base name only.
std::string LocalName(const std::string& receiverName) {
    const std::string safe = SafeLocalFileName(receiverName);
    return safe.empty() ? std::string("file") : safe;
}

}  // namespace

const char* FileStateText(uint8_t state) { return state < std::size(kStates) ? kStates[state].text : ""; }

QColor FileStateColor(uint8_t state) {
    const StateLook& s = kStates[state < std::size(kStates) ? state : 0];
    return QColor(s.r, s.g, s.b);
}

// ---------------------------------------------------------------- rows

TQZR_File::TQZR_File(TQZR_DownloadsList& owner, bool isDownload, const RFileInfo& info, const std::string& mountpoint)
    : Owner(owner), FileInfo(info), Mountpoint(mountpoint), IsDownload(isDownload ? 1 : 0) {
    if (FileInfo.FileName.empty()) {
        const fs::path folder = fs::path(owner.DataFolder()) / "DATA" / LocalName(mountpoint);
        std::error_code ec;
        fs::create_directories(folder, ec);
        FileInfo.FileName = (folder / (LocalName(info.ShortName) + ".qrl")).string();
    }
    SetState(isDownload ? 0 : 1);
    // Every new row starts in the colour of the first state.
    Color = FileStateColor(0);
}

TQZR_File::~TQZR_File() = default;

void TQZR_File::SetState(uint8_t state) {
    State = state;
    StateText = FileStateText(state);
    Color = FileStateColor(state);
    Owner.Redraw();
}

void TQZR_File::SetRow(int row) {
    Top = TQZR_DownloadsList::kRowHeight * row;
    Owner.Redraw();
}

void TQZR_File::SetPosition(int percent) {
    Position = std::clamp(percent, 0, 100);
    Owner.Redraw();
}

// ---------------------------------------------------------------- downloads list

TQZR_DownloadsList::TQZR_DownloadsList(TQZR_QZRV_Dispatcher* dispatcher, QWidget* parent)
    : QWidget(parent), dispatcher_(dispatcher) {
    setObjectName("DownloadsList");
    setMinimumWidth(kCellLeft[4] + kCellWidth[4]);
    setFixedHeight(0);
}

TQZR_DownloadsList::~TQZR_DownloadsList() {
    for (TQZR_File* r : Rows) delete r;
}

std::string TQZR_DownloadsList::DataFolder() const {
    if (dispatcher_ && !dispatcher_->DataFolder.empty()) return dispatcher_->DataFolder.string();
    return GetTempFolder() + "RcvrsData";
}

void TQZR_DownloadsList::AddDownloadRows(const std::vector<RFileInfo>& files, bool isDownload, const std::string& mountpoint,
                                         int batch) {
    for (const RFileInfo& f : files) {
        Drawing = false;
        auto* row = new TQZR_File(*this, isDownload, f, mountpoint);
        row->Batch = batch;
        Rows.push_back(row);
        Drawing = true;
        row->SetRow(Count() - 1);
    }
    setFixedHeight(kRowHeight * Count());
}

void TQZR_DownloadsList::RemoveRow(TQZR_File* row) {
    auto it = std::find(Rows.begin(), Rows.end(), row);
    if (it == Rows.end()) return;
    const auto at = it - Rows.begin();
    Rows.erase(it);
    delete row;
    for (std::ptrdiff_t i = at; i < std::ssize(Rows); ++i) Rows[static_cast<size_t>(i)]->SetRow(static_cast<int>(i));
    setFixedHeight(kRowHeight * Count());
}

void TQZR_DownloadsList::paintEvent(QPaintEvent*) {
    if (!Drawing) return;
    QPainter p(this);
    const QPalette pal = palette();
    for (const TQZR_File* r : Rows) {
        const QString texts[] = {Q(r->Mountpoint), Q(r->FileInfo.ShortName), QString::number(r->Position) + "%", QString(),
                                 Q(r->StateText)};
        for (int c = 0; c < 5; ++c) {
            const QRect cell(kCellLeft[c], r->Top, kCellWidth[c], kCellHeight - 1);
            p.fillRect(cell, r->Color);
            // A raised edge of one pixel.
            p.setPen(pal.color(QPalette::Light));
            p.drawLine(cell.topLeft(), cell.topRight());
            p.drawLine(cell.topLeft(), cell.bottomLeft());
            p.setPen(pal.color(QPalette::Dark));
            p.drawLine(cell.bottomLeft(), cell.bottomRight());
            p.drawLine(cell.topRight(), cell.bottomRight());
            const QRect inner = cell.adjusted(1, 1, -1, -1);
            if (c == 2) {
                const int w = (kCellWidth[c] - 4) * r->Position / 100;
                const QRect bar(cell.left() + 1, cell.top() + 1, w, kCellHeight - 3);
                p.fillRect(bar, QColor(0, 0, 128));
                // The text reads white over the bar and black beside it.
                p.setClipRect(bar);
                p.setPen(Qt::white);
                p.drawText(inner, Qt::AlignCenter, texts[c]);
                p.setClipRect(QRect(bar.right() + 1, inner.top(), inner.right() - bar.right(), inner.height()));
                p.setPen(Qt::black);
                p.drawText(inner, Qt::AlignCenter, texts[c]);
                p.setClipping(false);
            } else {
                p.setPen(Qt::black);
                p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, texts[c]);
            }
        }
    }
}

// ---------------------------------------------------------------- monitor

TReceiverMonitorTcp::TReceiverMonitorTcp(QWidget* owner) : TQVX_WinMenu_Form(owner) {
    setWindowTitle("Receiver monitor");
    auto* top = new QVBoxLayout(this);
    ToolBar = Named(new QToolBar(this), "ToolBar1");
    acImport = Named(ToolBar->addAction("Import"), "acImport");
    acSaveas = Named(ToolBar->addAction("Save as..."), "acSaveas");
    acDelete = Named(ToolBar->addAction("Delete"), "acDelete");
    ToolBar->addSeparator();
    acSync = Named(ToolBar->addAction("Synchronize"), "acSync");
    acPortSettings = Named(ToolBar->addAction("Port settings"), "acPortSettings");
    top->addWidget(ToolBar);

    auto* pointRow = new QHBoxLayout;
    lbPoint = Named(new QLabel("Point", this), "lbPoint");
    cbMountPoints = Named(new QComboBox(this), "cbMountPoints");
    cbMountPoints->setEditable(true);
    cbMountPoints->setMinimumWidth(220);
    pointRow->addWidget(lbPoint);
    pointRow->addWidget(cbMountPoints, 1);
    top->addLayout(pointRow);

    ListView = Named(new QTreeWidget(this), "ListView");
    ListView->setRootIsDecorated(false);
    ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView->setHeaderLabels({"File name", "Size", "Time"});
    ListView->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView->header()->setSectionsClickable(true);
    ListView->header()->setSortIndicatorShown(false);
    top->addWidget(ListView, 2);

    gpDownloads = Named(new QGroupBox("Downloads", this), "gpDownloads");
    auto* dl = new QVBoxLayout(gpDownloads);
    DownloadsScroll = new QScrollArea(gpDownloads);
    Downloads = new TQZR_DownloadsList(nullptr, DownloadsScroll);
    DownloadsScroll->setWidget(Downloads);
    DownloadsScroll->setWidgetResizable(false);
    DownloadsScroll->setMinimumHeight(5 * TQZR_DownloadsList::kRowHeight + 4);
    dl->addWidget(DownloadsScroll);
    gpDownloads->hide();
    top->addWidget(gpDownloads, 1);
    StatusBar = Named(new QStatusBar(this), "StatusBar1");
    top->addWidget(StatusBar);

    pmFiles = Named(new QMenu(this), "pmFiles");
    pmFiles->addAction(acImport);
    pmFiles->addAction(acSaveas);
    pmFiles->addAction(acDelete);

    connect(acImport, &QAction::triggered, this, [this] { Import(); });
    connect(acSaveas, &QAction::triggered, this, [this] { SaveAs(); });
    connect(acDelete, &QAction::triggered, this, [this] { Delete(); });
    connect(acPortSettings, &QAction::triggered, this, [this] {
        if (OpenSourceTableEditor) OpenSourceTableEditor();
        FillEntries();
    });
    connect(cbMountPoints, &QComboBox::textActivated, this, [this](const QString& t) { ChooseEntry(t); });
    connect(ListView, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    connect(ListView, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmFiles->popup(ListView->viewport()->mapToGlobal(p)); });
    connect(ListView->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortBy(c); });
    UpdateActions();
    resize(720, 520);
    FormCreated();
}

TReceiverMonitorTcp::~TReceiverMonitorTcp() {
    auto& notices = TQVX_ReceiverNotices::Instance();
    notices.ToNotifyWindow = {};
    try {
        ReleaseCurrent();
    } catch (const std::exception&) {
    }
    for (const Batch& b : batches_)
        if (!b.TempFolder.empty()) DeleteDirTree(b.TempFolder, true);
}

TQZR_QZRV_Dispatcher* TReceiverMonitorTcp::Pool() const {
    if (Dispatcher) return Dispatcher();
    return &ReceiverDispatcher();
}

void TReceiverMonitorTcp::hideEvent(QHideEvent* e) {
    if (!e->spontaneous()) {
        try {
            ReleaseCurrent();
        } catch (const std::exception&) {
        }
        if (!Dispatcher) FreeReceiverShellIfIdle();
    }
    TQVX_WinMenu_Form::hideEvent(e);
}

void TReceiverMonitorTcp::showEvent(QShowEvent* e) {
    FillEntries();
    TQVX_WinMenu_Form::showEvent(e);
}

void TReceiverMonitorTcp::FillEntries() {
    const QSignalBlocker block(cbMountPoints);
    cbMountPoints->clear();
    cbMountPoints->setEditText({});
    TQZR_QZRV_Dispatcher* pool = Pool();
    if (!pool) return;
    TSourceTable& t = pool->Register();
    for (int i = 0; i < t.Count(); ++i) {
        const RNTRIPSourceData d = t.GetItems(i);
        if (!d.Mountpoint.empty()) cbMountPoints->addItem(Q(d.Mountpoint), i);
    }
    cbMountPoints->setCurrentIndex(-1);
    if (currentIndex_ >= 0) {
        const int at = cbMountPoints->findData(currentIndex_);
        if (at >= 0) cbMountPoints->setCurrentIndex(at);
    }
}

void TReceiverMonitorTcp::ReleaseCurrent() {
    if (currentIndex_ >= 0) {
        if (TQZR_QZRV_Dispatcher* pool = Pool()) pool->ReleaseMIndex(currentIndex_);
    }
    currentIndex_ = -1;
}

void TReceiverMonitorTcp::ClearList() {
    Files.clear();
    ListView->clear();
    UpdateActions();
}

void TReceiverMonitorTcp::ChooseEntry(const QString& text) {
    const int at = cbMountPoints->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0) {
        cbMountPoints->setEditText({});
        ClearList();
        return;
    }
    {
        const QSignalBlocker block(cbMountPoints);
        cbMountPoints->setCurrentIndex(at);
    }
    TQZR_QZRV_Dispatcher* pool = Pool();
    const int wanted = cbMountPoints->itemData(at).toInt();
    if (wanted != currentIndex_) {
        ReleaseCurrent();
        currentIndex_ = pool->GetMIndexByName(S(text));
    }
    if (currentIndex_ < 0) {
        MessageBoxFmt("%s", {pool->LastError()}, MsgDlgType::Error, {MsgDlgBtn::OK});
        cbMountPoints->setEditText({});
        ClearList();
        return;
    }
    Refresh();
}

uint8_t TReceiverMonitorTcp::ImportStatus(const RFileInfo& file) {
    TXNV_Database* project =
        Project ? Project() : (ReceiverShellSettings().Project ? ReceiverShellSettings().Project() : nullptr);
    if (!project) return 1;
    auto rs = project->OpenRecordsetBound(
        "SELECT F.OriginalFileSize, F.OriginalFileTime FROM RinexFiles F INNER JOIN Receiver R ON "
        "F.ReceiverID = R.ReceiverID WHERE R.ReceiverNumber = ? AND F.OriginalFileName = ?",
        {file.ReceiverIdText, file.ShortName});
    if (rs->Eof()) return 1;
    const dao::Variant size = rs->GetValue("OriginalFileSize");
    const dao::Variant time = rs->GetValue("OriginalFileTime");
    const bool sameSize = !size.IsNull() && size.AsInt64() == file.Size;
    // Times agree to the second.
    const bool sameTime = !time.IsNull() && std::abs(time.AsDouble() - file.FileTime) * 86400.0 < 0.5;
    return sameSize && sameTime ? 0 : 2;
}

void TReceiverMonitorTcp::Refresh() {
    Files.clear();
    TQZR_QZRV_Dispatcher* pool = Pool();
    std::string model;
    if (currentIndex_ >= 0 && pool) {
        try {
            ReceiverId = pool->GetReceiverId(currentIndex_);
            model = pool->GetReceiverModel(currentIndex_);
            Files = pool->GetFileList(currentIndex_);
            for (RFileInfo& f : Files) {
                if (f.ReceiverIdText.empty()) f.ReceiverIdText = ReceiverId;
                f.Reserved = ImportStatus(f);
            }
        } catch (const std::exception&) {
            // A list that cannot be read is shown empty.
            Files.clear();
        }
    }
    setWindowTitle(Q(FormatText("%s: %s", model, ReceiverId)));
    ListView->clear();
    const QStyle* st = style();
    for (size_t i = 0; i < Files.size(); ++i) {
        const RFileInfo& f = Files[i];
        auto* item = new QTreeWidgetItem(ListView);
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        item->setText(0, Q(f.ShortName));
        item->setText(1, Q(FormatText("%12d", f.Size)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, DateValueToLocal(f.FileTime).toString("yyyy-MM-dd hh:mm:ss"));
        // State images: 0 held, 1 held with another size or time, 2 not held.
        const int image = f.Reserved == 0 ? 0 : f.Reserved == 2 ? 1 : 2;
        item->setData(0, Qt::UserRole + 1, image);
        item->setIcon(0, st->standardIcon(image == 0   ? QStyle::SP_DialogApplyButton
                                          : image == 1 ? QStyle::SP_MessageBoxWarning
                                                       : QStyle::SP_FileIcon));
    }
    // The sort order stays.
    const int state = sortState_;
    if (SortColumn >= 0 && state != 0) {
        sortState_ = state == 1 ? 0 : 1;
        SortBy(SortColumn);
    }
    UpdateActions();
}

void TReceiverMonitorTcp::SortBy(int column) {
    if (column != SortColumn) sortState_ = 0;
    SortColumn = column;
    sortState_ = (sortState_ + 1) % 3;
    Descending = sortState_ == 2;
    std::vector<QTreeWidgetItem*> items;
    while (ListView->topLevelItemCount() > 0) items.push_back(ListView->takeTopLevelItem(0));
    auto file = [this](const QTreeWidgetItem* it) -> const RFileInfo& {
        return Files[static_cast<size_t>(it->data(0, Qt::UserRole).toInt())];
    };
    std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        if (sortState_ == 0) return a->data(0, Qt::UserRole).toInt() < b->data(0, Qt::UserRole).toInt();
        const RFileInfo &x = Descending ? file(b) : file(a), &y = Descending ? file(a) : file(b);
        switch (SortColumn) {
            case 0:
                return x.ShortName < y.ShortName;
            case 1:
                return x.Size < y.Size;
            default:
                return x.FileTime < y.FileTime;
        }
    });
    for (QTreeWidgetItem* it : items) ListView->addTopLevelItem(it);
    ListView->header()->setSortIndicatorShown(sortState_ != 0);
    ListView->header()->setSortIndicator(column, Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TReceiverMonitorTcp::UpdateActions() {
    const bool selected = !ListView->selectedItems().isEmpty();
    for (QAction* a : {acImport, acSaveas, acDelete}) a->setEnabled(selected);
    acSync->setEnabled(!Files.empty());
}

std::vector<RFileInfo> TReceiverMonitorTcp::SelectedFiles(const std::string& folder, bool onlyUnimported) const {
    std::vector<RFileInfo> out;
    for (int i = 0; i < ListView->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = ListView->topLevelItem(i);
        if (!it->isSelected()) continue;
        const RFileInfo& f = Files[static_cast<size_t>(it->data(0, Qt::UserRole).toInt())];
        if (onlyUnimported && f.Reserved == 0) continue;
        RFileInfo copy = f;
        copy.FileName = (fs::path(folder) / (LocalName(f.ShortName) + ".qrl")).string();
        out.push_back(copy);
    }
    return out;
}

void TReceiverMonitorTcp::Queue(std::vector<RFileInfo> files, bool import) {
    Batch b;
    b.Id = nextBatch_++;
    b.Import = import;
    ImportAfterDownload = import ? 1 : 0;
    if (import && !files.empty()) b.TempFolder = fs::path(files.front().FileName).parent_path().string();
    batches_.push_back(b);
    Downloads->AddDownloadRows(files, true, S(cbMountPoints->currentText()), b.Id);
    for (int i = Downloads->Count() - static_cast<int>(files.size()); i < Downloads->Count(); ++i)
        Downloads->Row(i)->OperationId = nextOperation_++;
    gpDownloads->show();
    auto& notices = TQVX_ReceiverNotices::Instance();
    const platform::HWND window = Handle();
    notices.ToNotifyWindow = [window](uint32_t m, uintptr_t w, intptr_t l) {
        platform::PostMessage(window, m, static_cast<platform::WPARAM>(w), static_cast<platform::LPARAM>(l));
    };
    RunNext();
}

void TReceiverMonitorTcp::SaveAs() {
    if (ListView->selectedItems().isEmpty()) return;
    const std::string start = fs::path(SelectedFiles(".", false).front().FileName).filename().string();
    const std::string filter = "QRL files (*.qrl)|*.QRL";
    const std::string chosen = SelectSaveFileName
                                   ? SelectSaveFileName(start, filter)
                                   : S(QFileDialog::getSaveFileName(this, {}, Q(start), formhelpers::QtFilter(filter)));
    if (chosen.empty()) return;
    std::vector<RFileInfo> files = SelectedFiles(fs::path(chosen).parent_path().string(), false);
    if (files.size() == 1) files[0].FileName = chosen;
    Queue(std::move(files), false);
}

void TReceiverMonitorTcp::Import() {
    if (ListView->selectedItems().isEmpty()) return;
    const std::string folder = CreateTempDir();
    std::vector<RFileInfo> files = SelectedFiles(folder, true);
    if (files.empty()) {
        DeleteDirTree(folder, true);
        return;
    }
    Queue(std::move(files), true);
}

void TReceiverMonitorTcp::Delete() {
    const std::vector<RFileInfo> files = SelectedFiles(std::string(), false);
    if (files.empty() || currentIndex_ < 0) return;
    TQZR_QZRV_Dispatcher* pool = Pool();
    auto remove = [&](const RFileInfo& f) { pool->DeleteFile(currentIndex_, f.ShortName); };
    if (files.size() == 1) {
        if (MessageBoxFmt("Do you wish to delete %s from receiver?", {files[0].ShortName}, MsgDlgType::Confirmation,
                          {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes)
            remove(files[0]);
    } else {
        const int answer = MessageBoxFmt("Do you wish to delete %d files from receiver?", {static_cast<int>(files.size())},
                                         MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No, MsgDlgBtn::All});
        if (answer == mrAll) {
            for (const RFileInfo& f : files) remove(f);
        } else if (answer == mrYes) {
            for (const RFileInfo& f : files)
                if (MessageBoxFmt("Do you wish to delete %s from receiver?", {f.ShortName}, MsgDlgType::Confirmation,
                                  {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes)
                    remove(f);
        }
    }
    Refresh();
}

void TReceiverMonitorTcp::RunNext() {
    if (running_) return;
    TQZR_QZRV_Dispatcher* pool = Pool();
    for (TQZR_File* row : Downloads->Rows) {
        if (row->State != 0) continue;
        const int index = pool->Register().IndexOfMountpoint(row->Mountpoint);
        if (index < 0) {
            row->SetState(5);
            continue;
        }
        TransferJob job;
        job.FileName = row->FileInfo.ShortName;
        job.FileSize = row->FileInfo.Size;
        job.OperationId = row->OperationId;
        try {
            if (!pool->StartDownload(index, job)) {
                // The link is busy with something else: try again shortly.
                QTimer::singleShot(500, this, [this] { RunNext(); });
                return;
            }
        } catch (const std::exception& e) {
            StatusBar->showMessage(Q(row->FileInfo.ShortName + ": " + e.what()));
            row->SetState(5);
            continue;
        }
        running_ = row;
        row->SetState(2);
        return;
    }
}

void TReceiverMonitorTcp::TransferProgress(uint32_t operationId, int64_t bytes) {
    if (!running_ || running_->OperationId != operationId) return;
    const int64_t size = running_->FileInfo.Size;
    running_->SetPosition(size > 0 ? static_cast<int>(bytes * 100 / size) : 100);
}

void TReceiverMonitorTcp::TransferEnded(uint32_t operationId, int code) {
    if (!running_ || running_->OperationId != operationId) return;
    TQZR_File* row = running_;
    running_ = nullptr;
    bool ok = code == kTransferOk;
    if (ok) {
        TQZR_QZRV_Dispatcher* pool = Pool();
        const int index = pool->Register().IndexOfMountpoint(row->Mountpoint);
        const fs::path from = index >= 0 ? pool->DownloadPath(index, row->FileInfo.ShortName) : fs::path();
        std::error_code ec;
        const fs::path to = row->FileInfo.FileName;
        if (from.empty() || !fs::exists(from, ec))
            ok = false;
        else if (fs::weakly_canonical(from, ec) != fs::weakly_canonical(to, ec)) {
            fs::create_directories(to.parent_path(), ec);
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
            if (ec) {
                StatusBar->showMessage(Q("Can't write " + to.string() + ": " + ec.message()));
                ok = false;
            }
        }
    } else {
        StatusBar->showMessage(Q(FormatText("%s: download failed (%d)", row->FileInfo.ShortName, code)));
    }
    row->SetPosition(ok ? 100 : row->Position);
    row->SetState(ok ? 4 : 5);
    FinishBatch(row->Batch);
    RunNext();
}

void TReceiverMonitorTcp::FinishBatch(int batchId) {
    auto b = std::find_if(batches_.begin(), batches_.end(), [&](const Batch& x) { return x.Id == batchId; });
    if (b == batches_.end()) return;
    std::vector<std::string> done;
    for (const TQZR_File* r : Downloads->Rows) {
        if (r->Batch != batchId) continue;
        if (r->State == 0 || r->State == 2 || r->State == 6) return;  // still running
        if (r->State == 4) done.push_back(r->FileInfo.FileName);
    }
    const Batch batch = *b;
    batches_.erase(b);
    if (batch.Import) {
        try {
            if (!done.empty() && ImportFiles) ImportFiles(done);
        } catch (const std::exception& e) {
            MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
        }
        if (!batch.TempFolder.empty()) DeleteDirTree(batch.TempFolder, true);
        Refresh();
    }
}

void TReceiverMonitorTcp::WndProc(const platform::WindowMessage& m) {
    switch (m.id) {
        case kMsgDownloadProgress:
            TransferProgress(static_cast<uint32_t>(m.wParam), static_cast<int64_t>(m.lParam));
            break;
        case kMsgDownloadEnded:
            TransferEnded(static_cast<uint32_t>(m.wParam), static_cast<int>(m.lParam));
            break;
        case kMsgSourceTableChanged: {
            TQZR_QZRV_Dispatcher* pool = Pool();
            const int i = static_cast<int>(m.wParam);
            std::string name = S(cbMountPoints->currentText());
            if (pool && i >= 0 && i < pool->Register().Count()) name = pool->Register().GetItems(i).Mountpoint;
            FillEntries();
            const int at = cbMountPoints->findText(Q(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (at >= 0 && !name.empty()) {
                cbMountPoints->setCurrentIndex(at);
                ChooseEntry(Q(name));
            } else {
                cbMountPoints->setEditText({});
                ClearList();
            }
            break;
        }
        default:
            break;
    }
    TQVX_WinMenu_Form::WndProc(m);
}

TReceiverMonitorTcp& OpenReceiverMonitor(QWidget* owner) {
    static QPointer<TReceiverMonitorTcp> monitor;
    if (!monitor) monitor = new TReceiverMonitorTcp(owner);
    return *monitor;
}

}  // namespace qvx
