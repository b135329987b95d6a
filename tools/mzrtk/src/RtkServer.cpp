/*
 * Turns a rover stream and a base stream into real-time positions and hands them out as a position
 * file, NMEA lines and callbacks. Bytes from each input go to its decoder, whose callbacks push
 * events into one bounded queue guarded by lock_. A single solver thread takes the events out in
 * order, feeds the engine and writes what it returns, so the state used only while solving needs
 * no lock. The constructor checks the settings, dates the streams and opens the outputs; Start
 * then launches the threads, and Wait or the destructor stops the inputs before joining the
 * solver. Notices raised outside the solver thread travel through the same queue.
 */
#include "RtkServer.h"

#include "EngineModel.h"
#include "gnss/files/RtcmDating.h"
#include "gnss/files/RtcmEphemeris.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/LeapSeconds.h"
#include "utils/OutputCheck.h"
#include "utils/SecretFile.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <fstream>
#include <set>
#include <sstream>

namespace mzrtk {

namespace {

// A password from the file the user named, taken only from a file of this
// user's that no one else may read (as the processing service takes its own).
std::string ReadPassword(const std::string& path, const std::string& given) {
    // A named file wins over the given password, which is used only when the path is empty.
    if (path.empty()) return given;
    std::string password, error;
    if (!secretfile::Read(path, password, error)) throw std::runtime_error("the password file: " + error);
    return password;
}

// Outputs are opened, and emptied, before any input is read: an output that
// is also an input file, or two outputs on one file, would lose data.
void CheckOutputs(const RtkConfig& c) {
    // Each entry is a label for the message and a path; the label's first word also decides which
    // check below applies.
    std::vector<std::pair<std::string, std::string>> inputs, outputs;
    if (c.rover.kind == StreamUrl::Kind::File) inputs.emplace_back("the rover's input", c.rover.path);
    if (c.base.kind == StreamUrl::Kind::File) inputs.emplace_back("the base's input", c.base.path);
    for (const std::string& file : c.configFiles) inputs.emplace_back("the configuration " + file, file);
    if (!c.roverPasswordFile.empty()) inputs.emplace_back("rover-password-file", c.roverPasswordFile);
    if (!c.basePasswordFile.empty()) inputs.emplace_back("base-password-file", c.basePasswordFile);
    // A replay reads its file whole: a pipe or a device would hold the run
    // (and its stop) until its writer ends.
    for (const auto& [what, path] : inputs) {
        // rfind from position 0 is a test of the prefix alone: streams and configuration files are
        // labelled "the ...", password files by their key. An input added under another label
        // would skip this check.
        if (what.rfind("the ", 0) != 0) continue;  // the password files have their own check
        // The error_code overloads do not throw, and a path that does not exist passes here, left
        // to whoever opens it.
        std::error_code ec;
        if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec))
            throw std::runtime_error(what + " " + path +
                                     " is no recorded file (file:// replays a file read whole; a live source is "
                                     "serial://, tcpcli:// or ntrip://)");
    }
    for (const auto& [key, path] : {std::pair<const char*, const std::string&>{"pos-file", c.posFile},
                                    {"nmea-file", c.nmeaFile},
                                    {"rover-save-file", c.roverSaveFile},
                                    {"base-save-file", c.baseSaveFile}}) {
        if (path.empty()) continue;
        // Each output is compared with the inputs and then with the outputs accepted before it, so
        // every pair is tested once. With pos-file and nmea-file both out.txt, pos-file is
        // accepted and the message is "nmea-file out.txt is also pos-file".
        for (const auto& [what, other] : inputs)
            if (outputcheck::SameFile(path, other)) throw std::runtime_error(std::string(key) + " " + path + " is " + what);
        for (const auto& [what, other] : outputs)
            if (outputcheck::SameFile(path, other)) throw std::runtime_error(std::string(key) + " " + path + " is also " + what);
        outputs.emplace_back(key, path);
    }
}

}  // namespace

