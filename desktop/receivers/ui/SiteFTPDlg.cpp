/*
 * Runs one download job on the GUI thread while a modal dialog shows its progress. RunSiteDownload
 * opens the dialog, showEvent queues Run, and Run hands the job callbacks that fill the log and
 * the two bars. Cancel only raises a flag, which the job learns from the return value of its file
 * report. The outcome stays in Result or Error, which RunSiteDownload turns into a return value,
 * an exception or an empty result.
 */
#include "SiteFTPDlg.h"

#include "FormHelpers.h"
#include "core/Exceptions.h"
#include "core/Folders.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qvx {

using formhelpers::Named;
using formhelpers::Q;

TdlgSiteFTP::TdlgSiteFTP(Job job, QWidget* owner) : TQVX_MLang_Form(owner), job_(std::move(job)) {
    setWindowTitle("FTP download");
    auto* top = new QVBoxLayout(this);
    mmLog = Named(new QPlainTextEdit(this), "mmLog");
    mmLog->setReadOnly(true);
    mmLog->setMaximumBlockCount(2000);
    top->addWidget(mmLog, 1);
    lbFiles = Named(new QLabel(this), "lbFiles");
    pbFiles = Named(new QProgressBar(this), "pbFiles");
    lbBytes = Named(new QLabel(this), "lbBytes");
    pbBytes = Named(new QProgressBar(this), "pbBytes");
    for (QWidget* w : {static_cast<QWidget*>(lbFiles), static_cast<QWidget*>(pbFiles), static_cast<QWidget*>(lbBytes),
                       static_cast<QWidget*>(pbBytes)})
        top->addWidget(w);
    auto* buttons = new QHBoxLayout;
    OKBtn = Named(new QPushButton("OK", this), "OKBtn");
    CancelBtn = Named(new QPushButton("Cancel", this), "CancelBtn");
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addSpacing(8);
    buttons->addWidget(CancelBtn);
    buttons->addStretch(1);
    top->addLayout(buttons);
    OKBtn->setEnabled(false);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, [this] {
        cancelled_ = true;
        // Before the job has started there is nothing to stop, so the dialog closes at once; later
        // the flag alone is set and Run closes the dialog.
        if (!ran_) reject();
    });
    resize(560, 420);
    FormCreated();
}

void TdlgSiteFTP::showEvent(QShowEvent* e) {
    TQVX_MLang_Form::showEvent(e);
    // The zero timer lets showEvent return before the job occupies the thread.
    if (!ran_) QTimer::singleShot(0, this, [this] { Run(); });
}

void TdlgSiteFTP::Run() {
    if (ran_) return;
    ran_ = true;
    RStationDownloadProgress p;
    p.Line = [this](const std::string& line) {
        mmLog->appendPlainText(Q(line));
        // The job blocks the event loop, so repainting and the Cancel click get through only here
        // and in the byte report.
        QCoreApplication::processEvents();
    };
    // Each bar with its label; the file report answers the Cancel button.
    auto bar = [](QProgressBar* gauge, QLabel* label, double fraction, const std::string& text) {
        // A negative fraction leaves the bar as it is, and an empty text leaves the label.
        if (fraction >= 0) gauge->setValue(progress::Percent(fraction));
        if (!text.empty()) label->setText(Q(text));
    };
    p.Files = [this, bar](double fraction, const std::string& text) {
        bar(pbFiles, lbFiles, fraction, text);
        return !cancelled_;
    };
    p.Bytes = [this, bar](double fraction, const std::string& text) {
        bar(pbBytes, lbBytes, fraction, text);
        QCoreApplication::processEvents();
    };
    try {
        Result = job_(p);
    } catch (const std::exception& e) {
        Error = e.what();
        mmLog->appendPlainText(Q(Error));
    }
    OKBtn->setEnabled(true);
    // The dialog closes itself when the download is over.
    if (isVisible()) QTimer::singleShot(0, this, [this] { cancelled_ ? reject() : accept(); });
}

RStationDownloadResult RunSiteDownload(const TdlgSiteFTP::Job& job, QWidget* owner) {
    TdlgSiteFTP dlg(job, owner);
    const int r = dlg.exec();
    // Tested before the dialog code, because a failed job that was not cancelled also ends in
    // accept().
    if (!dlg.Error.empty()) throw ExceptionQVX(dlg.Error);
    if (r != QDialog::Accepted) {
        // Cancelled: the files fetched so far go with their folder.
        if (!dlg.Result.Folder.empty()) DeleteDirTree(dlg.Result.Folder, true);
        return {};
    }
    return dlg.Result;
}

}  // namespace qvx
