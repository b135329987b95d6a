#include "fieldexchange/CeNotify.h"

namespace qvx {

THICeNotify::THICeNotify(platform::rapi::IRapi& rapi) : rapi_(rapi) {}

THICeNotify::~THICeNotify() { Unsubscribe(); }

void THICeNotify::Subscribe() {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (advised_) return;
        advised_ = true;
    }
    rapi_.SetNoticeSink([this](platform::rapi::Notice n) {
        switch (n) {
            case platform::rapi::Notice::Connected:
                OnIpAddress(rapi_.DeviceAddress());
                break;
            case platform::rapi::Notice::Disconnected:
                OnDisconnection();
                break;
            case platform::rapi::Notice::Error:
                OnError();
                break;
        }
    });
}

void THICeNotify::Unsubscribe() {
    bool was = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        was = advised_;
        advised_ = connected_ = false;
    }
    // The sink is cleared outside the lock: a notice under way may still run.
    if (was) rapi_.SetNoticeSink(nullptr);
}

std::string THICeNotify::AddressText(uint32_t a) {
    return std::to_string(a & 0xFF) + "." + std::to_string(a >> 8 & 0xFF) + "." + std::to_string(a >> 16 & 0xFF) + "." +
           std::to_string(a >> 24 & 0xFF);
}

void THICeNotify::OnIpAddress(uint32_t address) {
    std::string text;
    {
        std::lock_guard<std::mutex> g(lock_);
        address_ = text = AddressText(address);
        connected_ = true;
    }
    Fire(kConnected, text);
}

void THICeNotify::OnDisconnection() {
    std::string text;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!connected_) return;
        connected_ = false;
        text = address_;
    }
    Fire(kDisconnected, text);
}

void THICeNotify::OnError() { Fire(kError, Address()); }

void THICeNotify::Fire(int code, const std::string& address) {
    if (!OnNotice) return;
    TNoticeData d;
    d.Code = code;
    d.Address = address;
    OnNotice(d);
}

bool THICeNotify::Advised() const {
    std::lock_guard<std::mutex> g(lock_);
    return advised_;
}
bool THICeNotify::Connected() const {
    std::lock_guard<std::mutex> g(lock_);
    return connected_;
}
std::string THICeNotify::Address() const {
    std::lock_guard<std::mutex> g(lock_);
    return address_;
}

}  // namespace qvx