std::string DescribeSaved(const RtkSummary::SavedStream& s) {
    std::string t = s.role + " stream saved to " + s.path + ": " + std::to_string(s.counts.written) + " bytes";
    const std::string pieces =
        std::to_string(s.counts.droppedPieces) + " pieces (" + std::to_string(s.counts.droppedBytes) + " bytes)";
    // An error outranks a slow file: the dropped pieces are then told as not written because
    // saving stopped, and the line below is not reached.
    if (!s.counts.error.empty()) return t + "; stopped " + s.counts.error + ", " + pieces + " not written";
    if (s.counts.droppedPieces > 0) t += "; " + pieces + " dropped, the file could not keep up";
    return t;
}

namespace {

// The GPS seconds of a UBX file's first epoch (RXM-RAWX or RXM-RAW, which
// carry their week), of its first 8 MiB; 0 for none.
double UbxFileTime(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d(8 << 20);
    in.read(reinterpret_cast<char*>(d.data()), static_cast<std::streamsize>(d.size()));
    // Cut to what was read: a short file keeps only its own bytes, and one that cannot be opened
    // gives an empty buffer and so a result of 0.
    d.resize(static_cast<size_t>(in.gcount()));
    // Written as a sum because the size is unsigned: size - 8 would wrap round for a file shorter
    // than 8 bytes.
    for (size_t at = 0; at + 8 < d.size();) {
        bool incomplete = false;
        const size_t n = FrameAt(d.data() + at, d.size() - at, incomplete, StreamFormat::Ubx);
        // No whole frame starts here, so the search moves on by one byte; this finds the first
        // frame after leading garbage or a damaged one.
        if (n == 0) {
            ++at;
            continue;
        }
        // The payload follows two sync bytes, the class, the message id and a two-byte length.
        const uint8_t* p = d.data() + at + 6;
        const double tow = FrameWeekSeconds(d.data() + at, n, StreamFormat::Ubx);
        if (tow >= 0) {
            // RXM-RAWX: the week at byte 8 of the payload; RXM-RAW: at byte 4.
            const int week = d[at + 3] == 0x15 ? p[8] | (p[9] << 8) : p[4] | (p[5] << 8);
            // A week of 0 or an absurd one dates nothing, and the search goes on with the next
            // frame. Week 2300 with 100 s into it gives 2300 * 604800 + 100 = 1391040100.
            if (week > 0 && week < 10000) return week * 604800.0 + tow;
        }
        at += n;
    }
    return 0;
}

// The time the streams are read near (GPS seconds): the settings' date; else
// a replayed UBX file's first epoch (its week); else a replayed RTCM 3
// file's own, as the import dates a recording (its ephemerides' weeks, the
// file time where it has none: MSM carries the time of week alone), told in
// how; else the clock (a live stream). weak: dated by no more than a file
// time or the clock, which a UBX stream's own week replaces.
double StreamTimeOf(const RtkConfig& cfg, std::string& how, bool& weak) {
    weak = false;
    // A date from the settings is final: how stays empty, so nothing is told, and weak stays
    // false, so no stream waits for a UBX epoch.
    if (cfg.streamTime > 0) return cfg.streamTime;
    // The rover's file is asked before the base's; the first to give a time dates both streams.
    for (const auto* u : {&cfg.rover, &cfg.base}) {
        if (u->kind != StreamUrl::Kind::File || u->format != StreamFormat::Ubx) continue;
        const double t = UbxFileTime(u->path);
        if (t <= 0) continue;
        const auto c = gnss::models::DecodeGpsTime(std::llround(t * gnss::models::kTicksPerSecond));
        char text[120];
        std::snprintf(text, sizeof text, "%s file dated %04d-%02d-%02d by its own UBX epochs (GPS week %d)",
                      u == &cfg.rover ? "rover" : "base", c.year, c.month, c.day, static_cast<int>(t / 604800));
        how = text;
        return t;
    }
    for (const auto* u : {&cfg.rover, &cfg.base}) {
        // CheckOutputs has refused a file:// input that is no regular file; a missing one has no write time.
        if (u->kind != StreamUrl::Kind::File || u->format != StreamFormat::Rtcm3) continue;
        const int64_t written = qvx::rtcm::FileWriteTime(u->path);
        if (written <= 0) continue;
        const qvx::rtcm::StreamDating d = qvx::rtcm::DateRecordedFile(u->path, written);
        if (d.Reference <= 0) continue;
        how = std::string(u == &cfg.rover ? "rover" : "base") + " file " + d.How;
        weak = !d.FromContent;
        return static_cast<double>(d.Reference) / gnss::models::kTicksPerSecond;
    }
    // Only the clock is left, and how stays empty, so no notice is given.
    weak = true;
    // Unix seconds less 315964800, the seconds from 1970 to the GPS epoch of 6 January 1980. GPS
    // time has no leap seconds, so those since then are added: 1 January 2020, 0 h UTC, is
    // 1577836800 - 315964800 + 18 = 1261872018.
    const double utc =
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()) -
        315964800.0;
    return utc + gnss::models::LeapSecondsAt(std::llround(utc * gnss::models::kTicksPerSecond));
}

}  // namespace

