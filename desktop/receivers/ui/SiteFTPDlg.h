// The download dialog of reference-station data: runs one download (station
// files, stations near positions, precise orbits) when shown, with its
// progress lines, a bar of files and a bar of the current file's bytes, and
// closes itself with OK when the download ends.
#pragma once

#include "MLangForm.h"
#include "receivers/RinexFtp.h"

#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace qvx {

class TdlgSiteFTP : public TQVX_MLang_Form {
    Q_OBJECT
public:
    using Job = std::function<RStationDownloadResult(const RStationDownloadProgress& progress)>;
    explicit TdlgSiteFTP(Job job, QWidget* owner = nullptr);

    // Runs the job (also called when the dialog is shown); its error, if any, stays in Error.
    void Run();
    RStationDownloadResult Result;
    std::string Error;

    QPlainTextEdit* mmLog;
    QProgressBar *pbFiles, *pbBytes;
    QLabel *lbFiles, *lbBytes;
    QPushButton *OKBtn, *CancelBtn;

protected:
    void showEvent(QShowEvent* e) override;

private:
    Job job_;
    bool ran_ = false, cancelled_ = false;
};

// The entry points: the dialog shown modally for the download; the result,
// or an exception with the download's error ("Nothing to do: ...").
RStationDownloadResult RunSiteDownload(const TdlgSiteFTP::Job& job, QWidget* owner = nullptr);

}  // namespace qvx
