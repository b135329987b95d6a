// Event registries: a host attaches handlers under a context value and a
// service raises the event on its serving thread. Handlers run in ascending
// order of their context value, one notification at a time per registry.
#pragma once

#include <Poco/Mutex.h>

#include <map>

namespace corvane::events {

template <typename Key, typename Handler>
class ITEvent {
public:
    virtual void Attach(Handler handler, Key context) = 0;
    virtual void Detach(Key context) = 0;

protected:
    ~ITEvent() = default;
};

namespace proxy {
template <typename Arg>
struct ProxiForMarshalHandler {
    using Handler = void (*)(const void* context, Arg argument);
    Handler handler = nullptr;
    const void* context = nullptr;
    void operator()(Arg argument) const { handler(context, argument); }
};
}  // namespace proxy
using proxy::ProxiForMarshalHandler;

template <typename Arg, typename Stored = ProxiForMarshalHandler<Arg>, typename Mutex = Poco::FastMutex>
class TEventImpl : public ITEvent<const void*, typename Stored::Handler> {
public:
    using Handler = typename Stored::Handler;

    // The first handler registered under a context stays; a later one is dropped.
    void Attach(Handler handler, const void* context) override {
        typename Mutex::ScopedLock lock(mutex_);
        handlers_.emplace(context, Stored{handler, context});
    }
    void Detach(const void* context) override {
        typename Mutex::ScopedLock lock(mutex_);
        handlers_.erase(context);
    }
    // Every handler is called, under the registry's lock; an exception from a
    // handler leaves Notify with the lock released.
    void Notify(Arg argument) {
        typename Mutex::ScopedLock lock(mutex_);
        for (const auto& entry : handlers_) entry.second(argument);
    }
    bool Empty() const {
        typename Mutex::ScopedLock lock(mutex_);
        return handlers_.empty();
    }

private:
    mutable Mutex mutex_;
    std::map<const void*, Stored> handlers_;
};

template <typename Arg, typename Mutex = Poco::FastMutex>
class TMarshalEvent : public TEventImpl<Arg, ProxiForMarshalHandler<Arg>, Mutex> {};

}  // namespace corvane::events