// Throws for settings that cannot run. The order matters: the inputs keep pointers to the
// decoders, so the decoders are made first, and notices pushed here wait in the queue until Start
// runs the solver.
RtkServer::RtkServer(const RtkConfig& cfg) : cfg_(cfg) {
    if (cfg_.rover.kind == StreamUrl::Kind::None) throw std::runtime_error("no rover stream (rover = ...)");
    if (cfg_.base.kind == StreamUrl::Kind::None) throw std::runtime_error("no base stream (base = ...)");
    CheckOutputs(cfg_);
    mzb::RealtimeOptions ro = cfg_.realtime;
    // A station message gives the antenna reference point itself.
    if (!ro.Engine.HaveBase) ro.Engine.BaseUp = ro.Engine.BaseEast = ro.Engine.BaseNorth = 0;
    engine_ = std::make_unique<mzb::RealtimeEngine>(ro);
    std::string dated;
    bool weak = false;
    const double streamTime = StreamTimeOf(cfg_, dated, weak);
    roverDecoder_ = MakeDecoder(true, streamTime);
    baseDecoder_ = MakeDecoder(false, streamTime);
    auto notice = [this](const std::string& text) { PushNotice(text); };
    if (!dated.empty()) notice(dated);
    // An RTCM 3 stream dated by no more than the clock or a file time beside
    // a UBX stream waits for the UBX stream's first epoch (its week), then is
    // read near it: a recording replayed through a caster is of its own day.
    const bool ubx = cfg_.rover.format == StreamFormat::Ubx || cfg_.base.format == StreamFormat::Ubx;
    rover_ = MakeInput(true, weak, ubx);
    base_ = MakeInput(false, weak, ubx);
    // Two recorded files of the same time scale on one clock.
    if (cfg_.rover.kind == StreamUrl::Kind::File && cfg_.base.kind == StreamUrl::Kind::File &&
        FramePeriod(cfg_.rover.format) == FramePeriod(cfg_.base.format)) {
        auto clock = std::make_shared<ReplayClock>(2);
        base_->ReplayWith(clock, 0);
        rover_->ReplayWith(clock, 1);
    }
    // Opened last, so a fault found above, such as an unreadable password file, leaves existing
    // output files untouched. The starting GGA comes after it because it needs the geoid made
    // there and the inputs made above.
    OpenOutputs();
    SendStartingGga();
}

