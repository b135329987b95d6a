/*
 * Turns a register entry into a stream address, and runs one real-time server at a time, carrying
 * its results to the window thread. The server's callbacks end in Solved and Notice, which fill
 * the queues under lock_, and Take empties them. Stop keeps the last summary, so that Summary
 * still answers once the server is gone. Start, Stop and Summary use server_ without the lock, so
 * they belong on one thread.
 */
#include "rtkmonitor/RtkMonitor.h"

#include "gnss/models/Geodesy.h"

#include <cmath>
#include <numbers>

namespace qvx {

namespace {

// The solution's ECEF covariance turned to local north, east, up sigmas.
void LocalSigmas(const mzb::Solution& s, double lat, double lon, double& n, double& e, double& u) {
    // The rows are the unit vectors north, east and up in ECEF. At latitude 0, longitude 0 they
    // are z, y and x, so n, e and u become the roots of Qzz, Qyy and Qxx.
    const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
    const double rows[3][3] = {{-sl * co, -sl * so, cl}, {-so, co, 0}, {cl * co, cl * so, sl}};
    const double q[3][3] = {{s.Qxx, s.Qxy, s.Qzx}, {s.Qxy, s.Qyy, s.Qyz}, {s.Qzx, s.Qyz, s.Qzz}};
    double out[3];
    for (int r = 0; r < 3; ++r) {
        double v = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) v += rows[r][i] * q[i][j] * rows[r][j];
        // Rounding can leave a tiny negative variance, whose root would be NaN.
        out[r] = std::sqrt(std::max(v, 0.0));
    }
    n = out[0], e = out[1], u = out[2];
}

}  // namespace

bool StreamOfSource(const RNTRIPSourceData& entry, mzrtk::StreamUrl& url, std::string& password, std::string& error) {
    url = {};
    password.clear();
    const std::string name = entry.Mountpoint.empty() ? "entry " + std::to_string(entry.Index) : entry.Mountpoint;
    if (entry.Host.empty()) {
        error = name + " has no host";
        return false;
    }
    // From here on url is filled step by step, so after a false return it may be half set.
    url.host = entry.Host;
    url.port = entry.Port.empty() ? "2101" : entry.Port;
    switch (entry.ConnectionType) {
        case 0:  // the program's own receivers
        case 1:
            url.kind = mzrtk::StreamUrl::Kind::TcpClient;
            return true;
        case 2:
        case 3:
        case 4:
            url.kind = mzrtk::StreamUrl::Kind::Ntrip;
            // A VRS entry (3) asks for its source's mount point and falls back to its own name
            // where Source is empty.
            url.mount = entry.ConnectionType == 3 && !entry.Source.empty() ? entry.Source : entry.Mountpoint;
            url.user = entry.Login;
            // Only a mount point marked as network RTK (a VRS always) is told where the rover is.
            url.gga = entry.NeedNmea || entry.ConnectionType == 3;
            password = entry.Password;
            if (url.mount.empty()) {
                error = name + " has no mount point";
                return false;
            }
            return true;
        default:
            error = name + " is a " +
                    std::string(entry.ConnectionType < kConnectionTypes.size() ? kConnectionTypes[entry.ConnectionType]
                                                                               : "connection") +
                    " entry, not a stream";
            return false;
    }
}

TRtkMonitor::TRtkMonitor(size_t queueLength) : queueLength_(queueLength) {}

TRtkMonitor::~TRtkMonitor() { Stop(); }

void TRtkMonitor::Start(const mzrtk::RtkConfig& cfg, RawSink rover, RawSink base) {
    Stop();
    auto server = std::make_unique<mzrtk::RtkServer>(cfg);
    server->OnSolution = [this](const mzb::RealtimeSolution& s) { Solved(s); };
    server->OnNotice = [this](const std::string& t) { Notice(t); };
    server->OnRoverBytes = std::move(rover);
    server->OnBaseBytes = std::move(base);
    {
        std::lock_guard<std::mutex> g(lock_);
        epochs_.clear();
        notices_.clear();
        dropped_ = 0;
        last_ = {};
    }
    finished_ = false;
    server_ = std::move(server);
    server_->Start();
    // Wait ends on a file's end or Stop; it stops the inputs and the solver itself.
    waiter_ = std::thread([this] {
        server_->Wait();
        finished_ = true;
    });
}

void TRtkMonitor::Stop() {
    if (!server_) return;
    server_->Stop();
    // The waiter thread calls into server_, so it has to be joined before the reset below.
    if (waiter_.joinable()) waiter_.join();
    {
        const mzrtk::RtkSummary s = server_->Summary();
        std::lock_guard<std::mutex> g(lock_);
        last_ = s;
    }
    server_.reset();
}

void TRtkMonitor::Solved(const mzb::RealtimeSolution& s) {
    RRtkEpoch e;
    e.Solution = s;
    const auto g = gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, s.Fix.X,
                                                s.Fix.Y, s.Fix.Z);
    e.Latitude = g.lat * 180 / std::numbers::pi;
    e.Longitude = g.lon * 180 / std::numbers::pi;
    e.Height = g.h;
    // The conversion runs before the lock is taken, so the window thread waits for no more than
    // the queue's own work.
    LocalSigmas(s.Fix, g.lat, g.lon, e.SigmaN, e.SigmaE, e.SigmaU);
    std::lock_guard<std::mutex> lock(lock_);
    epochs_.push_back(std::move(e));
    while (epochs_.size() > queueLength_) epochs_.pop_front(), ++dropped_;
}

void TRtkMonitor::Notice(const std::string& text) {
    std::lock_guard<std::mutex> g(lock_);
    // Notices are few (restarts, reconnects), but a flapping link must not grow this without end.
    if (notices_.size() < 1000) notices_.push_back(text);
}

RRtkUpdate TRtkMonitor::Take() {
    RRtkUpdate u;
    // Read before the queue is emptied: once this is true the solver has ended, so the epochs
    // taken below include the last one. Read afterwards, it could report the end while late epochs
    // were still queued.
    u.Finished = finished_;
    std::lock_guard<std::mutex> g(lock_);
    u.Epochs.assign(std::make_move_iterator(epochs_.begin()), std::make_move_iterator(epochs_.end()));
    epochs_.clear();
    u.Notices.swap(notices_);
    // A running total since Start, not reset here. With a queue of 10 and 120 epochs solved before
    // the first Take, it is 110.
    u.Dropped = dropped_;
    return u;
}

mzrtk::RtkSummary TRtkMonitor::Summary() const {
    if (server_) return server_->Summary();
    std::lock_guard<std::mutex> g(lock_);
    return last_;
}

}  // namespace qvx
