/*
 * Shows import logs and reports, opens documents with the desktop's programs and lets the user
 * pick files. A report goes first to the desktop's program for its MIME type, found through
 * xdg-mime and checked by its desktop file, and otherwise to the program's own viewer. Both
 * windows read their file through ReadImportLogText, which settles the encoding. A function stored
 * in DesktopOpener takes the desktop's place. InstallDesktopOpeners connects the KML and report
 * code to these routes, and lastShown keeps the outcome of the latest report.
 */
#include "DesktopFiles.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "gisformats/GoogleKML.h"
#include "calculator/DopReport.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QMimeDatabase>
#include <QSettings>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <fstream>
#include <iterator>

namespace qvx {

std::string ReadImportLogText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ExceptionQVX("Can't read " + path);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The casts matter where char is signed: there the byte 0xFF reads as -1 and would not equal
    // 0xFF.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // UTF-16, little-endian after its mark; an odd last byte is cut.
        const auto* units = reinterpret_cast<const char16_t*>(bytes.data() + 2);
        // The length is in 16-bit units without the mark: a file of 7 bytes gives (7 - 2) / 2 = 2
        // units.
        return QString::fromUtf16(units, static_cast<qsizetype>((bytes.size() - 2) / 2)).toStdString();
    }
    if (bytes.starts_with(text::kUtf8Bom)) return std::string(text::WithoutUtf8Bom(bytes));
    return bytes;
}

namespace {

class ImportLogWindow : public QDialog {
public:
    explicit ImportLogWindow(QWidget* owner) : QDialog(owner) {
        setObjectName("ImportLogWindow");
        // Closing destroys the window. ShowImportLogWindow holds it in a QPointer, which turns
        // null then, so the next call builds a new one.
        setAttribute(Qt::WA_DeleteOnClose);
        resize(720, 480);
        auto* layout = new QVBoxLayout(this);
        file_ = new QLabel(this);
        file_->setObjectName("lbImportLogFile");
        file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(file_);
        text_ = new QPlainTextEdit(this);
        text_->setObjectName("meImportLog");
        text_->setReadOnly(true);
        text_->setLineWrapMode(QPlainTextEdit::NoWrap);
        text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        layout->addWidget(text_, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        // ActionRole keeps the dialog open after a click; the Close button has the reject role and
        // arrives as rejected().
        QPushButton* copy = buttons->addButton("Copy", QDialogButtonBox::ActionRole);
        copy->setObjectName("btCopyImportLog");
        connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(text_->toPlainText()); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
        layout->addWidget(buttons);
    }
    void Show(const std::string& path) {
        const QString file = QString::fromStdString(path);
        setWindowTitle("Import log - " + QFileInfo(file).fileName());
        file_->setText(file);
        // Throws when the file cannot be read. That happens before show(), so a newly made window
        // stays hidden, and the next call uses it again.
        text_->setPlainText(QString::fromStdString(ReadImportLogText(path)));
        // The last import is at the end.
        text_->moveCursor(QTextCursor::End);
        show();
        raise();
        activateWindow();
    }

private:
    QLabel* file_;
    QPlainTextEdit* text_;
};

}  // namespace

namespace {

// The program's own viewer of reports: text (UTF-16 or UTF-8 as written),
// CSV and HTML (with its pictures beside it).
class ReportViewerWindow : public QDialog {
public:
    explicit ReportViewerWindow(QWidget* owner) : QDialog(owner) {
        setObjectName("ReportViewerWindow");
        setAttribute(Qt::WA_DeleteOnClose);
        resize(900, 640);
        auto* layout = new QVBoxLayout(this);
        file_ = new QLabel(this);
        file_->setObjectName("lbReportFile");
        file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(file_);
        text_ = new QTextBrowser(this);
        text_->setObjectName("tbReport");
        text_->setOpenExternalLinks(true);
        layout->addWidget(text_, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
        QPushButton* copy = buttons->addButton("Copy", QDialogButtonBox::ActionRole);
        copy->setObjectName("btCopyReport");
        connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(text_->toPlainText()); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
        layout->addWidget(buttons);
    }
    void Show(const std::string& path) {
        const QString file = QString::fromStdString(path);
        setWindowTitle("Report - " + QFileInfo(file).fileName());
        file_->setText(file);
        const QString content = QString::fromStdString(ReadImportLogText(path));
        const QString suffix = QFileInfo(file).suffix().toLower();
        if (suffix == "html" || suffix == "htm") {
            // The HTML is set as a string and has no location of its own, so relative picture
            // names are looked up in the report's folder. The path must be set before setHtml
            // loads the document.
            text_->setSearchPaths({QFileInfo(file).absolutePath()});
            text_->setLineWrapMode(QTextEdit::WidgetWidth);
            text_->setHtml(content);
        } else {
            // The window is reused for reports of different kinds, so both branches set the wrap
            // mode; otherwise plain text shown after HTML would still wrap.
            text_->setLineWrapMode(QTextEdit::NoWrap);
            text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            text_->setPlainText(content);
        }
        show();
        raise();
        activateWindow();
    }

private:
    QLabel* file_;
    QTextBrowser* text_;
};

}  // namespace

void ShowInReportViewer(const std::string& path, QWidget* owner) {
    // One window serves successive reports until it is closed. The owner counts only when a window
    // is made; a later call with another owner does not move it.
    static QPointer<ReportViewerWindow> window;
    if (!window) window = new ReportViewerWindow(owner);
    window->Show(path);
}

bool DesktopHandlerCanStart(const std::string& desktopFile) {
    if (desktopFile.empty()) return false;
    const QString name = QString::fromStdString(desktopFile);
    const QString found = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
    // A handler named but not found: xdg-open may still know it; let it try.
    if (found.isEmpty()) return true;
    QSettings entry(found, QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    const bool terminal = entry.value("Terminal").toString().trimmed().toLower() == "true";
    if (terminal && QStandardPaths::findExecutable("x-terminal-emulator").isEmpty()) return false;
    // TryExec is optional, and an entry without it passes. A bare name is searched for in PATH,
    // and a full path may also pass by being executable.
    const QString exec = entry.value("TryExec").toString().trimmed();
    return exec.isEmpty() || !QStandardPaths::findExecutable(exec).isEmpty() || QFileInfo(exec).isExecutable();
}

namespace {
ReportShown lastShown = ReportShown::Failed;
}  // namespace

ReportShown LastReportShown() { return lastShown; }
void ForgetLastReportShown() { lastShown = ReportShown::Failed; }

ReportShown ShowReportFile(const std::string& path, QWidget* owner) {
    // Reset first, so that each early return and the catch below leave Failed behind and not the
    // result of an earlier report.
    lastShown = ReportShown::Failed;
    const QFileInfo info(QString::fromStdString(path));
    if (!info.isFile() || !info.isReadable()) return ReportShown::Failed;
    const std::string mime = QMimeDatabase().mimeTypeForFile(info).name().toStdString();
    // A replacement opener that returns false leads to the own viewer without asking the real
    // desktop. Without one, an empty handler name makes DesktopHandlerCanStart false, so openUrl
    // is not tried.
    if (DesktopOpener()) {
        if (DesktopOpener()(path, mime)) return lastShown = ReportShown::Desktop;
    } else if (DesktopHandlerCanStart(DesktopHandlerFor(mime)) &&
               QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()))) {
        return lastShown = ReportShown::Desktop;
    }
    try {
        ShowInReportViewer(path, owner);
    } catch (const std::exception&) {
        return ReportShown::Failed;
    }
    return lastShown = ReportShown::OwnViewer;
}

void ShowImportLogWindow(const std::string& path, QWidget* owner) {
    static QPointer<ImportLogWindow> window;
    if (!window) window = new ImportLogWindow(owner);
    window->Show(path);
}

// Blocks the caller while xdg-mime runs: at worst about 9 seconds, 3 to start, 5 to finish and 1
// after the kill. A failure at any step gives the same empty string as a type without a handler.
std::string DesktopHandlerFor(const std::string& mimeType) {
    QProcess query;
    query.start("xdg-mime", {"query", "default", QString::fromStdString(mimeType)});
    if (!query.waitForStarted(3000)) return {};
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return {};
    }
    // The exit code means something only after a normal exit, so the status is tested first.
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return {};
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed().toStdString();
}