// The callbacks run inside Feed, Flush or CloseEpochs, on whichever thread calls those, so they
// touch the engine never and only push events.
std::unique_ptr<StreamDecoder> RtkServer::MakeDecoder(bool rover, double streamTime) {
    const StreamFormat format = (rover ? cfg_.rover : cfg_.base).format;
    auto d = std::make_unique<StreamDecoder>(streamTime, format);
    StreamDecoder* raw = d.get();
    // first lives in the closure, so each decoder tells its systems once. raw points to the
    // decoder that owns this callback and so cannot outlast it.
    d->OnEpoch = [this, rover, raw, format, first = true](mzb::ObsEpoch&& e) mutable {
        // The first epoch of a UBX stream is kept and later ones leave it alone; the release step
        // in MakeInput redates a waiting RTCM 3 stream with it.
        if (format == StreamFormat::Ubx && ubxDate_ == 0) ubxDate_ = e.Time;
        if (first) {
            first = false;
            Event told{Event::Kind::Notice};
            told.text = DescribeSystems(rover ? "rover" : "base", format, raw->LastEpochSystems(), cfg_.realtime.Engine.Systems);
            // Pushed ahead of the epoch itself, so the notice comes out before any solution made
            // from it.
            Push(std::move(told));
        }
        Event ev{rover ? Event::Kind::RoverEpoch : Event::Kind::BaseEpoch};
        ev.epoch = std::move(e);
        // Latency is counted from here, when the decoder hands the epoch over; Output subtracts
        // this from the time the NMEA text has been passed on.
        ev.lastByte = Input::Clock::now();
        Push(std::move(ev));
    };
    d->OnEphemeris = [this, rover](const gnss::models::EphemData& e) {
        Event ev{rover ? Event::Kind::RoverEphemeris : Event::Kind::BaseEphemeris};
        ev.ephemeris = e;
        Push(std::move(ev));
    };
    // Each reason once a stream: a stream dated wrong refuses every one.
    d->OnRefusedEphemeris = [this, rover, told = std::set<std::string>()](const std::string& why) mutable {
        // The set belongs to this closure, so the rover and the base each tell the same reason
        // once.
        if (!told.insert(why).second) return;
        Event ev{Event::Kind::Notice};
        ev.text = std::string(rover ? "rover" : "base") + " stream: broadcast ephemeris refused, " + why +
                  (why == qvx::rtcm::kFarFromStreamTime ? " (is the streams' date right?)" : "");
        Push(std::move(ev));
    };
    d->OnStation = [this, rover](const StationPosition& p) {
        Event ev{rover ? Event::Kind::RoverStation : Event::Kind::BaseStation};
        ev.station = p;
        Push(std::move(ev));
    };
    d->OnReceiverType = [this, rover](const std::string& type) {
        Event ev{rover ? Event::Kind::RoverReceiver : Event::Kind::BaseReceiver};
        ev.text = type;
        Push(std::move(ev));
    };
    return d;
}

void RtkServer::PushNotice(const std::string& text) {
    Event ev{Event::Kind::Notice};
    ev.text = text;
    Push(std::move(ev));
}

// Builds one input with its byte path: save, hook, then decoder. The decoder must already exist,
// and it has to outlive the input, which holds a plain pointer to it.
std::unique_ptr<Input> RtkServer::MakeInput(bool rover, bool weak, bool ubx) {
    auto notice = [this](const std::string& text) { PushNotice(text); };
    const StreamUrl& url = rover ? cfg_.rover : cfg_.base;
    StreamDecoder* d = (rover ? roverDecoder_ : baseDecoder_).get();
    struct Held {
        bool waiting = false;
        std::string bytes;
        Input::Clock::time_point since = Input::Clock::now();
    };
    // Shared because the byte callback, release and the idle callback each hold a copy of the
    // pointer and must see the same waiting flag and bytes.
    auto held = std::make_shared<Held>();
    // With a live UBX rover and an RTCM 3 base dated by the clock, the base waits and the rover
    // does not; a UBX stream itself never waits.
    held->waiting = weak && ubx && url.format == StreamFormat::Rtcm3;
    const char* role = rover ? "rover" : "base";
    auto release = [this, d, held, role, notice] {
        held->waiting = false;
        // The date is read once, so the value tested is the value used. It is set before the kept
        // bytes are fed, as they must be decoded near the new date; with no UBX epoch yet they are
        // fed under the old one.
        if (const double t = ubxDate_; t > 0) {
            d->Redate(t);
            const auto c = gnss::models::DecodeGpsTime(std::llround(t * gnss::models::kTicksPerSecond));
            char text[160];
            std::snprintf(text, sizeof text, "%s stream dated %04d-%02d-%02d by the UBX stream's own epochs (GPS week %d)", role,
                          c.year, c.month, c.day, static_cast<int>(t / 604800));
            notice(text);
        }
        d->Feed(reinterpret_cast<const uint8_t*>(held->bytes.data()), held->bytes.size());
        held->bytes.clear();
    };
    auto in = std::make_unique<Input>(
        std::string(role) + " " + DescribeUrl(url), url,
        ReadPassword(rover ? cfg_.roverPasswordFile : cfg_.basePasswordFile, rover ? cfg_.roverPassword : cfg_.basePassword),
        [this, rover, d, held, release](const uint8_t* b, size_t n, Input::Clock::time_point) {
            // A call without bytes flushes the decoder. Held bytes are released first, or a stream
            // that ends while still waiting would lose them all.
            if (n == 0) {
                if (held->waiting) release();
                return d->Flush();
            }
            // Saved before any holding back, so the file gets the bytes as they arrive. The
            // pointer is looked up at each call because OpenOutputs fills it after this callback
            // is made.
            if (auto* save = (rover ? roverSave_ : baseSave_).get()) save->Add(b, n);
            if (const auto& hook = rover ? OnRoverBytes : OnBaseBytes) hook(b, n);
            // The limits are looked at only when bytes arrive, and the 10 s count from the making
            // of the input. The size is tested before appending, so the buffer can pass 1 MiB by
            // less than one piece.
            if (held->waiting) {
                // 10 s or 1 MiB at most: a UBX stream that gives no epoch dates nothing.
                if (ubxDate_ == 0 && held->bytes.size() < (1u << 20) &&
                    Input::Clock::now() - held->since < std::chrono::seconds(10)) {
                    held->bytes.append(reinterpret_cast<const char*>(b), n);
                    return;
                }
                // Empties the buffer into the decoder first; the piece just read follows below,
                // which keeps the stream in order.
                release();
            }
            d->Feed(b, n);
        },
        notice);
    in->OnIdle([d, held] {
        // While bytes are held the decoder has been fed nothing, so there is no epoch to close.
        if (!held->waiting) d->CloseEpochs();
    });
    return in;
}

