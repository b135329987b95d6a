/*
 * Delivers numbered messages to windows through the Qt event queue, addressed by handle. A
 * MessageWindow enters itself in a shared table when built; PostMessage finds it there and queues
 * an event, and Qt later calls event() in the window's own thread, which passes the message to the
 * handler. The handler runs without the table's lock, so it may post messages itself.
 */
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QEvent>

#include <map>
#include <mutex>

namespace platform {
namespace {

class MessageEvent : public QEvent {
public:
    explicit MessageEvent(const WindowMessage& m) : QEvent(Type()), message(m) {}
    static QEvent::Type Type() {
        // Registered once, at first use; event() recognises messages by this number, so it must
        // stay the same for the whole run.
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    WindowMessage message;
};

// Live windows by handle. Posting holds the lock, and a window leaves the
// table under the lock before it is destroyed, after which Qt drops the
// events still queued for it.
struct WindowTable {
    std::mutex mutex;
    std::map<HWND, MessageWindow*> windows;
    HWND next = 1;
};

WindowTable& Table() {
    static WindowTable t;
    return t;
}

}  // namespace

MessageWindow::MessageWindow(QObject* parent, Handler handler) : QObject(parent), handler_(std::move(handler)) {
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Handles count up from 1 and are not reused, so an old handle does not reach a newer window.
    handle_ = t.next++;
    t.windows[handle_] = this;
}

MessageWindow::~MessageWindow() {
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.windows.erase(handle_);
}

bool MessageWindow::event(QEvent* e) {
    if (e->type() == MessageEvent::Type()) {
        if (handler_) handler_(static_cast<MessageEvent*>(e)->message);
        return true;
    }
    return QObject::event(e);
}

bool PostMessage(HWND window, uint32_t id, WPARAM wParam, LPARAM lParam) {
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.windows.find(window);
    if (it == t.windows.end()) return false;
    QCoreApplication::postEvent(it->second, new MessageEvent(WindowMessage{id, wParam, lParam}));
    return true;
}

void PostToAllWindows(uint32_t id, WPARAM wParam, LPARAM lParam) {
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (auto& [h, w] : t.windows) QCoreApplication::postEvent(w, new MessageEvent(WindowMessage{id, wParam, lParam}));
}

// A window may be gone before its handle is used; PostMessage then returns false.
std::vector<HWND> AllWindows() {
    auto& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    std::vector<HWND> r;
    for (auto& [h, w] : t.windows) r.push_back(h);
    return r;
}

}  // namespace platform
