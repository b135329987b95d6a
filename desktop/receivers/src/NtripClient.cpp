#include "receivers/NtripClient.h"
#include "core/DatabaseFailure.h"

#include "gnss/files/RtcmEphemeris.h"
#include "utils/Text.h"

#include "core/Format.h"
#include "core/LeapSecondsDatabase.h"
#include "core/TextRoutines.h"
#include "receivers/MainThreadQueue.h"
#include "receivers/Socket.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qvx {

namespace {

std::string ClassOf(const std::exception& e) {
    if (dynamic_cast<const ExpNTRIPError*>(&e)) return "ExpNTRIPError";
    if (dynamic_cast<const ExceptionQVX*>(&e)) return "ExceptionQVX";
    return "Exception";
}

}  // namespace

GpsClock& StreamClock() {
    static GpsClock clock = [] { return CurrentGpsTime(); };
    return clock;
}

TQVX_RTCM_Buffer::TQVX_RTCM_Buffer(const RNTRIPSourceData& entry, gnss::models::GpsTime now) : stream_(now, entry.NavSys) {
    // Each block's message number marks whether the message in hand filled it.
    stream_.OnBeforeMessage = [this](int) {
        stream_.Gps.MessageNumber = stream_.Glonass.MessageNumber = 0;
        stream_.Station.MessageNumber = stream_.Descriptor.MessageNumber = 0;
    };
    stream_.OnAfterMessage = [this](int n) { Message(n); };
    stream_.OnMsmEpoch = [this](rtcm::MsmEpoch&& e) {
        RStreamMessage m;
        m.Number = static_cast<int>(kMsmEpochMessage);
        m.StoreEpoch = true;
        m.Msm = std::move(e);
        if (OnDecoded) OnDecoded(std::move(m));
    };
    stream_.OnLegacyEpoch = [this](rtcm::LegacyEpoch&& e) {
        RStreamMessage m;
        m.Number = static_cast<int>(kLegacyEpochMessage);
        m.StoreEpoch = true;
        m.Gps = e.Gps;
        m.Glonass = e.Glonass;
        if (OnDecoded) OnDecoded(std::move(m));
    };
}

void TQVX_RTCM_Buffer::Finish() { stream_.Finish(); }

TQVX_RTCM_Buffer::~TQVX_RTCM_Buffer() = default;

int TQVX_RTCM_Buffer::Mode() const { return stream_.Mode(); }

bool TQVX_RTCM_Buffer::TakeDecoded() {
    const bool d = decoded_;
    decoded_ = false;
    return d;
}

int TQVX_RTCM_Buffer::Write(const uint8_t* bytes, int count) {
    if (count == 0) return 0;
    queue_.Write(bytes, count);
    // The stream reader keeps an incomplete frame itself; the window hands on all it holds.
    const int n = queue_.Count();
    stream_.Feed(queue_.Unread().data(), static_cast<size_t>(n));
    queue_.Consume(n);
    return count;
}

void TQVX_RTCM_Buffer::Message(int number) {
    decoded_ = true;
    const rtcm::RtcmStreamReader& p = stream_;
    RStreamMessage m;
    m.Number = number;
    bool ok = true;
    switch (number) {
        case 1003:
        case 1004:
            ok = p.Gps.MessageNumber == number;
            m.Gps = p.Gps;
            break;
        case 1011:
        case 1012:
            ok = p.Glonass.MessageNumber == number;
            m.Glonass = p.Glonass;
            break;
        case 1005:
        case 1006:
            ok = p.Station.MessageNumber == number;
            m.Station = p.Station;
            break;
        case 1008:
        case 1033:
            ok = p.Descriptor.MessageNumber == number;
            m.Descriptor = p.Descriptor;
            break;
        case 1007:
            ok = p.Descriptor.MessageNumber == number;
            m.Descriptor = p.Descriptor;
            break;
        default:
            if (rtcm::IsEphemerisMessage(number)) {
                ok = p.Ephemeris().Svprn != 0;
                m.Ephemeris = p.Ephemeris();
            }
            break;
    }
    if (!ok) m.Number = -number;  // a frame whose content did not decode: reported, not stored
    if (OnDecoded) OnDecoded(std::move(m));
}

// ---- streams ----

TQVX_MountPoint0::TQVX_MountPoint0(const RNTRIPSourceData& entry, TNTRIP_EphemSaver& ephem, StreamEpochHandler onEpoch,
                                   StreamMessageHandler onMessage, gnss::models::GpsTime streamTime)
    : entry_(entry),
      leapSeconds_(gnss::models::LeapSecondsAt(streamTime ? streamTime : StreamClock()())),
      ephem_(ephem),
      onEpoch_(std::move(onEpoch)),
      onMessage_(std::move(onMessage)),
      alive_(std::make_shared<TQVX_MountPoint0*>(this)) {
    saver_ = std::make_unique<TNTRIP_DataSaver>(entry_.Mountpoint, entry_.Index, leapSeconds_, ephem);
}