void RtkServer::OpenOutputs() {
    auto notice = [this](const std::string& text) { PushNotice(text); };
    if (!cfg_.posFile.empty()) {
        pos_ = std::make_unique<LineFile>(cfg_.posFile);
        if (!pos_->Ok()) throw std::runtime_error("cannot write " + cfg_.posFile);
    }
    if (!cfg_.nmeaFile.empty()) {
        nmeaFile_ = std::make_unique<LineFile>(cfg_.nmeaFile);
        if (!nmeaFile_->Ok()) throw std::runtime_error("cannot write " + cfg_.nmeaFile);
    }
    auto save = [&](const std::string& path, const char* role) -> std::unique_ptr<RawStreamFile> {
        if (path.empty()) return nullptr;
        try {
            // The callback copies notice because the file can call it long after this function has
            // returned; role points to a string literal.
            return std::make_unique<RawStreamFile>(path, cfg_.saveQueue, [notice, role](const std::string& why) {
                notice(std::string(role) + " stream no longer saved: " + why);
            });
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string(role) + " stream: " + e.what());
        }
    };
    roverSave_ = save(cfg_.roverSaveFile, "rover");
    baseSave_ = save(cfg_.baseSaveFile, "base");
    // Port 0 is a valid setting, a free port, so only a negative one means no server.
    if (cfg_.nmeaPort >= 0) nmea_ = std::make_unique<NmeaServer>(cfg_.nmeaBind, cfg_.nmeaPort, cfg_.clientQueue);
    // The position file does not use the geoid, so a run with that output alone never makes one.
    if (!cfg_.nmeaFile.empty() || cfg_.nmeaPort >= 0 || WantsGga()) geoid_ = std::make_unique<Geoid>();
}

void RtkServer::SendStartingGga() {
    // A network caster is told the rover's position from the start.
    if (WantsGga() && cfg_.realtime.HaveRover) {
        // Called from the constructor, before the solver thread exists, so SendGga can be used
        // directly. The time is the clock's, as no epoch has been read yet.
        mzb::RealtimeSolution at;
        at.Fix.X = cfg_.realtime.RoverX, at.Fix.Y = cfg_.realtime.RoverY, at.Fix.Z = cfg_.realtime.RoverZ;
        const double utc =
            static_cast<double>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count()) -
            315964800.0;
        at.Fix.Time = utc + gnss::models::LeapSecondsAt(std::llround(utc * gnss::models::kTicksPerSecond));
        SendGga(at);
    }
}

