// Scopes the report writers share: the processing manager's progress window
// and the project's time mode, each set back on every path out.
#pragma once

#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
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

}  // namespace qvx::reportsupport
