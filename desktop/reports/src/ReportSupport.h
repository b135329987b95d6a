// What the report writers share: the processing manager's progress window,
// the project's time mode and the HTML writer, each set back or closed on
// every path out, and the message of a failure.
#pragma once

#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "localization/VectorGeometry.h"
#include "reports/ReportManager.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"

#include <string>

namespace qvx::reportsupport {

class ProgressScope {
public:
    ProgressScope(TQVX_ProcessManager* m, bool cancel) : m_(m) {
        if (!m_) return;
        m_->ShowProgress(GetStr(171));
        if (m_->ProgressWindow()) m_->ProgressWindow()->SetCancelEnabled(cancel);
    }
    ~ProgressScope() {
        if (m_) m_->HideProgress();
    }
    void Caption(const std::string& text) {
        if (m_ && m_->ProgressWindow()) m_->ProgressWindow()->SetCaption(text);
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    TQVX_ProcessManager* m_;
};

class TimeModeScope {
public:
    TimeModeScope(TQVX_ProcessManager* m, int mode) : p_(m ? m->Properties() : nullptr) {
        if (p_) {
            old_ = p_->TimeMode;
            p_->TimeMode = mode;
        }
    }
    ~TimeModeScope() {
        if (p_) p_->TimeMode = old_;
    }
    TimeModeScope(const TimeModeScope&) = delete;
    TimeModeScope& operator=(const TimeModeScope&) = delete;

private:
    TQVX_ProjectProperties* p_;
    int32_t old_ = 0;
};

// A failure shown through the window layer's message, else a message box.
inline void ShowReportError(const std::string& message) {
    if (ReportServices().ShowError)
        ReportServices().ShowError(message);
    else
        MessageBoxFmt("%s", {message}, MsgDlgType::Error, {MsgDlgBtn::OK});
}

// A reference point's sigmas and correlations turned to east, north and up
// at (latitude, longitude) in degrees: the point keeps covariances (m²), where
// a node keeps correlations.
inline TLocPrecision ReferencePointSigmasNEU(const TQVX_Fiducial& p, double latitude, double longitude) {
    const auto rho = [](double c, double a, double b) { return a > 0 && b > 0 ? c / (a * b) : 0.0; };
    return SigmasXYZToNEU({{p.SX, p.SY, p.SZ}, {rho(p.SXY, p.SX, p.SY), rho(p.SXZ, p.SX, p.SZ), rho(p.SYZ, p.SY, p.SZ)}},
                          latitude, longitude);
}

// The manager's HTML writer closed and freed on every path out of a writer.
class HtmlScope {
public:
    explicit HtmlScope(TQVX_ReportManager& m) : m_(m) {}
    ~HtmlScope() {
        if (m_.Html) m_.Html->Close();
        m_.Html.reset();
    }
    HtmlScope(const HtmlScope&) = delete;
    HtmlScope& operator=(const HtmlScope&) = delete;

private:
    TQVX_ReportManager& m_;
};

}  // namespace qvx::reportsupport