std::string DescribeSystems(const char* role, StreamFormat format, const std::map<char, int>& systems, const std::string& used) {
    static const std::map<char, const char*> kNames = {{'G', "GPS"},  {'R', "GLONASS"}, {'E', "Galileo"}, {'C', "BeiDou"},
                                                       {'J', "QZSS"}, {'S', "SBAS"},    {'I', "NavIC"}};
    // A letter without a name is shown as it is.
    auto name = [](char l) {
        const auto it = kNames.find(l);
        return it != kNames.end() ? std::string(it->second) : std::string(1, l);
    };
    std::string t = std::string(role) + " stream (" +
                    (format == StreamFormat::Ubx   ? "u-blox UBX"
                     : format == StreamFormat::Qrl ? "native log"
                                                   : "RTCM 3") +
                    "): its first epoch ";
    // Each system goes to one of three lists. For E 6, G 9, J 2 with "GR" chosen: GPS is solved,
    // Galileo is left out by the systems chosen, and QZSS is not solved whatever the settings say.
    std::string taken, settings, engine;
    bool firstOne = true;
    for (const auto& [l, n] : systems) {
        t += (firstOne ? "" : ", ") + name(l) + " " + std::to_string(n);
        firstOne = false;
        const bool solvable = l == 'G' || l == 'R' || l == 'E' || l == 'C';
        auto& list = !solvable ? engine : used.find(l) == std::string::npos ? settings : taken;
        list += (list.empty() ? "" : ", ") + name(l);
    }
    if (systems.empty()) t += "has no satellite";
    t += "; solved with " + (taken.empty() ? std::string("none of them") : taken);
    if (!settings.empty()) t += "; " + settings + " left out by the systems chosen (" + used + ")";
    if (!engine.empty()) t += "; " + engine + " not solved (GPS, GLONASS, Galileo and BeiDou are)";
    return t;
}

// Joins after Stop, since a thread still joinable when destroyed ends the program. It is not
// joinable when Start was never called or Wait has joined it already.
RtkServer::~RtkServer() {
    Stop();
    if (solver_.joinable()) solver_.join();
}

void RtkServer::Start() {
    // Started before the inputs, so the queue is being drained when the first events come.
    solver_ = std::thread([this] { Solve(); });
    base_->Start();
    rover_->Start();
}

// Called by the decoders' callbacks and by notices from any thread; does not wait for the solver.
void RtkServer::Push(Event&& e) {
    std::lock_guard<std::mutex> g(lock_);
    // When the solver falls behind, the oldest event goes, whatever its kind: with a limit of 4096
    // the 4097th waiting event pushes out the first, and the summary counts it.
    queue_.push_back(std::move(e));
    while (queue_.size() > cfg_.eventQueue) queue_.pop_front(), ++summary_.droppedEvents;
    ready_.notify_one();
}

void RtkServer::Stop() {
    {
        // lock_ is let go before the inputs are stopped: their callbacks take it in Push, and
        // waiting for them while holding it could block for good.
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
        ready_.notify_all();
        finished_.notify_all();
    }
    // Wait and the destructor both come here, so the calls are taken one at a time.
    std::lock_guard<std::mutex> g(stopLock_);
    if (rover_) rover_->Stop();
    if (base_) base_->Stop();
    // The inputs are done: what they read is written out.
    if (roverSave_) roverSave_->Close();
    if (baseSave_) baseSave_->Close();
}

void RtkServer::Wait() {
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        if (stop_ || done_) break;
        // Measured on the steady clock, which a change of the system time does not move.
        if (cfg_.duration > 0 && std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(cfg_.duration)) break;
        // An input that stopped for a reason trying again would repeat.
        if (rover_->Failed() || base_->Failed()) break;
        // The rover's file read to its end and everything it gave solved.
        if (rover_->Ended() && queue_.empty()) {
            // An empty queue does not prove the end: the last events may still be on their way.
            // The lock is released for 100 ms so that they can be pushed, and the run ends only if
            // the queue is empty again.
            g.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            g.lock();
            if (queue_.empty()) break;
            continue;
        }
        // Only Stop and the solver's end signal this condition; the duration and the inputs'
        // states are seen by looking again every 50 ms.
        finished_.wait_for(g, std::chrono::milliseconds(50));
    }
    // Stop takes lock_ itself, and a std::mutex locked twice by one thread would hang.
    g.unlock();
    Stop();
    if (solver_.joinable()) solver_.join();
}

