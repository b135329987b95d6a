#include "Inputs.h"

#include "StreamDecode.h"

#include "receivers/NtripTransport.h"
#include "receivers/Socket.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace mzrtk {

namespace {

constexpr auto kReconnect = std::chrono::seconds(1);
constexpr int kConnectTimeoutMs = 5000;

speed_t BaudOf(int b) {
    switch (b) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: return B115200;
    }
}

}  // namespace

Input::Input(std::string name, StreamUrl url, std::string password, Sink sink, Notice notice)
    : name_(std::move(name)), url_(std::move(url)), password_(std::move(password)), sink_(std::move(sink)),
      notice_(std::move(notice)) {}

Input::~Input() { Stop(); }

void Input::Start() { thread_ = std::thread([this] { Run(); }); }

void Input::Stop() {
    stop_ = true;
    // A signal's stop and the run's own end come on two threads; joining
    // one thread twice at once left both waiting for ever.
    std::lock_guard<std::mutex> g(joinLock_);
    if (thread_.joinable()) thread_.join();
}

void Input::SetGga(const std::string& sentence, double interval) {
    std::lock_guard<std::mutex> g(ggaLock_);
    gga_ = sentence;
    ggaInterval_ = interval;
}

void Input::Run() {
    try {
        switch (url_.kind) {
            case StreamUrl::Kind::File: ReadFile(); break;
            case StreamUrl::Kind::Serial: ReadSerial(); break;
            default: ReadSocketStreams(); break;
        }
    } catch (const std::exception& e) {
        notice_(name_ + ": " + e.what());
    }
    ended_ = true;
}

// Frame by frame: a frame whose MSM epoch is later than the first one
// read waits until as much time has passed (over the speed); bytes that
// are no frame go on at once.
void Input::ReadFile() {
    std::ifstream in(url_.path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + url_.path);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++connections_;
    const auto start = Clock::now();
    double first = -1, lastTow = -1, weeks = 0;
    size_t at = 0, pending = 0;  // bytes not yet handed on start at `pending`
    auto flush = [&](size_t to) {
        if (to > pending) sink_(data.data() + pending, to - pending, Clock::now());
        pending = to;
    };
    while (at < data.size() && !stop_) {
        bool incomplete = false;
        const size_t n = FrameAt(data.data() + at, data.size() - at, incomplete, url_.format);
        if (n == 0) {
            ++at;
            continue;
        }
        double tow = url_.speed > 0 ? FrameWeekSeconds(data.data() + at, n, url_.format) : -1;
        if (tow >= 0) {
            const double period = FramePeriod(url_.format);
            if (lastTow >= 0 && tow < lastTow - period / 2) weeks += period;  // a new week (a new day)
            lastTow = tow;
            const double t = tow + weeks;
            if (first < 0) first = t;
            const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>((t - first) / url_.speed));
            if (due > Clock::now()) {
                flush(at);
                while (!stop_ && Clock::now() < due)
                    std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(), std::chrono::milliseconds(50)));
            }
        }
        at += n;
        // One frame at a time once paced, so that its last byte is timed.
        if (url_.speed > 0) flush(at);
    }
    if (!stop_) {
        flush(data.size());
        // The end: what the decoder still holds goes on.
        sink_(nullptr, 0, Clock::now());
    }
}

void Input::ReadSerial() {
    const int fd = ::open(url_.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + url_.path);
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, BaudOf(url_.baud));
        cfsetospeed(&t, BaudOf(url_.baud));
        tcsetattr(fd, TCSANOW, &t);
    }
    ++connections_;
    uint8_t buf[4096];
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r <= 0) continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) sink_(buf, static_cast<size_t>(n), Clock::now());
        else if (n == 0 || (errno != EINTR && errno != EAGAIN)) break;
    }
    ::close(fd);
}

// TCP client, TCP server and NTRIP: connected again after a drop.
void Input::ReadSocketStreams() {
    qvx::TcpListener listener;
    if (url_.kind == StreamUrl::Kind::TcpServer) listener.Listen(url_.host, std::stoi(url_.port));
    bool told = false;
    while (!stop_) {
        qvx::TcpSocket s;
        try {
            if (url_.kind == StreamUrl::Kind::TcpServer) {
                s = listener.Accept(200);
                if (!s.IsOpen()) continue;
            } else {
                s = qvx::TcpSocket::Connect(url_.host, url_.port, kConnectTimeoutMs);
                if (url_.kind == StreamUrl::Kind::Ntrip) qvx::RequestMountPoint(s, url_.mount, url_.user, password_);
            }
        } catch (const std::exception& e) {
            if (!told) notice_(name_ + ": " + e.what() + "; trying again every second");
            told = true;
            const auto until = Clock::now() + kReconnect;
            while (!stop_ && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        if (connections_++ > 0) notice_(name_ + ": connected again");
        told = false;
        const std::string early = s.TakeLeftover();
        if (!early.empty()) sink_(reinterpret_cast<const uint8_t*>(early.data()), early.size(), Clock::now());
        auto lastGga = Clock::now() - std::chrono::hours(1);
        uint8_t buf[4096];
        while (!stop_) {
            if (url_.kind == StreamUrl::Kind::Ntrip) {
                std::string gga;
                double interval;
                {
                    std::lock_guard<std::mutex> g(ggaLock_);
                    gga = gga_, interval = ggaInterval_;
                }
                if (interval > 0 && !gga.empty() &&
                    Clock::now() - lastGga >= std::chrono::duration<double>(interval)) {
                    if (!s.SendText(gga, 1000)) break;
                    lastGga = Clock::now();
                }
            }
            const int r = s.Readable(100);
            if (r < 0) break;
            if (r == 0) continue;
            const int n = s.Recv(buf, sizeof buf);
            if (n <= 0) break;
            sink_(buf, static_cast<size_t>(n), Clock::now());
        }
        if (!stop_) notice_(name_ + ": stream lost; trying again every second");
        if (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace mzrtk
