#include "RtkServer.h"

#include "EngineModel.h"
#include "gnss/files/RtcmDating.h"
#include "gnss/files/RtcmEphemeris.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/LeapSeconds.h"
#include "utils/OutputCheck.h"
#include "utils/SecretFile.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace mzrtk {

namespace {

// A password from the file the user named, taken only from a file of this
// user's that no one else may read (as the processing service takes its own).
std::string ReadPassword(const std::string& path, const std::string& given) {
    if (path.empty()) return given;
    std::string password, error;
    if (!secretfile::Read(path, password, error)) throw std::runtime_error("the password file: " + error);
    return password;
}

// Outputs are opened, and emptied, before any input is read: an output that
// is also an input file, or two outputs on one file, would lose data.
void CheckOutputs(const RtkConfig& c) {
    std::vector<std::pair<std::string, std::string>> inputs, outputs;
    if (c.rover.kind == StreamUrl::Kind::File) inputs.emplace_back("the rover's input", c.rover.path);
    if (c.base.kind == StreamUrl::Kind::File) inputs.emplace_back("the base's input", c.base.path);
    for (const std::string& file : c.configFiles) inputs.emplace_back("the configuration " + file, file);
    if (!c.roverPasswordFile.empty()) inputs.emplace_back("rover-password-file", c.roverPasswordFile);
    if (!c.basePasswordFile.empty()) inputs.emplace_back("base-password-file", c.basePasswordFile);
    // A replay reads its file whole: a pipe or a device would hold the run
    // (and its stop) until its writer ends.
    for (const auto& [what, path] : inputs) {
        if (what.rfind("the ", 0) != 0) continue;  // the password files have their own check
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
    if (!s.counts.error.empty()) return t + "; stopped " + s.counts.error + ", " + pieces + " not written";
    if (s.counts.droppedPieces > 0) t += "; " + pieces + " dropped, the file could not keep up";
    return t;
}

namespace {

// The time the streams are read near (GPS seconds): the settings' date; else
// a replayed RTCM 3 file's own, as the import dates a recording (its
// ephemerides' weeks, the file time where it has none: MSM carries the time
// of week alone), told in how; else the clock (a live stream, or a UBX or
// native log, whose epochs carry their week).
double StreamTimeOf(const RtkConfig& cfg, std::string& how) {
    if (cfg.streamTime > 0) return cfg.streamTime;
    for (const auto* u : {&cfg.rover, &cfg.base}) {
        // CheckOutputs has refused a file:// input that is no regular file; a missing one has no write time.
        if (u->kind != StreamUrl::Kind::File || u->format != StreamFormat::Rtcm3) continue;
        const int64_t written = qvx::rtcm::FileWriteTime(u->path);
        if (written <= 0) continue;
        const qvx::rtcm::StreamDating d = qvx::rtcm::DateRecordedFile(u->path, written);
        if (d.Reference <= 0) continue;
        how = std::string(u == &cfg.rover ? "rover" : "base") + " file " + d.How;
        return static_cast<double>(d.Reference) / gnss::models::kTicksPerSecond;
    }
    const double utc = static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count()) -
                       315964800.0;
    return utc + gnss::models::LeapSecondsAt(std::llround(utc * gnss::models::kTicksPerSecond));
}

}  // namespace

RtkServer::RtkServer(const RtkConfig& cfg) : cfg_(cfg) {
    if (cfg_.rover.kind == StreamUrl::Kind::None) throw std::runtime_error("no rover stream (rover = ...)");
    if (cfg_.base.kind == StreamUrl::Kind::None) throw std::runtime_error("no base stream (base = ...)");
    CheckOutputs(cfg_);
    mzb::RealtimeOptions ro = cfg_.realtime;
    // A station message gives the antenna reference point itself.
    if (!ro.Engine.HaveBase) ro.Engine.BaseUp = ro.Engine.BaseEast = ro.Engine.BaseNorth = 0;
    engine_ = std::make_unique<mzb::RealtimeEngine>(ro);
    std::string dated;
    const double streamTime = StreamTimeOf(cfg_, dated);
    auto decoder = [&](bool rover) {
        auto d = std::make_unique<StreamDecoder>(streamTime, (rover ? cfg_.rover : cfg_.base).format);
        d->OnEpoch = [this, rover](mzb::ObsEpoch&& e) {
            Event ev{rover ? Event::Kind::RoverEpoch : Event::Kind::BaseEpoch};
            ev.epoch = std::move(e);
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
        return d;
    };
    roverDecoder_ = decoder(true);
    baseDecoder_ = decoder(false);
    auto notice = [this](const std::string& text) {
        Event ev{Event::Kind::Notice};
        ev.text = text;
        Push(std::move(ev));
    };
    if (!dated.empty()) notice(dated);
    rover_ = std::make_unique<Input>(
        "rover " + DescribeUrl(cfg_.rover), cfg_.rover, ReadPassword(cfg_.roverPasswordFile, cfg_.roverPassword),
        [this](const uint8_t* b, size_t n, Input::Clock::time_point) {
            if (n == 0) return roverDecoder_->Flush();
            if (roverSave_) roverSave_->Add(b, n);
            if (OnRoverBytes) OnRoverBytes(b, n);
            roverDecoder_->Feed(b, n);
        },
        notice);
    base_ = std::make_unique<Input>(
        "base " + DescribeUrl(cfg_.base), cfg_.base, ReadPassword(cfg_.basePasswordFile, cfg_.basePassword),
        [this](const uint8_t* b, size_t n, Input::Clock::time_point) {
            if (n == 0) return baseDecoder_->Flush();
            if (baseSave_) baseSave_->Add(b, n);
            if (OnBaseBytes) OnBaseBytes(b, n);
            baseDecoder_->Feed(b, n);
        },
        notice);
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
            return std::make_unique<RawStreamFile>(path, cfg_.saveQueue, [notice, role](const std::string& why) {
                notice(std::string(role) + " stream no longer saved: " + why);
            });
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string(role) + " stream: " + e.what());
        }
    };
    roverSave_ = save(cfg_.roverSaveFile, "rover");
    baseSave_ = save(cfg_.baseSaveFile, "base");
    if (cfg_.nmeaPort >= 0) nmea_ = std::make_unique<NmeaServer>(cfg_.nmeaBind, cfg_.nmeaPort, cfg_.clientQueue);
}

