// Two optional process-wide receivers of the progress the progress windows
// show (fraction done from 0 to 1, text): one told of every update, one at
// most once a second. The program itself installs neither; they are the
// extension point for an outside listener, whose answer is not asked (a
// window's own Cancel stops its operation). Main thread only.
#pragma once

#include "utils/Progress.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <string>

namespace qvx {

extern progress::Report ProgressHook;
extern progress::Report ThrottledProgressHook;

// True at the first call and then whenever a second has passed since the
// last true answer.
bool OneSecondElapsed();

// The report a progress window gives its operation: the share sets the
// gauge, the text the label, both go on to the hooks (ForwardProgress),
// the window's events run, and the answer is "go on" until Cancel was
// pressed. It stays safe once the window is gone.
template <class Form>
progress::Report WindowReport(Form* window) {
    return [form = QPointer<Form>(window)](double fraction, const std::string& text) {
        if (!form) return true;
        if (fraction >= 0) form->Gauge->setValue(progress::Percent(fraction));
        if (!text.empty()) form->ProgressLabel->setText(QString::fromStdString(text));
        form->ForwardProgress();
        QCoreApplication::processEvents();
        return !form || !form->Cancelled;
    };
}

}  // namespace qvx