TQVX_MountPoint0::~TQVX_MountPoint0() { *alive_ = nullptr; }

void TQVX_MountPoint0::Handle(const RStreamMessage& m) {
    if (stopped_ || !saver_) return;
    try {
        ephem_.BeginBatch();
        if (m.StoreEpoch && m.Number == static_cast<int>(kMsmEpochMessage))
            saver_->StoreMsmEpoch(m.Msm);
        else if (m.StoreEpoch && m.Number == static_cast<int>(kLegacyEpochMessage))
            saver_->StoreEpoch(m.Gps, m.Glonass);
        switch (m.Number) {
            case 1005:
            case 1006:
                saver_->StoreArp(m.Station);
                break;
            case 1007:
            case 1008:
                saver_->StoreAntenna(m.Descriptor);
                break;
            case 1033:
                saver_->StoreReceiver(m.Descriptor);
                break;
            default:
                if (rtcm::IsEphemerisMessage(m.Number)) ephem_.StoreEphemeris(m.Ephemeris);
                break;
        }
        failuresInRow_ = 0;
    } catch (const std::exception& e) {
        ++failures_;
        ++failuresInRow_;
        RStreamMessage failure;
        failure.Number = m.Number;
        failure.ErrorMessage = FormatText("Storing message %d failed: %s", m.Number, DatabaseFailureText(e));
        failure.ErrorClass = ClassOf(e);
        if (onMessage_) onMessage_(kStoreFailedMessage, &failure);
        if (failuresInRow_ >= kStoreFailureLimit) {
            StopForFailures(FormatText("Storing failed %d times in a row: %s", failuresInRow_, DatabaseFailureText(e)));
            return;
        }
    }
    if (m.StoreEpoch && onEpoch_) onEpoch_(saver_->Status());
    if (onMessage_) onMessage_(static_cast<uint32_t>(m.Number), &m);
}

void TQVX_MountPoint0::Ended(const std::string& message, const std::string& className) {
    errorMessage_ = message;
    errorClass_ = className;
    RStreamMessage end;
    end.ErrorMessage = message;
    end.ErrorClass = className;
    if (onMessage_) onMessage_(kStreamEndedMessage, &end);
}

void TQVX_MountPoint0::StopForFailures(const std::string& message) {
    stopped_ = true;
    Ended(message, "ExpNTRIPError");
}

TQVX_NTRIP_MountPoint::TQVX_NTRIP_MountPoint(const RNTRIPSourceData& entry, const TQVX_NTRIP_Client& client,
                                             TNTRIP_EphemSaver& ephem, StreamEpochHandler onEpoch, StreamMessageHandler onMessage)
    : TQVX_MountPoint0(entry, ephem, std::move(onEpoch), std::move(onMessage)) {
    running_ = true;
    thread_ =
        std::thread([this, h = client.Host, p = client.Port, l = client.Login, pw = client.Password] { Execute(h, p, l, pw); });
}

TQVX_NTRIP_MountPoint::~TQVX_NTRIP_MountPoint() { Stop(); }

