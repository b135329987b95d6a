// RTCM 3 correction streams into the project. As an NTRIP 1 client the
// program fetches a caster's source table (capped in size and time) and
// reads chosen mount points, each on a thread of its own; a receiver that
// dials in can send RTCM 3 over its session too. Both feed the bytes through
// a fixed buffer into gnss/files' RTCM 3 stream reader; each decoded message is queued to
// the main thread, where the stream's saver stores it and the stream's
// window hears of it. A stream thread never waits for the main thread.
#pragma once

#include "receivers/ByteQueue.h"
#include "receivers/NtripTransport.h"
#include "receivers/SourceTable.h"
#include "receivers/StreamSaver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qvx {

inline constexpr uint32_t kStreamEndedMessage = 77777;
// A store step failed (the text says which); after kStoreFailureLimit in a
// row the stream is stopped.
inline constexpr uint32_t kStoreFailedMessage = 77778;
inline constexpr int kStoreFailureLimit = 10;
// An epoch of multiple signal messages is complete (after the message that completed it).
inline constexpr uint32_t kMsmEpochMessage = 77779;
// An epoch of legacy observation messages is complete (RtcmLegacyEpoch.h).
inline constexpr uint32_t kLegacyEpochMessage = 77780;

// What a decoded message carries to the main thread.
struct RStreamMessage {
    int Number = 0;
    RtcmObsBlock Gps, Glonass;  // kLegacyEpochMessage: the GPS and GLONASS records of one time
    rtcm::MsmEpoch Msm;         // kMsmEpochMessage: the epoch of every system's MSM
    RtcmStationBlock Station;
    RtcmDescriptorBlock Descriptor;
    gnss::models::EphemData Ephemeris{};
    bool StoreEpoch = false;
    std::string ErrorMessage, ErrorClass;  // 77777 and 77778
};

using StreamMessageHandler = std::function<void(uint32_t number, const RStreamMessage* record)>;
using StreamEpochHandler = std::function<void(const TNTRIP_SaverStatus& status)>;

// The clock of the streams (the current GPS time; tests set a recording's time).
using GpsClock = std::function<gnss::models::GpsTime()>;
GpsClock& StreamClock();

// Bytes of one stream through the fixed buffer into the stream reader; the
// decoded messages go to OnDecoded on the calling thread.
class TQVX_RTCM_Buffer {
public:
    TQVX_RTCM_Buffer(const RNTRIPSourceData& entry, gnss::models::GpsTime now);
    ~TQVX_RTCM_Buffer();
    // Raises ExpNTRIPError "Too small buffer" above 3087 bytes; returns count.
    int Write(const uint8_t* bytes, int count);
    // The end of the stream: the epochs still held go on.
    void Finish();
    std::function<void(RStreamMessage&&)> OnDecoded;
    int64_t DroppedBytes() const { return queue_.DroppedBytes(); }
    int Mode() const;
    // True once since the last call when a message was decoded.
    bool TakeDecoded();

private:
    void Message(int number);
    TQVX_ByteQueue queue_;
    rtcm::RtcmStreamReader stream_;
    bool decoded_ = false;
};

class TQVX_NTRIP_Client;

// One stream being stored: the saver on the main thread, and for a caster's
// mount point the thread that reads it.
class TQVX_MountPoint0 {
public:
    // streamTime: when the stream was recorded (a replay), 0 for now.
    TQVX_MountPoint0(const RNTRIPSourceData& entry, TNTRIP_EphemSaver& ephem, StreamEpochHandler onEpoch,
                     StreamMessageHandler onMessage, gnss::models::GpsTime streamTime = 0);
    virtual ~TQVX_MountPoint0();
    int32_t RecordsetID() const { return saver_ ? saver_->RecordsetID() : 0; }
    const RNTRIPSourceData& Entry() const { return entry_; }
    const std::string& ErrorMessage() const { return errorMessage_; }
    const std::string& ErrorClass() const { return errorClass_; }
    int StoreFailures() const { return failures_; }
    TNTRIP_DataSaver* Saver() const { return saver_.get(); }
    // On the main thread: stores one decoded message and reports it.
    void Handle(const RStreamMessage& m);
    bool Stopped() const { return stopped_; }
    // The end of the stream's thread, reported through message 77777.
    void Ended(const std::string& message, const std::string& className);

protected:
    virtual void StopForFailures(const std::string& message);

