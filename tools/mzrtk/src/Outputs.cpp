/*
 * Formats solutions as NMEA text and carries text or raw bytes to TCP clients and files. The
 * sentence builders turn a solution's time and ECEF position into UTC and geodetic fields with the
 * same helpers, and WithChecksum closes each sentence. NmeaServer and RawStreamFile share one
 * pattern: the producer appends to a bounded queue under a lock, a separate thread takes entries
 * out and does the slow sending or writing with the lock released, and the oldest entries go when
 * the queue is full. LineFile has no queue and writes on its caller's thread. Both queued classes
 * stop by setting a flag, waking the thread and joining it.
 */
#include "Outputs.h"

#include "gnss/models/Geodesy.h"
#include "gnss/models/LeapSeconds.h"
#include "gnss/models/GpsTime.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <stdexcept>

namespace mzrtk {

namespace {

// A client that takes no line for this long is let go.
constexpr int kClientSendTimeoutMs = 10000;

// The second keeps its fraction; the other fields are whole.
struct Civil {
    int year, month, day, hour, minute;
    double second;
};

// UTC of GPS seconds.
Civil Utc(double gps) {
    const int64_t ticks = static_cast<int64_t>(std::llround(gps * gnss::models::kTicksPerSecond));
    const double t = gps - gnss::models::LeapSecondsAt(ticks);
    // floor, not a cast, so that a time before the GPS epoch falls in the day before it and the
    // seconds of the day stay at 0 or above.
    const long days = static_cast<long>(std::floor(t / 86400.0));
    double sod = t - days * 86400.0;
    // Civil from days since 1980-01-06 (Howard Hinnant's algorithm, days from 1970-01-01).
    long z = days + 3657 + 719468;
    // An era is 400 years, 146097 days. Integer division rounds towards zero, so a negative z is
    // moved down first to get the floor. For day 0 z is 723125, which gives era 4 and doe 138737.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Years are counted here from 1 March, which puts a leap day at the very end of the year. For
    // day 0 yoe is 379 and doy 311, so mp is 10 (January), and the day comes out as 311 - 306 + 1
    // = 6.
    const long mp = (5 * doy + 2) / 153;
    Civil c;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, hence the 1 added: 379 + 1600 +
    // 1 = 1980.
    c.year = static_cast<int>(yoe + era * 400 + (c.month <= 2 ? 1 : 0));
    c.hour = static_cast<int>(sod / 3600);
    sod -= c.hour * 3600;
    c.minute = static_cast<int>(sod / 60);
    c.second = sod - c.minute * 60;
    return c;
}

struct Geo {
    double lat, lon, h;  // degrees, m
};

// The height is above the WGS 84 ellipsoid, not the geoid; GgaSentence takes the separation off
// where it has one.
Geo ToGeo(const mzb::Solution& s) {
    const auto g =
        gnss::models::EcefToGeodetic(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis, s.X, s.Y, s.Z);
    return {static_cast<double>(g.lat) * 180 / std::numbers::pi, static_cast<double>(g.lon) * 180 / std::numbers::pi,
            static_cast<double>(g.h)};
}

// NMEA's degrees and minutes run together, then the hemisphere as a field of its own. Width is the
// count of degree digits, 2 for latitude and 3 for longitude: 48.5 with width 2 gives
// "4830.0000000,N", and -5.25 with width 3 gives "00515.0000000,W".
std::string Angle(double deg, int width, char pos, char neg) {
    const char hemi = deg < 0 ? neg : pos;
    deg = std::fabs(deg);
    int d = static_cast<int>(deg);
    double m = (deg - d) * 60;
    // Minutes this close to 60 could print as 60.0000000, which is no valid field, so they carry
    // into the next degree.
    if (m >= 59.9999995) m = 0, ++d;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%0*d%010.7f,%c", width, d, m, hemi);
    return buf;
}

std::string TimeField(const Civil& c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%05.2f", c.hour, c.minute, std::floor(c.second * 100 + 0.5) / 100);
    return buf;
}

}  // namespace

// The checksum is the XOR of the bytes between '$' and '*', so the body must come without either.
// For "AB" it is 41 xor 42 in hex, giving "$AB*03". The cast to unsigned char keeps a byte above
// 127 from being sign-extended into more than two hex digits.
std::string WithChecksum(const std::string& body) {
    unsigned sum = 0;
    for (char ch : body) sum ^= static_cast<unsigned char>(ch);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

namespace {

// GGA's fix quality: 4 RTK fixed, 5 RTK float, 1 a single point.
int GgaQuality(int quality) { return quality == 1 ? 4 : quality == 2 ? 5 : 1; }

}  // namespace

std::string GgaSentence(const mzb::RealtimeSolution& s, double separation) {
    const Civil c = Utc(s.Fix.Time);
    const Geo g = ToGeo(s.Fix);
    int used = 0;
    for (const auto& [sys, n] : s.SatellitesBySystem) used += n;
    // The height above the geoid with the geoid's separation from the
    // ellipsoid, which a controller adds back; without a geoid the
    // ellipsoidal height and the separation left empty.
    const bool geoid = std::isfinite(separation);
    // The buffers start as empty strings: a value that is not known then prints as nothing between
    // its commas, and the fields after it keep their places.
    char hdop[16] = "", sep[24] = "", age[16] = "", station[8] = "";
    if (s.Hdop > 0) std::snprintf(hdop, sizeof hdop, "%.1f", std::min(s.Hdop, 99.9));
    if (geoid) std::snprintf(sep, sizeof sep, "%.4f", separation);
    // The age and the station of the differential corrections, of an RTK solution alone.
    if (s.Fix.Quality == 1 || s.Fix.Quality == 2) {
        // A negative age, from a base epoch later than the rover's, goes out as 0.0. The station
        // is held to the 12-bit range that RTCM 3 gives its station numbers.
        std::snprintf(age, sizeof age, "%.1f", std::clamp(s.Age, 0.0, 999.9));
        std::snprintf(station, sizeof station, "%04d", std::clamp(s.StationId, 0, 4095));
    }
    char buf[240];
    // With a geoid the two heights add up again to the ellipsoidal one: h 150 and a separation of
    // 45 print as 105.0000 and 45.0000.
    std::snprintf(buf, sizeof buf, "GPGGA,%s,%s,%s,%d,%02d,%s,%.4f,M,%s,M,%s,%s", TimeField(c).c_str(),
                  Angle(g.lat, 2, 'N', 'S').c_str(), Angle(g.lon, 3, 'E', 'W').c_str(), GgaQuality(s.Fix.Quality),
                  std::min(used, 99), hdop, geoid ? g.h - separation : g.h, sep, age, station);
    return WithChecksum(buf);
}

std::string NmeaSentences(const mzb::RealtimeSolution& s, double separation) {
    const Civil c = Utc(s.Fix.Time);
    const Geo g = ToGeo(s.Fix);
    char buf[240];
    std::string out = GgaSentence(s, separation);
    // Speed over ground in knots and the course from true north, of the
    // velocity; empty without one, and the course below 5 cm/s (a standing
    // rover's noise points anywhere).
    char speed[24] = "", course[16] = "";
    if (s.Velocity != mzb::RealtimeSolution::VelocityFrom::None) {
        const double v = std::hypot(s.VelocityEast, s.VelocityNorth);
        // From m/s to knots, a nautical mile being 1852 m: 10 m/s prints as 19.438.
        std::snprintf(speed, sizeof speed, "%.3f", v * 3600 / 1852);
        if (v >= 0.05) {
            // East comes first in atan2, so the angle runs clockwise from north: due east is 90,
            // and due west gives -90, which becomes 270.
            double deg = std::atan2(s.VelocityEast, s.VelocityNorth) * 180 / std::numbers::pi;
            if (deg < 0) deg += 360;
            // From here up one decimal would round to 360.0, the same direction as 0.
            if (deg >= 359.95) deg = 0;
            std::snprintf(course, sizeof course, "%.1f", deg);
        }
    }
    std::snprintf(buf, sizeof buf, "GPRMC,%s,A,%s,%s,%s,%s,%02d%02d%02d,,,%c", TimeField(c).c_str(),
                  Angle(g.lat, 2, 'N', 'S').c_str(), Angle(g.lon, 3, 'E', 'W').c_str(), speed, course, c.day, c.month,
                  c.year % 100,
                  s.Fix.Quality == 1   ? 'R'
                  : s.Fix.Quality == 2 ? 'F'
                                       : 'A');
    out += WithChecksum(buf);
    // GST: the covariance in east, north, up at the position.
    const double la = g.lat * std::numbers::pi / 180, lo = g.lon * std::numbers::pi / 180;
    // The rows are the unit vectors of east, north and up in ECEF axes. At latitude 0 and
    // longitude 0 they are Y, Z and X, so the east variance there is simply Qyy.
    const double R[3][3] = {{-std::sin(lo), std::cos(lo), 0},
                            {-std::sin(la) * std::cos(lo), -std::sin(la) * std::sin(lo), std::cos(la)},
                            {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)}};
    const double Q[3][3] = {
        {s.Fix.Qxx, s.Fix.Qxy, s.Fix.Qzx}, {s.Fix.Qxy, s.Fix.Qyy, s.Fix.Qyz}, {s.Fix.Qzx, s.Fix.Qyz, s.Fix.Qzz}};
    double E[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) E[i][j] += R[i][k] * Q[k][l] * R[j][l];
    // Rounding can leave a tiny negative variance, whose square root would be NaN in the sentence.
    // The covariance en keeps its sign, which the ellipse's orientation needs.
    const double ee = std::max(0.0, E[0][0]), nn = std::max(0.0, E[1][1]), uu = std::max(0.0, E[2][2]), en = E[0][1];
    // The horizontal error ellipse: its semi-axes and the major axis's orientation from north.
    const double mean = (ee + nn) / 2, diff = std::sqrt(std::pow((ee - nn) / 2, 2) + en * en);
    // The squared semi-axes are the eigenvalues of the 2 by 2 east-north block. With ee 0.0001, nn
    // 0.0004 and en 0, mean is 0.00025 and diff 0.00015: the axes are 0.02 and 0.01 m, the major
    // one pointing north.
    const double major = std::sqrt(std::max(0.0, mean + diff)), minor = std::sqrt(std::max(0.0, mean - diff));
    double orient = 0.5 * std::atan2(2 * en, nn - ee) * 180 / std::numbers::pi;
    // An axis has no front or back, so -30 degrees and 150 are the same line.
    if (orient < 0) orient += 180;
    std::snprintf(buf, sizeof buf, "GPGST,%s,%.4f,%.4f,%.4f,%.1f,%.4f,%.4f,%.4f", TimeField(c).c_str(), std::sqrt(ee + nn + uu),
                  major, minor, orient, std::sqrt(nn), std::sqrt(ee), std::sqrt(uu));
    out += WithChecksum(buf);
    return out;
}

// The listener is set up before the thread that uses it starts.
NmeaServer::NmeaServer(const std::string& bind, int port, size_t clientQueue) : clientQueue_(clientQueue) {
    listener_.Listen(bind, port);
    acceptor_ = std::thread([this] { Accept(); });
}

NmeaServer::~NmeaServer() {
    stop_ = true;
    // Joined before lock_ is taken, because Accept takes that lock for a new connection and could
    // not finish otherwise. After this no client can be added while the list is walked.
    if (acceptor_.joinable()) acceptor_.join();
    std::lock_guard<std::mutex> g(lock_);
    for (auto& c : clients_list_) {
        c->done = true;
        c->ready.notify_all();
        c->socket.Shutdown();
        // Joining with lock_ held cannot deadlock, since Serve takes only its own client's lock.
        if (c->thread.joinable()) c->thread.join();
    }
}

void NmeaServer::Accept() {
    while (!stop_) {
        // The wait is bounded so that the loop comes round to look at stop_ even when nobody
        // connects.
        qvx::TcpSocket s = listener_.Accept(200);
        if (!s.IsOpen()) continue;
        auto c = std::make_unique<Client>();
        c->socket = std::move(s);
        // Moving the unique_ptr into the list leaves the Client where it is, so this pointer stays
        // good for the thread.
        Client* raw = c.get();
        std::lock_guard<std::mutex> g(lock_);
        // Clients gone are joined and forgotten.
        for (auto it = clients_list_.begin(); it != clients_list_.end();) {
            if ((*it)->done && (*it)->thread.joinable()) (*it)->thread.join();
            it = (*it)->done ? clients_list_.erase(it) : std::next(it);
        }
        clients_list_.push_back(std::move(c));
        // Counted before the thread starts, so that a client that fails at once cannot take the
        // count below zero.
        ++clients_;
        raw->thread = std::thread([this, raw] { Serve(*raw); });
    }
}

void NmeaServer::Serve(Client& c) {
    for (;;) {
        std::string line;
        {
            std::unique_lock<std::mutex> g(c.lock);
            c.ready.wait(g, [&] { return c.done || !c.queue.empty(); });
            // Looked at before the queue: lines still waiting when the client is ended are not
            // sent.
            if (c.done) break;
            line = std::move(c.queue.front());
            c.queue.pop_front();
        }
        // Sent with the client's lock released; otherwise Send would wait behind a slow socket,
        // and with it the caller.
        if (!c.socket.SendText(line, kClientSendTimeoutMs)) break;
    }
    c.done = true;
    --clients_;
}

void NmeaServer::Send(const std::string& lines) {
    std::lock_guard<std::mutex> g(lock_);
    for (auto& c : clients_list_) {
        if (c->done) continue;
        // The order is lock_ first, then the client's lock. Code that takes both must keep to it.
        std::lock_guard<std::mutex> cg(c->lock);
        // One entry is the whole text of one call, so the queue's limit and the dropped count are
        // in calls of Send, not in sentences. With a limit of 2, a third waiting text pushes out
        // the first.
        c->queue.push_back(lines);
        while (c->queue.size() > clientQueue_) c->queue.pop_front(), ++dropped_;
        c->ready.notify_one();
    }
}

// A failed open raises nothing: f_ stays null, Ok() tells it, and Write then does nothing. An
// existing file is emptied.
LineFile::LineFile(const std::string& path) { f_ = std::fopen(path.c_str(), "w"); }

LineFile::~LineFile() {
    if (f_) std::fclose(f_);
}

void LineFile::Write(const std::string& text) {
    if (!f_) return;
    std::fwrite(text.data(), 1, text.size(), f_);
    std::fflush(f_);
}

RawStreamFile::RawStreamFile(const std::string& path, size_t limit, std::function<void(const std::string&)> onError)
    : path_(path), limit_(limit), onError_(std::move(onError)) {
    // The error_code form does not throw, so a path that does not exist yet simply goes on to
    // fopen.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw std::runtime_error("cannot save to " + path + ": it is a folder");
    f_ = std::fopen(path.c_str(), "wb");
    if (!f_) throw std::runtime_error("cannot save to " + path + ": " + std::strerror(errno));
    // Started last, when the file is open, so a constructor that throws above leaves no thread
    // behind.
    writer_ = std::thread([this] { Write(); });
}

RawStreamFile::~RawStreamFile() { Close(); }

void RawStreamFile::Add(const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    std::lock_guard<std::mutex> g(lock_);
    // After a failed write the writer thread has ended and nothing would empty the queue again, so
    // pieces are counted as dropped instead of piling up.
    if (closing_ || !counts_.error.empty()) {
        counts_.droppedBytes += count, ++counts_.droppedPieces;
        return;
    }
    queue_.emplace_back(bytes, bytes + count);
    queued_ += count;
    // With a limit of 100 and pieces of 60 and 30 waiting, a new one of 50 makes 140: the 60 goes
    // and 80 stay. A single piece larger than the limit is kept.
    while (queued_ > limit_ && queue_.size() > 1) {
        queued_ -= queue_.front().size();
        counts_.droppedBytes += queue_.front().size(), ++counts_.droppedPieces;
        queue_.pop_front();
    }
    ready_.notify_one();
}

void RawStreamFile::Write() {
    for (;;) {
        std::vector<uint8_t> piece;
        {
            std::unique_lock<std::mutex> g(lock_);
            ready_.wait(g, [&] { return closing_ || !queue_.empty(); });
            // Empty after the wait means closing, so the thread leaves only once everything queued
            // has been taken out.
            if (queue_.empty()) break;
            piece = std::move(queue_.front());
            queue_.pop_front();
            queued_ -= piece.size();
        }
        // Flushed piece by piece, so that a full disk shows up here, at the piece it hits, and not
        // only at the close.
        if (std::fwrite(piece.data(), 1, piece.size(), f_) != piece.size() || std::fflush(f_) != 0) {
            const std::string why = "writing " + path_ + ": " + std::strerror(errno);
            {
                std::lock_guard<std::mutex> g(lock_);
                counts_.error = why;
                // The piece in hand is lost along with all that waits, hence the 1 added to the
                // queue's size; it had already been taken off queued_.
                counts_.droppedBytes += piece.size() + queued_, counts_.droppedPieces += 1 + static_cast<long>(queue_.size());
                queue_.clear();
                queued_ = 0;
            }
            // Called with lock_ released, so the callback may use Count(). It must not call Close,
            // which would have this thread join itself.
            if (onError_) onError_(why);
            break;
        }
        std::lock_guard<std::mutex> g(lock_);
        counts_.written += piece.size();
    }
}

void RawStreamFile::Close() {
    // A second caller waits here until the first has closed the file, then finds nothing left to
    // join or close. lock_ could not serve for this, as the writer needs it to drain the queue
    // during the join.
    std::lock_guard<std::mutex> c(closeLock_);
    {
        std::lock_guard<std::mutex> g(lock_);
        closing_ = true;
        ready_.notify_all();
    }
    if (writer_.joinable()) writer_.join();
    if (f_) {
        // fclose can report a late write error of its own; it is recorded only where no earlier
        // one stands.
        if (std::fclose(f_) != 0) {
            std::lock_guard<std::mutex> g(lock_);
            if (counts_.error.empty()) counts_.error = "closing " + path_ + ": " + std::strerror(errno);
        }
        f_ = nullptr;
    }
}

RawStreamFile::Counts RawStreamFile::Count() const {
    std::lock_guard<std::mutex> g(lock_);
    return counts_;
}

}  // namespace mzrtk
