/*
 * Reads one stream per Input on a thread of its own, from a file, a serial port or a socket, and
 * hands the bytes to the sink. Run picks the reader by the URL's kind; the readers call the sink,
 * idle and notice callbacks on that thread. Files replayed together share a ReplayClock: a party
 * calls Ready once, Turn before its timed frames, and Leave at its end. A socket input reconnects
 * until it is stopped or Fail records its reason.
 */
#include "Inputs.h"

#include "StreamDecode.h"

#include "receivers/NtripTransport.h"
#include "receivers/Socket.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <vector>

namespace mzrtk {

namespace {

constexpr int kConnectTimeoutMs = 5000;

// Rates outside this list open the port at 115200: 57600 gives B57600, but 14400 gives B115200.
speed_t BaudOf(int b) {
    switch (b) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return B115200;
    }
}

}  // namespace

Input::Input(std::string name, StreamUrl url, std::string password, Sink sink, Notice notice)
    : name_(std::move(name)),
      url_(std::move(url)),
      password_(std::move(password)),
      sink_(std::move(sink)),
      notice_(std::move(notice)) {}

Input::~Input() { Stop(); }

// The thread reads the callbacks and the replay clock without a lock, so they must be in place
// before this call.
void Input::Start() {
    thread_ = std::thread([this] { Run(); });
}

// stop_ is raised before the lock, so the thread winds down even while another caller holds the
// join. Not for the input's own callbacks: a thread cannot join itself.
void Input::Stop() {
    stop_ = true;
    // A signal's stop and the run's own end come on two threads; joining
    // one thread twice at once left both waiting for ever.
    std::lock_guard<std::mutex> g(joinLock_);
    if (thread_.joinable()) thread_.join();
}

// May be called while the stream runs. An interval of 0 or less ends the periodic sending, but the
// sentence still goes into the next NTRIP request.
void Input::SetGga(const std::string& sentence, double interval) {
    std::lock_guard<std::mutex> g(ggaLock_);
    gga_ = sentence;
    ggaInterval_ = interval;
}

void Input::Run() {
    try {
        switch (url_.kind) {
            case StreamUrl::Kind::File:
                ReadFile();
                break;
            case StreamUrl::Kind::Serial:
                ReadSerial();
                break;
            default:
                ReadSocketStreams();
                break;
        }
    } catch (const std::exception& e) {
        notice_(name_ + ": " + e.what());
    }
    ended_ = true;
}

ReplayClock::ReplayClock(size_t parties) : next_(parties, -1e300), ready_(parties, false), left_(parties, false) {}

// Waits until the other parties are ready or gone, so that Turn compares known times. Returns the
// seconds the caller must add to its own times; a file without timed frames passes infinity and
// gets 0.
double ReplayClock::Ready(size_t who, double first, double period, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> g(lock_);
    double shift = 0;
    if (std::isfinite(first)) {
        if (!haveReference_) {
            haveReference_ = true, reference_ = first, period_ = period;
        } else if (period == period_) {
            // A file that starts after the period's end of the other's (a new week).
            shift = std::round((reference_ - first) / period) * period;
        }
        // With a period of 604800 s, a reference of 604790 and a first time of 5, round(604785 /
        // 604800) is 1: the file moves to 604805, 15 s after the other. Files of different periods
        // are not shifted.
        first += shift;
    }
    next_[who] = first;
    ready_[who] = true;
    changed_.notify_all();
    // The 50 ms limit is there for stop: raising it does not notify changed_, so the flag has to
    // be polled.
    while (!changed_.wait_for(g, std::chrono::milliseconds(50), [&] {
        for (size_t j = 0; j < ready_.size(); ++j)
            if (!ready_[j] && !left_[j]) return false;
        return true;
    }))
        if (stop) break;
    // The first thread through sets the start for all. With first times 100 and 160, start_ is
    // 160: frames up to 160 go unpaced, in order, and at speed 2 the frame at 190 is due 15 s
    // after wallStart_.
    if (!started_) {
        // The common start: the later of the first times.
        started_ = true;
        double later = -1e300;
        for (size_t j = 0; j < next_.size(); ++j)
            if (!left_[j] && std::isfinite(next_[j])) later = std::max(later, next_[j]);
        start_ = later > -1e299 ? later : 0;
        wallStart_ = std::chrono::steady_clock::now();
    }
    return shift;
}