    RNTRIPSourceData entry_;
    int leapSeconds_;
    TNTRIP_EphemSaver& ephem_;
    StreamEpochHandler onEpoch_;
    StreamMessageHandler onMessage_;
    std::unique_ptr<TNTRIP_DataSaver> saver_;
    std::string errorMessage_, errorClass_;
    int failures_ = 0, failuresInRow_ = 0;
    bool stopped_ = false;
    // Queued calls of the stream reach the object only while it lives.
    std::shared_ptr<TQVX_MountPoint0*> alive_;
};

class TQVX_NTRIP_MountPoint : public TQVX_MountPoint0 {
public:
    TQVX_NTRIP_MountPoint(const RNTRIPSourceData& entry, const TQVX_NTRIP_Client& client, TNTRIP_EphemSaver& ephem,
                          StreamEpochHandler onEpoch, StreamMessageHandler onMessage);
    ~TQVX_NTRIP_MountPoint() override;
    // Asks the thread to end and waits for it (it ends within one read).
    void Stop();
    bool Running() const { return running_; }
    // The caster has answered "ICY 200 OK".
    bool Connected() const { return connected_; }

protected:
    void StopForFailures(const std::string& message) override;

private:
    void Execute(std::string host, std::string port, std::string login, std::string password);
    std::thread thread_;
    std::atomic<bool> terminate_{false}, running_{false}, connected_{false};
    std::shared_ptr<TcpSocket> socket_;
    std::mutex socketLock_;
};

class TQVX_NTRIP_Client {
public:
    // Fetches the caster's source table; failures raise.
    TQVX_NTRIP_Client(const std::string& host, const std::string& port, TXNV_Database* project, TXNV_Database* param);
    ~TQVX_NTRIP_Client();

    std::string Host, Port, Login, Password;

    // Starts storing a mount point of the source table (RTCM 3 formats only).
    void AddMountPoint(const std::string& name, StreamEpochHandler onEpoch, StreamMessageHandler onMessage);
    int FindMountPoint(const std::string& name) const;
    void RemoveMountPoint(const std::string& name);
    ASourceTable GetSourceTable() const { return sourceTable_; }
    TQVX_NTRIP_MountPoint* MountPoint(int i) const { return mountPoints_.at(static_cast<size_t>(i)).get(); }
    int MountPointCount() const { return static_cast<int>(mountPoints_.size()); }
    TNTRIP_EphemSaver& EphemSaver() const { return *ephem_; }

private:
    ASourceTable sourceTable_;
    std::vector<std::unique_ptr<TQVX_NTRIP_MountPoint>> mountPoints_;
    TNTRIP_EphemSaver* ephem_ = nullptr;
};

// A receiver's stream over its dial-in session: no thread of its own; the
// session feeds its bytes.
class TQVX_RTCM_Saver : public TQVX_MountPoint0 {
public:
    // streamTime: when the stream was recorded (a file replayed), 0 for now:
    // the week its epochs are dated in.
    TQVX_RTCM_Saver(const RNTRIPSourceData& entry, TXNV_Database* project, TXNV_Database* param, StreamEpochHandler onEpoch,
                    StreamMessageHandler onMessage, gnss::models::GpsTime streamTime = 0);
    ~TQVX_RTCM_Saver() override;
    // On the session's thread: decodes and queues.
    void Feed(const uint8_t* bytes, int count);
    // On the session's thread when the recording ends: the epoch still
    // waiting for more of its instant is queued too.
    void Finish() { buffer_.Finish(); }
    bool TakeDecoded() { return buffer_.TakeDecoded(); }

private:
    TQVX_RTCM_Buffer buffer_;
};

}  // namespace qvx
