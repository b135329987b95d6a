// Posted window messages: numbered messages with two integer parameters,
// sent from any thread and delivered, in order, on the thread that owns the
// receiving window (the main thread), through the Qt event loop.
// A window is reached through its handle; posting to a handle whose window
// is gone fails instead of touching freed memory.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

using HWND = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;

struct WindowMessage {
    uint32_t id = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// The receiving end of posted messages. A form owns one (as a child object)
// and gives it the handler that answers its messages.
class MessageWindow : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const WindowMessage&)>;

    explicit MessageWindow(QObject* parent = nullptr, Handler handler = {});
    ~MessageWindow() override;

    HWND Handle() const { return handle_; }
    void SetHandler(Handler handler) { handler_ = std::move(handler); }

protected:
    bool event(QEvent* e) override;

private:
    HWND handle_;
    Handler handler_;
};

// Queues the message for the window; false when no such window exists.
bool PostMessage(HWND window, uint32_t id, WPARAM wParam = 0, LPARAM lParam = 0);
// Queues the message for every window that exists now.
void PostToAllWindows(uint32_t id, WPARAM wParam = 0, LPARAM lParam = 0);
// The handles of the windows that exist now, oldest first.
std::vector<HWND> AllWindows();

}  // namespace platform