bool OpenWithDesktopHandler(const std::string& path, const std::string& mimeType) {
    // The replacement's answer is final here; the desktop is not asked after a refusal.
    if (DesktopOpener()) return DesktopOpener()(path, mimeType);
    // xdg-open "succeeds" without a handler on some desktops: ask first.
    if (DesktopHandlerFor(mimeType).empty()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// Returns a reference, so callers install a replacement by assigning to it and go back to the
// desktop by assigning an empty function.
std::function<bool(const std::string& path, const std::string& mimeType)>& DesktopOpener() {
    static std::function<bool(const std::string&, const std::string&)> opener;
    return opener;
}

void InstallDesktopOpeners(QWidget* owner) {
    TQVX_GoogleKML::SetOpener(
        [](const std::string& path) { return OpenWithDesktopHandler(path, "application/vnd.google-earth.kml+xml"); });
    // The opener may outlive the owner. The QPointer then turns null, and the viewer is made
    // without a parent instead of with a dangling one.
    QPointer<QWidget> viewerOwner(owner);
    SetReportFileOpener(
        [viewerOwner](const std::string& path) { return ShowReportFile(path, viewerOwner) != ReportShown::Failed; });
}

std::vector<std::string> ChooseFilesToOpen(QWidget* owner, const std::string& title, const std::string& folder,
                                           const std::string& filter, std::string& chosenFilter) {
    QFileDialog dialog(owner, QString::fromStdString(title), QString::fromStdString(folder), QString::fromStdString(filter));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A cancelled dialog leaves chosenFilter as the caller passed it.
    if (dialog.exec() != QDialog::Accepted) return {};
    QStringList files = dialog.selectedFiles();
    // Names typed as "a" "b": the dialog gives back only those its list
    // shows and selected, so one the filter hides would be lost in silence.
    if (const auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit")) {
        const QString text = edit->text();
        QStringList typed;
        if (text.contains(u'"')) {
            const QStringList parts = text.split(u'"');
            // Splitting at the quotes puts the names at odd places: "a" "b" gives an empty part,
            // a, a blank, b and an empty part, so 1 and 3 are taken. Text without quotes is one
            // name, blanks included.
            for (qsizetype i = 1; i < parts.size(); i += 2) typed << parts[i];
        } else if (!text.trimmed().isEmpty()) {
            typed << text.trimmed();
        }
        const QDir at = dialog.directory();
        for (const QString& name : typed) {
            const QString path = QFileInfo(at.absoluteFilePath(name)).absoluteFilePath();
            // Names that are no existing file are dropped, and those the dialog already returned
            // are not added twice.
            if (QFileInfo(path).isFile() && !files.contains(path)) files << path;
        }
    }
    chosenFilter = dialog.selectedNameFilter().toStdString();
    std::vector<std::string> out;
    for (const QString& f : files) out.push_back(f.toStdString());
    return out;
}

}  // namespace qvx
