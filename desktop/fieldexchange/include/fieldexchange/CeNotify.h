// The cable road's connection notices: the connection manager's connect
// (with the device's address), disconnect and error reports turned into
// notices 1, 0 and 7 for one handler. A disconnect is reported only after a
// connect; an error always, leaving the connection state as it was.
#pragma once

#include <platform/Rapi.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace qvx {

struct TNoticeData {
    int Kind = 1;
    int Code = 0;
    std::string Address;
    int Reserved = 0;
};

class THICeNotify {
public:
    static constexpr int kDisconnected = 0, kConnected = 1, kError = 7;

    explicit THICeNotify(platform::rapi::IRapi& rapi);
    ~THICeNotify();
    THICeNotify(const THICeNotify&) = delete;
    THICeNotify& operator=(const THICeNotify&) = delete;

    // Subscribing twice subscribes once.
    void Subscribe();
    void Unsubscribe();

    // The connection manager's reports. Notices reach the handler on the
    // thread that reports them (the device's watching thread).
    void OnIpAddress(uint32_t address);
    void OnDisconnection();
    void OnError();

    bool Advised() const;
    bool Connected() const;
    std::string Address() const;

    // The dotted form of an address, its lowest byte first.
    static std::string AddressText(uint32_t address);

    std::function<void(const TNoticeData&)> OnNotice;

private:
    void Fire(int code, const std::string& address);

    platform::rapi::IRapi& rapi_;
    mutable std::mutex lock_;
    bool advised_ = false;
    bool connected_ = false;
    std::string address_;
};

}  // namespace qvx