// Blocks until no remaining party has an earlier frame; equal times go to the lower index, so two
// parties cannot wait for each other. next_ keeps t until this party's next Turn or Leave, which
// holds the others back while the caller feeds its sink. False means stopped.
bool ReplayClock::Turn(size_t who, double t, double speed, const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> g(lock_);
    next_[who] = t;
    changed_.notify_all();
    for (;;) {
        if (stop) return false;
        bool mine = true;
        for (size_t j = 0; j < next_.size() && mine; ++j)
            if (j != who && !left_[j] && (next_[j] < t || (next_[j] == t && j < who))) mine = false;
        if (mine) break;
        changed_.wait_for(g, std::chrono::milliseconds(50));
    }
    if (!(speed > 0) || t <= start_) return true;
    const auto due = wallStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>((t - start_) / speed));
    g.unlock();
    while (!stop && std::chrono::steady_clock::now() < due)
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(due - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
    return !stop;
}

// Without this, the last time the party announced would hold back the others' later frames until
// they are stopped.
void ReplayClock::Leave(size_t who) {
    std::lock_guard<std::mutex> g(lock_);
    left_[who] = true;
    changed_.notify_all();
}

// Frame by frame, each timed frame with the frames and bytes after it up to
// the next timed one: paced, a frame later than the start waits until as
// much time has passed (over the speed); two files replayed together go in
// the order of their times on one clock (ReplayClock). Where a frame is
// followed by none for more than kIdle of the file's time, the stream
// pauses there (OnIdle).
void Input::ReadFile() {
    // Declared before the file is opened, so that Leave runs on every way out, also when the open
    // throws; the other parties would otherwise keep waiting in Ready.
    struct Leaving {
        ReplayClock* clock;
        size_t who;
        ~Leaving() {
            if (clock) clock->Leave(who);
        }
    } leaving{replay_.get(), party_};
    std::ifstream in(url_.path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + url_.path);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++connections_;
    struct Frame {
        size_t at, n;
        double t;  // its time or the last timed frame's before it
        bool timed;
    };
    std::vector<Frame> frames;
    const double period = FramePeriod(url_.format);
    double lastTow = -1, weeks = 0, last = -1;
    // from marks the first byte not yet assigned, at searches for the next frame byte by byte.
    // Bytes left at the end become one untimed entry, so none are dropped.
    for (size_t at = 0, from = 0; at < data.size();) {
        bool incomplete = false;
        const size_t n = FrameAt(data.data() + at, data.size() - at, incomplete, url_.format);
        if (n == 0 && at + 1 < data.size()) {
            ++at;
            continue;
        }
        // Bytes that are no frame go with the frame after them.
        const size_t end = n == 0 ? data.size() : at + n;
        const double tow = n > 0 ? FrameWeekSeconds(data.data() + at, n, url_.format) : -1;
        if (tow >= 0) {
            // Half a period tells a rollover from frames slightly out of order: with a period of
            // 604800, 604799 followed by 0 becomes 604800, while 100 followed by 99 adds nothing.
            if (lastTow >= 0 && tow < lastTow - period / 2) weeks += period;  // a new week (a new day)
            lastTow = tow;
            last = tow + weeks;
            // Frames before the first timed one go with it.
            for (Frame& f : frames)
                if (f.t < 0) f.t = last;
        }
        frames.push_back({from, end - from, last, tow >= 0});
        from = at = end;
    }
    const double first = [&] {
        for (const Frame& f : frames)
            if (f.t >= 0) return f.t;
        return std::numeric_limits<double>::infinity();
    }();
    double shift = 0;
    if (replay_) shift = replay_->Ready(party_, first, period, stop_);
    const auto start = Clock::now();
    for (size_t k = 0; k < frames.size() && !stop_; ++k) {
        const Frame& f = frames[k];
        // The first entry takes a turn even when untimed, or it would go out ahead of the common
        // order; later untimed ones follow without waiting.
        if (f.timed || k == 0) {
            const double t = std::max(f.t, 0.0) + shift;
            if (replay_) {
                if (!replay_->Turn(party_, t, url_.speed, stop_)) break;
            } else if (url_.speed > 0) {
                // Measured from the first time and not from the frame before, so that delays in
                // the sink do not add up: at speed 10, a frame 30 s into the file is due 3 s after
                // the start.
                const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>((f.t - first) / url_.speed));
                while (!stop_ && Clock::now() < due)
                    std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(50)));
                if (stop_) break;
            }
        }
        sink_(data.data() + f.at, f.n, Clock::now());
        // The gap is found in the file's times and not by the clock, so a pause is told at any
        // speed, also unpaced.
        const bool pause = k + 1 == frames.size() || (frames[k + 1].timed && frames[k + 1].t - f.t > kIdle);
        if (pause && idle_) idle_();
    }
    if (!stop_) {
        // The end: what the decoder still holds goes on.
        sink_(nullptr, 0, Clock::now());
    }
}

