// MorvexZava: program start. Sets up the message dialogs and the
// application's exception handler, then opens the main window.
#include "QtMessageDialog.h"
#include "core/ExceptionHandler.h"
#include "core/Format.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <memory>

namespace {

// Exceptions that escape an event handler end in the application's handler
// instead of ending the program.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            qvx::HandleApplicationException(std::current_exception());
            return false;
        }
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    Application app(argc, argv);
    // The window toolkit has set the C locale from the environment; the
    // program's own number settings come from the same place.
    qvx::SetFormatSettings(qvx::FormatSettingsFromEnvironment());
    QApplication::setApplicationName(QStringLiteral("MorvexZava"));
    QApplication::setApplicationDisplayName(QStringLiteral("MorvexZava"));
    qvx::SetMessageDialogService(std::make_shared<qvx::QtMessageDialogService>());
    qvx::TXNVExceptionHandler handler;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("MorvexZava"));
    auto* label = new QLabel(QStringLiteral(
        "MorvexZava\n\nProjects cannot be opened in a window yet: the main window is not built.\n"
        "This build holds the project database and its objects, the readers of RINEX, SP3, "
        "native receiver logs, RTCM 3 and CMR, the stand-alone positions, the coordinate systems "
        "and the map objects that the main window will show."));
    label->setMargin(24);
    label->setWordWrap(true);
    window.setCentralWidget(label);
    window.resize(640, 240);
    window.show();
    return QApplication::exec();
}