// The solver's part is copied under lock_, which also guards the writes in Push and Output. If
// both inputs failed, the rover's reason is the one given.
RtkSummary RtkServer::Summary() const {
    std::lock_guard<std::mutex> g(lock_);
    RtkSummary s = summary_;
    s.engine = engine_->Count();
    s.droppedNmea = nmea_ ? nmea_->Dropped() : 0;
    s.failure = rover_->Failed() ? rover_->Failure() : base_->Failed() ? base_->Failure() : std::string();
    if (roverSave_) s.saved.push_back({"rover", roverSave_->Path(), roverSave_->Count()});
    if (baseSave_) s.saved.push_back({"base", baseSave_->Path(), baseSave_->Count()});
    return s;
}

void RtkServer::Solve() {
    for (;;) {
        Event e;
        {
            std::unique_lock<std::mutex> g(lock_);
            ready_.wait(g, [&] { return stop_ || !queue_.empty(); });
            // Tests the queue and not stop_, so events still queued when Stop is called are
            // handled before the thread ends.
            if (queue_.empty()) break;
            e = std::move(queue_.front());
            queue_.pop_front();
        }
        // Handled without the lock, so the inputs can go on pushing while the engine computes.
        Handle(e);
    }
    std::lock_guard<std::mutex> g(lock_);
    done_ = true;
    finished_.notify_all();
}

// For the solver thread only, since it writes the position file directly; others use PushNotice.
// The percent sign sets the text apart from solution lines.
void RtkServer::Notice(const std::string& text) {
    if (pos_) pos_->Write("% " + text + "\n");
    if (OnNotice) OnNotice(text);
}

bool RtkServer::WantsGga() const {
    const auto wants = [](const StreamUrl& u) { return u.kind == StreamUrl::Kind::Ntrip && u.gga; };
    return cfg_.ggaInterval > 0 && (wants(cfg_.rover) || wants(cfg_.base));
}

void RtkServer::SendGga(const mzb::RealtimeSolution& s) {
    if (!WantsGga()) return;
    const auto wants = [](const StreamUrl& u) { return u.kind == StreamUrl::Kind::Ntrip && u.gga; };
    // NaN stands for an unknown separation; the sentence then gives the height above the
    // ellipsoid.
    double separation = std::numeric_limits<double>::quiet_NaN();
    if (geoid_) {
        const auto g = gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, s.Fix.X,
                                                    s.Fix.Y, s.Fix.Z);
        separation = geoid_->Separation(static_cast<double>(g.lat) * 180 / M_PI, static_cast<double>(g.lon) * 180 / M_PI);
    }
    const std::string gga = GgaSentence(s, separation);
    if (wants(cfg_.base)) base_->SetGga(gga, cfg_.ggaInterval);
    if (wants(cfg_.rover)) rover_->SetGga(gga, cfg_.ggaInterval);
}