void Input::ReadSerial() {
    const int fd = ::open(url_.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + url_.path);
    termios t{};
    // Raw mode turns off line buffering and character translation, which would alter binary data.
    // A path that is no terminal fails tcgetattr and is read as it is.
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, BaudOf(url_.baud));
        cfsetospeed(&t, BaudOf(url_.baud));
        tcsetattr(fd, TCSANOW, &t);
    }
    ++connections_;
    uint8_t buf[4096];
    auto lastBytes = Clock::now();
    // True at first so that the idle callback waits for the first bytes; after that it runs once
    // per pause.
    bool idleTold = true;
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r < 0) continue;
        if (r == 0) {
            if (!idleTold && idle_ && Clock::now() - lastBytes >= std::chrono::milliseconds(kIdleMs)) idle_(), idleTold = true;
            continue;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            lastBytes = Clock::now(), idleTold = false;
            sink_(buf, static_cast<size_t>(n), Clock::now());
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            break;
        }
    }
    ::close(fd);
}

// Does not end the reader: the caller must return after it. The text is stored before failed_ is
// set, so whoever sees the flag finds the reason.
void Input::Fail(const std::string& why) {
    {
        std::lock_guard<std::mutex> g(failLock_);
        failure_ = name_ + ": " + why;
    }
    failed_ = true;
    notice_(name_ + ": " + why);
}

std::string Input::Failure() const {
    std::lock_guard<std::mutex> g(failLock_);
    return failure_;
}

namespace {

bool ContainsNoCase(std::string text, std::string part) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find(part) != std::string::npos;
}

// An NTRIP 2 request answered so: the caster speaks NTRIP 1 alone.
bool AsksForNtrip1(const qvx::NtripAnswer& a) {
    const std::string& s = a.Status;
    if (s.rfind("HTTP/", 0) != 0) return true;  // neither HTTP nor ICY: a caster of its own dialect
    // The space ties the match to the status field: HTTP/1.1 501 gives true, HTTP/1.1 503 gives
    // false and leaves the version alone.
    for (const char* code : {" 400", " 405", " 501", " 505"})
        if (s.find(code) != std::string::npos) return true;
    return false;
}

}  // namespace