void TQVX_NTRIP_MountPoint::Stop() {
    terminate_ = true;
    {
        std::lock_guard<std::mutex> g(socketLock_);
        if (socket_) socket_->Shutdown();
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    *alive_ = nullptr;
}

void TQVX_NTRIP_MountPoint::StopForFailures(const std::string& message) {
    terminate_ = true;
    {
        std::lock_guard<std::mutex> g(socketLock_);
        if (socket_) socket_->Shutdown();
    }
    TQVX_MountPoint0::StopForFailures(message);
}

void TQVX_NTRIP_MountPoint::Execute(std::string host, std::string port, std::string login, std::string password) {
    std::weak_ptr<TQVX_MountPoint0*> alive = alive_;
    auto queue = [alive](std::function<void(TQVX_MountPoint0&)> call) {
        TQVX_MainThreadQueue::Instance().Post([alive, call = std::move(call)] {
            if (auto p = alive.lock(); p && *p) call(**p);
        });
    };
    std::string message, className;
    try {
        auto socket = std::make_shared<TcpSocket>(TcpSocket::Connect(host, port, 10000));
        {
            std::lock_guard<std::mutex> g(socketLock_);
            socket_ = socket;
        }
        if (terminate_) throw ExpNTRIPError("Canceled by user");
        RequestMountPoint(*socket, entry_.ConnectionType == 3 ? entry_.Source : entry_.Mountpoint, login, password);
        connected_ = true;
        TQVX_RTCM_Buffer buffer(entry_, StreamClock()());
        buffer.OnDecoded = [&](RStreamMessage&& m) {
            auto shared = std::make_shared<RStreamMessage>(std::move(m));
            queue([shared](TQVX_MountPoint0& mp) { mp.Handle(*shared); });
        };
        const std::string early = socket->TakeLeftover();
        for (size_t at = 0; at < early.size(); at += 128)
            buffer.Write(reinterpret_cast<const uint8_t*>(early.data()) + at,
                         static_cast<int>(std::min<size_t>(128, early.size() - at)));
        int errors = 0, idle = 0;
        uint8_t chunk[128];
        while (!terminate_) {
            const int ready = socket->Readable(10);
            if (ready < 0) {
                if (++errors > 10) throw ExpNTRIPError("Socket error");
                continue;
            }
            if (ready == 0) {
                if (++idle > 10000) throw ExpNTRIPError("Timeout");
                continue;
            }
            const int n = socket->Recv(chunk, sizeof chunk);
            if (n < 0) {
                if (++errors > 10) throw ExpNTRIPError("Socket error");
                continue;
            }
            errors = 0;
            if (n == 0) break;  // the caster closed the stream: a normal end
            idle = 0;
            buffer.Write(chunk, n);
        }
        if (!terminate_) buffer.Finish();
    } catch (const std::exception& e) {
        message = e.what();
        className = ClassOf(e);
    }
    {
        std::lock_guard<std::mutex> g(socketLock_);
        socket_.reset();
    }
    running_ = false;
    connected_ = false;
    // A stopped stream reports nothing more.
    if (terminate_) return;
    // Behind the stream's last messages in the queue.
    queue([message, className](TQVX_MountPoint0& mp) {
        if (!mp.Stopped()) mp.Ended(message, className);
    });
}

TQVX_NTRIP_Client::TQVX_NTRIP_Client(const std::string& host, const std::string& port, TXNV_Database* project,
                                     TXNV_Database* param)
    : Host(host), Port(port) {
    ephem_ = AcquireEphemSaver(project, param, StreamClock()());
    try {
        sourceTable_ = ParseSourceTable(FetchSourceTableText(host, port));
        for (auto& e : sourceTable_) e.Index = -1;
    } catch (...) {
        ReleaseEphemSaver();
        throw;
    }
}

TQVX_NTRIP_Client::~TQVX_NTRIP_Client() {
    mountPoints_.clear();
    ReleaseEphemSaver();
}

void TQVX_NTRIP_Client::AddMountPoint(const std::string& nameIn, StreamEpochHandler onEpoch, StreamMessageHandler onMessage) {
    const std::string name = text::Trim(nameIn);
    const RNTRIPSourceData* it = FindMountpoint(sourceTable_, name);
    if (!it) throw ExceptionQVX::CreateFmt("Mount point %s not found in source table", name);
    if (it->Format < 6 || it->Format > 8)
        throw ExceptionQVX::CreateFmt("Mount point %s format %s is not supported", name, SourceFormatName(it->Format));
    if (FindMountPoint(name) >= 0) return;
    RNTRIPSourceData entry = *it;
    entry.Index = -1;
    mountPoints_.push_back(
        std::make_unique<TQVX_NTRIP_MountPoint>(entry, *this, *ephem_, std::move(onEpoch), std::move(onMessage)));
}

int TQVX_NTRIP_Client::FindMountPoint(const std::string& name) const {
    const std::string key = text::ToLowerAscii(text::Trim(name));
    for (size_t i = 0; i < mountPoints_.size(); ++i)
        if (text::ToLowerAscii(text::Trim(mountPoints_[i]->Entry().Mountpoint)) == key) return static_cast<int>(i);
    return -1;
}

void TQVX_NTRIP_Client::RemoveMountPoint(const std::string& name) {
    const int i = FindMountPoint(name);
    if (i >= 0) mountPoints_.erase(mountPoints_.begin() + i);
}

TQVX_RTCM_Saver::TQVX_RTCM_Saver(const RNTRIPSourceData& entry, TXNV_Database* project, TXNV_Database* param,
                                 StreamEpochHandler onEpoch, StreamMessageHandler onMessage, gnss::models::GpsTime streamTime)
    : TQVX_MountPoint0(entry, *AcquireEphemSaver(project, param, streamTime ? streamTime : StreamClock()()), std::move(onEpoch),
                       std::move(onMessage), streamTime),
      buffer_(entry, streamTime ? streamTime : StreamClock()()) {
    std::weak_ptr<TQVX_MountPoint0*> alive = alive_;
    buffer_.OnDecoded = [alive](RStreamMessage&& m) {
        auto shared = std::make_shared<RStreamMessage>(std::move(m));
        TQVX_MainThreadQueue::Instance().Post([alive, shared] {
            if (auto p = alive.lock(); p && *p) (*p)->Handle(*shared);
        });
    };
}

TQVX_RTCM_Saver::~TQVX_RTCM_Saver() {
    *alive_ = nullptr;
    saver_.reset();
    ReleaseEphemSaver();
}

void TQVX_RTCM_Saver::Feed(const uint8_t* bytes, int count) {
    for (int at = 0; at < count; at += TQVX_ByteQueue::kSize)
        buffer_.Write(bytes + at, std::min(count - at, TQVX_ByteQueue::kSize));
}

}  // namespace qvx