void RtkServer::Handle(Event& e) {
    auto notice = [&](const std::string& text) { Notice(text); };
    switch (e.kind) {
        case Event::Kind::RoverEpoch: {
            // An integer key made from the epoch's time lets Output find this entry again from the
            // solution's time.
            const long long key = mzb::detail::EpochKey(e.epoch.Time);
            roverBytes_[key] = e.lastByte;
            // Bounded: epochs the base never came for.
            while (roverBytes_.size() > 4096) roverBytes_.erase(roverBytes_.begin());
            // Before the first solution a network caster is told the rover's
            // own single point, anew every interval (a rover-position given
            // serves until the first of them).
            if (WantsGga() && !solved_ && e.epoch.Time - lastPointGga_ >= cfg_.ggaInterval) {
                // The interval is counted in epoch time, so a replayed file keeps its own pace:
                // after a point at 100 s with an interval of 10, the next is due at 110 s. A
                // failed try leaves lastPointGga_ alone, so the next epoch tries again.
                mzb::RealtimeSolution at;
                if (engine_->SinglePoint(e.epoch, at.Fix.X, at.Fix.Y, at.Fix.Z)) {
                    at.Fix.Time = e.epoch.Time;
                    SendGga(at);
                    lastPointGga_ = e.epoch.Time;
                } else if (lastPointGga_ < -1e29 && !cfg_.realtime.HaveRover && ++roverEpochsWithoutPoint_ == 30 &&
                           !toldNoPoint_) {
                    // Told at the 30th epoch without a point, and once. A single success before
                    // that sets lastPointGga_, which ends the counting.
                    toldNoPoint_ = true;
                    notice(
                        "no position to tell the caster yet: 30 rover epochs gave no single point (the rover's "
                        "stream brings no ephemerides, or too few satellites); a network mount point sends nothing "
                        "before it has one: give rover-position X Y Z");
                }
            }
            // Either stream's epoch can bring solutions, so the results of AddRover and AddBase
            // both go through Output.
            Output(engine_->AddRover(e.epoch));
            break;
        }
        case Event::Kind::BaseEpoch:
            Output(engine_->AddBase(e.epoch));
            break;
        case Event::Kind::RoverEphemeris:
            engine_->AddEphemeris(e.ephemeris, mzb::RealtimeEngine::Source::Rover);
            break;
        case Event::Kind::BaseEphemeris:
            engine_->AddEphemeris(e.ephemeris, mzb::RealtimeEngine::Source::Base);
            break;
        case Event::Kind::RoverStation:
            engine_->SetRover(e.station.X, e.station.Y, e.station.Z);
            break;
        case Event::Kind::BaseStation:
            engine_->SetBase(e.station.X, e.station.Y, e.station.Z, e.station.Id);
            break;
        case Event::Kind::RoverReceiver:
            engine_->SetReceiverType(mzb::RealtimeEngine::Source::Rover, e.text);
            break;
        case Event::Kind::BaseReceiver:
            engine_->SetReceiverType(mzb::RealtimeEngine::Source::Base, e.text);
            break;
        case Event::Kind::Notice:
            notice(e.text);
            break;
    }
    // What the engine has to tell (a base that moved, epochs without ephemerides).
    for (const auto& n : engine_->TakeNotes()) notice(n);
}

void RtkServer::Output(const std::vector<mzb::RealtimeSolution>& v) {
    for (const auto& s : v) {
        double separation = std::numeric_limits<double>::quiet_NaN();
        if (geoid_) {
            const auto g = gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis,
                                                        s.Fix.X, s.Fix.Y, s.Fix.Z);
            separation = geoid_->Separation(static_cast<double>(g.lat) * 180 / M_PI, static_cast<double>(g.lon) * 180 / M_PI);
            if (!std::isfinite(separation) && !toldGeoid_) {
                toldGeoid_ = true;
                Notice("no geoid model (" + geoid_->Where() +
                       " cannot be read): GGA gives the height above the ellipsoid, its geoid separation empty");
            }
        }
        // Ends the single-point GGA in Handle; from here the casters are told the solved position.
        solved_ = true;
        const std::string nmea = NmeaSentences(s, separation);
        if (nmea_) nmea_->Send(nmea);
        if (nmeaFile_) nmeaFile_->Write(nmea);
        const auto now = Input::Clock::now();
        const long long key = mzb::detail::EpochKey(s.Fix.Time);
        if (const auto it = roverBytes_.find(key); it != roverBytes_.end()) {
            // Only latencyMs needs the lock, as Summary copies it from another thread; roverBytes_
            // is touched by the solver thread alone.
            std::lock_guard<std::mutex> g(lock_);
            summary_.latencyMs.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
        }
        // Drops this epoch and every older one, solved or not: of keys 10, 11 and 12, a solution
        // for 11 leaves 12. A second solution for the same epoch adds no latency.
        roverBytes_.erase(roverBytes_.begin(), roverBytes_.upper_bound(key));
        if (pos_) {
            // The header waits for the first solution because the base coordinates it shows come
            // from there.
            if (!posHeader_)
                pos_->Write(
                    mzb::PosHeader(true, "mzrtk", {DescribeUrl(cfg_.rover), DescribeUrl(cfg_.base)}, s.BaseX, s.BaseY, s.BaseZ));
            posHeader_ = true;
            pos_->Write(mzb::PosLine(s.Fix, s.Age));
        }
        SendGga(s);
        if (OnSolution) OnSolution(s);
    }
}

}  // namespace mzrtk