// TCP client, TCP server and NTRIP: connected again after a drop, after 1,
// 2, 4 ... 60 s while the attempts fail. An NTRIP caster is asked in NTRIP
// 2.0 first and in NTRIP 1 where it answers as a caster of NTRIP 1 alone; a
// refused login and a mount point the caster does not have stop the input
// with the reason (trying again would only repeat them).
void Input::ReadSocketStreams() {
    qvx::TcpListener listener;
    if (url_.kind == StreamUrl::Kind::TcpServer) listener.Listen(url_.host, std::stoi(url_.port));
    int version = 2, failures = 0;
    bool told = false;
    auto pause = [&](std::chrono::milliseconds d) {
        const auto until = Clock::now() + d;
        while (!stop_ && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    auto backoff = [&](const std::string& why) {
        // failures of 0, 1 and 2 give 1, 2 and 4 s; 5 gives 32, and from 6 on the 64 is cut to 60.
        // Capping the shift count also keeps it from overflowing in a long outage.
        const int wait = std::min(60, 1 << std::min(failures, 6));
        if (!told)
            notice_(name_ + ": " + why + "; trying again in " + std::to_string(wait) +
                    " s, then after twice as long each time up to a minute");
        told = true;
        ++failures;
        pause(std::chrono::seconds(wait));
    };
    while (!stop_) {
        qvx::TcpSocket s;
        bool chunked = false;
        try {
            if (url_.kind == StreamUrl::Kind::TcpServer) {
                s = listener.Accept(200);
                if (!s.IsOpen()) continue;
            } else {
                s = qvx::TcpSocket::Connect(url_.host, url_.port, kConnectTimeoutMs);
                if (url_.kind == StreamUrl::Kind::Ntrip) {
                    qvx::NtripRequest request;
                    request.Version = version;
                    request.Host = url_.host, request.Port = url_.port;
                    request.Mount = url_.mount, request.Login = url_.user, request.Password = password_;
                    if (url_.gga) {
                        std::lock_guard<std::mutex> g(ggaLock_);
                        request.Gga = gga_;
                        while (!request.Gga.empty() && (request.Gga.back() == '\n' || request.Gga.back() == '\r'))
                            request.Gga.pop_back();
                    }
                    if (!s.SendText(qvx::NtripRequestText(request), kConnectTimeoutMs)) throw qvx::ExpNTRIPError("Write Timeout");
                    const qvx::NtripAnswer a = qvx::ReadNtripAnswer(s, kConnectTimeoutMs * 2);
                    using Kind = qvx::NtripAnswer::Kind;
                    // A refusal can also come as a plain failure with its reason in words, such as
                    // ERROR - Bad Password. This test must precede the Failed case below, which
                    // would retry.
                    if (a.What == Kind::Unauthorized || (a.What == Kind::Failed && (ContainsNoCase(a.Status, "password") ||
                                                                                    ContainsNoCase(a.Status, "unauthori")))) {
                        Fail("the caster refused the login" + (url_.user.empty() ? std::string() : " of " + url_.user) + " (" +
                             a.Status + "): check the user and the password");
                        return;
                    }
                    if (a.What == Kind::NotFound || a.What == Kind::SourceTable) {
                        Fail(qvx::DescribeMissingMount(url_.mount, a));
                        return;
                    }
                    if (a.What == Kind::Failed) {
                        // Asked again at once, without backoff. version stays 1 for later
                        // reconnects, so the switch happens at most once.
                        if (version == 2 && AsksForNtrip1(a)) {
                            version = 1;
                            notice_(name_ + ": the caster answered NTRIP 2.0 with \"" + a.Status + "\": asked in NTRIP 1");
                            continue;
                        }
                        throw qvx::ExpNTRIPError("Error: " + a.Status);
                    }
                    chunked = a.Chunked;
                }
            }
        } catch (const std::exception& e) {
            backoff(e.what());
            continue;
        }
        if (connections_++ > 0) notice_(name_ + ": connected again");
        told = false;
        qvx::ChunkedDecoder chunks;
        std::string payload;
        bool gave = false;
        auto hand = [&](const uint8_t* b, size_t n) {
            if (!chunked) return sink_(b, n, Clock::now());
            payload.clear();
            chunks.Feed(b, n, payload);
            if (!payload.empty()) sink_(reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), Clock::now());
        };
        const std::string early = s.TakeLeftover();
        if (!early.empty()) hand(reinterpret_cast<const uint8_t*>(early.data()), early.size()), gave = true;
        // An hour in the past makes the first sentence due at once for intervals up to an hour.
        auto lastGga = Clock::now() - std::chrono::hours(1);
        auto lastBytes = Clock::now();
        bool idleTold = true;
        uint8_t buf[4096];
        std::string lost = "stream lost";
        while (!stop_) {
            if (url_.kind == StreamUrl::Kind::Ntrip && url_.gga) {
                // At the connection (or once a position is known) and every interval.
                std::string gga;
                double interval;
                {
                    std::lock_guard<std::mutex> g(ggaLock_);
                    gga = gga_, interval = ggaInterval_;
                }
                if (interval > 0 && !gga.empty() && Clock::now() - lastGga >= std::chrono::duration<double>(interval)) {
                    if (!s.SendText(gga, 1000)) break;
                    lastGga = Clock::now();
                }
            }
            const int r = s.Readable(100);
            if (r < 0) break;
            if (r == 0) {
                if (!idleTold && idle_ && Clock::now() - lastBytes >= std::chrono::milliseconds(kIdleMs))
                    idle_(), idleTold = true;
                continue;
            }
            const int n = s.Recv(buf, sizeof buf);
            if (n <= 0) break;
            lastBytes = Clock::now(), idleTold = false, gave = true;
            hand(buf, static_cast<size_t>(n));
            // Checked after hand, so that payload decoded from these bytes before the damage or
            // the end still reaches the sink.
            if (chunks.Failed()) {
                lost = "the caster's chunked stream is damaged";
                break;
            }
            if (chunks.Ended()) {
                lost = "the caster ended the stream";
                break;
            }
        }
        // Only received bytes reset the wait: a peer that accepts and drops the connection without
        // data is tried at growing intervals.
        if (gave) failures = 0;
        if (stop_) break;
        if (idle_) idle_();
        backoff(lost);
    }
}

}  // namespace mzrtk