RtkServer::~RtkServer() {
    Stop();
    if (solver_.joinable()) solver_.join();
}

void RtkServer::Start() {
    solver_ = std::thread([this] { Solve(); });
    base_->Start();
    rover_->Start();
}

void RtkServer::Push(Event&& e) {
    std::lock_guard<std::mutex> g(lock_);
    queue_.push_back(std::move(e));
    while (queue_.size() > cfg_.eventQueue) queue_.pop_front(), ++summary_.droppedEvents;
    ready_.notify_one();
}

void RtkServer::Stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
        ready_.notify_all();
        finished_.notify_all();
    }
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
        if (cfg_.duration > 0 && std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(cfg_.duration))
            break;
        // The rover's file read to its end and everything it gave solved.
        if (rover_->Ended() && queue_.empty()) {
            g.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            g.lock();
            if (queue_.empty()) break;
            continue;
        }
        finished_.wait_for(g, std::chrono::milliseconds(50));
    }
    g.unlock();
    Stop();
    if (solver_.joinable()) solver_.join();
}

RtkSummary RtkServer::Summary() const {
    std::lock_guard<std::mutex> g(lock_);
    RtkSummary s = summary_;
    s.engine = engine_->Count();
    s.droppedNmea = nmea_ ? nmea_->Dropped() : 0;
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
            if (queue_.empty()) break;
            e = std::move(queue_.front());
            queue_.pop_front();
        }
        Handle(e);
    }
    std::lock_guard<std::mutex> g(lock_);
    done_ = true;
    finished_.notify_all();
}

void RtkServer::Handle(Event& e) {
    auto notice = [&](const std::string& text) {
        if (pos_) pos_->Write("% " + text + "\n");
        if (OnNotice) OnNotice(text);
    };
    switch (e.kind) {
        case Event::Kind::RoverEpoch: {
            const long long key = mzb::detail::EpochKey(e.epoch.Time);
            roverBytes_[key] = e.lastByte;
            // Bounded: epochs the base never came for.
            while (roverBytes_.size() > 4096) roverBytes_.erase(roverBytes_.begin());
            Output(engine_->AddRover(e.epoch));
            break;
        }
        case Event::Kind::BaseEpoch: Output(engine_->AddBase(e.epoch)); break;
        case Event::Kind::RoverEphemeris: engine_->AddEphemeris(e.ephemeris, mzb::RealtimeEngine::Source::Rover); break;
        case Event::Kind::BaseEphemeris: engine_->AddEphemeris(e.ephemeris, mzb::RealtimeEngine::Source::Base); break;
        case Event::Kind::RoverStation: engine_->SetRover(e.station.X, e.station.Y, e.station.Z); break;
        case Event::Kind::BaseStation: engine_->SetBase(e.station.X, e.station.Y, e.station.Z, e.station.Id); break;
        case Event::Kind::Notice: notice(e.text); break;
    }
    // What the engine has to tell (a base that moved, epochs without ephemerides).
    for (const auto& n : engine_->TakeNotes()) notice(n);
}

void RtkServer::Output(const std::vector<mzb::RealtimeSolution>& v) {
    for (const auto& s : v) {
        const std::string nmea = NmeaSentences(s);
        if (nmea_) nmea_->Send(nmea);
        if (nmeaFile_) nmeaFile_->Write(nmea);
        const auto now = Input::Clock::now();
        const long long key = mzb::detail::EpochKey(s.Fix.Time);
        if (const auto it = roverBytes_.find(key); it != roverBytes_.end()) {
            std::lock_guard<std::mutex> g(lock_);
            summary_.latencyMs.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
        }
        roverBytes_.erase(roverBytes_.begin(), roverBytes_.upper_bound(key));
        if (pos_) {
            if (!posHeader_)
                pos_->Write(mzb::PosHeader(true, "mzrtk", {DescribeUrl(cfg_.rover), DescribeUrl(cfg_.base)}, s.BaseX,
                                           s.BaseY, s.BaseZ));
            posHeader_ = true;
            pos_->Write(mzb::PosLine(s.Fix, s.Age));
        }
        const auto wantsGga = [](const StreamUrl& u) { return u.kind == StreamUrl::Kind::Ntrip && u.gga; };
        if (cfg_.ggaInterval > 0 && (wantsGga(cfg_.rover) || wantsGga(cfg_.base))) {
            const std::string gga = GgaSentence(s);
            if (wantsGga(cfg_.base)) base_->SetGga(gga, cfg_.ggaInterval);
            if (wantsGga(cfg_.rover)) rover_->SetGga(gga, cfg_.ggaInterval);
        }
        if (OnSolution) OnSolution(s);
    }
}

}  // namespace mzrtk
