/*
 * Runs the web map layer and its downloader against servers started inside the tests, so no
 * outside service is asked. Each test points the shared WebMapSettings() at a loopback address,
 * lets the code under test fetch from it, then checks both the result and the request lines the
 * server kept. The fixture resets those settings around each test and gives it a temporary folder.
 * Two tests check pure zoom and span arithmetic, and the last one starts openssl as a TLS peer to
 * check certificate trust.
 */
#include "gisformats/GoogleLayer.h"
#include "mztest/LoopbackPorts.h"
#include "mztest/TestFolder.h"

#include "RasterSurface.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace qvx {
namespace {

namespace fs = std::filesystem;

// A loopback HTTP server that answers every request with one body and
// keeps the request lines it saw.
class PictureServer {
public:
    explicit PictureServer(std::string body, int status = 200) : body_(std::move(body)), status_(status) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        // The port was left at zero, so the system picked a free one at bind; getsockname reads
        // back which, for Url() to hand out.
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because Serve() uses the listening socket at once.
        thread_ = std::thread([this] { Serve(); });
    }
    // stop_ is set first so the loop ends even if a request is just being answered; shutdown then
    // wakes a thread blocked in accept, which returns a negative value. The join must come before
    // the members Serve() uses are destroyed.
    ~PictureServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy made under the lock, since the server thread may append while the test reads.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> l(m_);
        return requests_;
    }

private:
    void Serve() {
        while (!stop_) {
            const int c = accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string req;
            char buf[4096];
            // A request can arrive in several pieces, so reading goes on to the blank line that
            // ends the headers. A client that hangs up early ends the loop too, and what came so
            // far is still recorded.
            while (req.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> l(m_);
                // Recorded before the answer is written, so a client that has its answer is sure
                // to find its request in Requests().
                requests_.push_back(req.substr(0, req.find("\r\n")));
            }
            const std::string head = "HTTP/1.0 " + std::to_string(status_) +
                                     " X\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(body_.size()) +
                                     "\r\n\r\n";
            (void)!write(c, head.data(), head.size());
            (void)!write(c, body_.data(), body_.size());
            // One request per connection: each retry connects anew and adds one entry, which lets
            // the tests count attempts.
            close(c);
        }
    }
    std::string body_;
    int status_;
    int fd_ = -1, port_ = 0;
    // Written by the destructor and read by the server thread, hence atomic. body_ and status_
    // need no lock, as they do not change once the thread runs.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex m_;
    std::vector<std::string> requests_;
};

std::string Png(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes.toStdString();
}

class WebMap : public ::testing::Test {
protected:
    // The settings are shared by the whole process, so an endpoint left by another test would
    // point at a server that is gone.
    void SetUp() override {
        dir_ = mztest::MakeTempFolder("webmap-").string();
        WebMapSettings() = TWebMapSettings{};
        WebMapSettings().TimeoutSeconds = 5;
    }
    void TearDown() override {
        WebMapSettings() = TWebMapSettings{};
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(WebMap, ZoomOfAViewWidth) {
    // The expected zooms fit log2(900 / |width|) rounded to the nearest whole number: 900 / 0.0035
    // is about 257143, whose log2 is 17.97, giving 18; 900 / 360 = 2.5 gives 1.32, so 1. A zero
    // width has no zoom and is refused.
    struct Case {
        double width;
        bool ok;
        int zoom;
    } cases[] = {{0.0035, true, 18}, {900, true, 0}, {1800, true, -1}, {360, true, 1}, {0, false, 0}, {-0.0035, true, 18}};
    for (const auto& c : cases) {
        // 99 matches no case, so a zoom that was never written shows up.
        int zoom = 99;
        EXPECT_EQ(TQVX_GoogleLayer::ZoomForWidth(c.width, zoom), c.ok) << c.width;
        if (c.ok) EXPECT_EQ(zoom, c.zoom) << c.width;
    }
}

TEST_F(WebMap, ARequestForTheViewRegistersThePictureByItsCorners) {
    PictureServer server(Png(1280, 1280));
    WebMapSettings().Endpoint = server.Url();
    // The space in the key checks that it is escaped in the query, as %20.
    WebMapSettings().DefaultKey = "installation key";
    // A view of 0.0035 degrees: zoom 18.
    test::LinearSurface view(800, 600, 37.6000, 55.7500, 37.6035, 55.7520);
    TQVX_GoogleLayer layer;
    layer.Folder = (dir_ / "GoogleLayers").string();
    layer.MapType = 1;
    ASSERT_TRUE(layer.LoadForView(view)) << layer.LastError;
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& r = requests[0];
    EXPECT_EQ(r.rfind("GET /maps/api/staticmap?", 0), 0u) << r;
    for (const char* part :
         {"center=55.751000000,37.601750000", "zoom=18", "size=640x640", "maptype=satellite", "key=installation%20key"})
        EXPECT_NE(r.find(part), std::string::npos) << part << " in " << r;
    ASSERT_EQ(layer.ControlPoints.size(), 4u);
    const auto& p = layer.ControlPoints;
    // The corners follow the 1280 pixels of the picture received, not the 640 asked for in the
    // request. Rows grow downwards while latitude falls, so point 0 lies north of point 3.
    EXPECT_EQ(p[2]->Column, 1280);
    EXPECT_EQ(p[2]->Row, 1280);
    // 450 / 2^18 degrees each side of the centre.
    // 450 / 2^18 degrees each side, through the fit's plane (a fraction of a metre).
    EXPECT_NEAR(p[1]->Longitude - p[0]->Longitude, 900.0 / std::ldexp(1.0, 18), 1e-6);
    EXPECT_NEAR((p[0]->Longitude + p[1]->Longitude) / 2, 37.60175, 1e-9);
    EXPECT_GT(p[0]->Latitude, p[3]->Latitude);
    EXPECT_EQ(layer.ImageWidth, 1280);
    ASSERT_EQ(layer.SavedFiles().size(), 1u);
    EXPECT_TRUE(fs::exists(layer.SavedFiles()[0]));
}

TEST_F(WebMap, LowZoomsKeepTheSpanAtEightyDegrees) {
    struct Case {
        int width, zoom;
        double e, f;
    } cases[] = {
        {1280, 10, 640, 450.0 / 1024},  // 450 / 2^zoom whatever the width
        {640, 10, 320, 450.0 / 1024},
        {1280, 3, 640, 56.25},
        {1280, 2, 455, 80},  // 112.5 would pass 90: round(80 / d), d = 900 / 1280 / 4
        {1280, 0, 114, 80},
    };
    // e is half the width in pixels and f the degrees it covers. At zoom 0, d = 900 / 1280 =
    // 0.703125 and 80 / d = 113.8, so e becomes 114 and f stays 80.
    for (const auto& c : cases) {
        double e = 0, f = 0;
        TQVX_GoogleLayer::ProvisionalSpan(c.width, c.zoom, e, f);
        EXPECT_EQ(e, c.e) << c.zoom;
        EXPECT_DOUBLE_EQ(f, c.f) << c.zoom;
    }
}

TEST_F(WebMap, RefusedAndEmptyAnswersKeepThePicture) {
    for (auto [body, status] : {std::pair{std::string(), 200}, {std::string("denied"), 403}, {std::string("not a png"), 200}}) {
        PictureServer server(body, status);
        WebMapSettings().Endpoint = server.Url();
        test::LinearSurface view(800, 600, 37.6, 55.75, 37.61, 55.76);
        TQVX_GoogleLayer layer;
        layer.Folder = (dir_ / "GoogleLayers").string();
        // A 4 by 4 picture and one control point stand for an earlier load; a failed one must
        // leave both as they were.
        layer.Image = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
        layer.AddControlPoint(1, 0, 0, 1, 2);
        EXPECT_FALSE(layer.LoadForView(view)) << status;
        EXPECT_EQ(layer.Image.width(), 4);
        EXPECT_EQ(layer.ControlPoints.size(), 1u);
        EXPECT_FALSE(layer.LastError.empty());
        EXPECT_EQ(layer.LastError.find("key="), std::string::npos);
        // A refused request is tried four times.
        if (status == 403) EXPECT_EQ(server.Requests().size(), 4u);
    }
    // No service set: nothing is asked.
    WebMapSettings().Endpoint.clear();
    // A key alone is not enough: without an endpoint the result is a null picture with an error
    // text.
    TGoogleApiDownloder d("k");
    EXPECT_TRUE(d.FetchPng(10, 0, 0, 0).isNull());
    EXPECT_FALSE(d.Error().empty());
}

TEST_F(WebMap, ACallerThatStopsEndsTheRequestWithoutRetrying) {
    PictureServer server(Png(64, 64));
    WebMapSettings().Endpoint = server.Url();
    TGoogleApiDownloder d("k");
    int reports = 0;
    d.OnProgress = [&](double f, const std::string&) {
        EXPECT_GE(f, 0.0);
        EXPECT_LE(f, 1.0);
        ++reports;
        // Returning false asks for the stop; the single report counted below shows that the
        // callback is not called again afterwards.
        return false;
    };
    EXPECT_TRUE(d.FetchPng(10, 0, 55.75, 37.6).isNull());
    EXPECT_EQ(d.Error(), "Cancelled by user");
    EXPECT_EQ(reports, 1);
    EXPECT_LE(server.Requests().size(), 1u);  // no further attempt
    // Going on: the picture comes, and the last share is the whole.
    double last = -1;
    // This callback returns nothing, and the request runs to its end.
    d.OnProgress = [&](double f, const std::string&) { last = f; };
    EXPECT_FALSE(d.FetchPng(10, 0, 55.75, 37.6).isNull());
    EXPECT_EQ(last, 1.0);
}

TEST_F(WebMap, RemovingTheLayerKeepsOthersFiles) {
    PictureServer server(Png(64, 64));
    WebMapSettings().Endpoint = server.Url();
    const fs::path folder = dir_ / "GoogleLayers";
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "other.bmp") << "x";
    std::ofstream(folder / "sub" / "kept.txt") << "x";
    {
        test::LinearSurface view(800, 600, 37.6, 55.75, 37.61, 55.76);
        TQVX_GoogleLayer layer;
        layer.Folder = folder.string();
        ASSERT_TRUE(layer.LoadForView(view)) << layer.LastError;
        // The layer is destroyed at the end of this block, and the checks after it look at what
        // its destructor left in the folder.
        ASSERT_EQ(layer.SavedFiles().size(), 1u);
    }
    EXPECT_TRUE(fs::exists(folder / "other.bmp"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "kept.txt"));
    size_t bmps = 0;
    for (const auto& e : fs::directory_iterator(folder)) bmps += e.path().extension() == ".bmp";
    EXPECT_EQ(bmps, 1u);  // only other.bmp
}

TEST_F(WebMap, AnHttpsPeerWithAnUnknownCertificateIsRefused) {
    const fs::path key = dir_ / "key.pem", cert = dir_ / "cert.pem";
    // The certificate is self-signed and names the host the test connects to, so what it lacks at
    // first is trust.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout '" + key.string() +
                             "' -out '" + cert.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // A free port, then openssl's own TLS server on it.
    const int port = qvx::test::FreeLoopbackPort();
    const fs::path pidFile = dir_ / "server.pid";
    // The shell puts the server in the background, so system() returns at once, and stores its
    // process id for the kill at the end.
    const std::string start = "openssl s_server -quiet -www -accept " + std::to_string(port) + " -cert '" + cert.string() +
                              "' -key '" + key.string() + "' >/dev/null 2>&1 & echo $! > '" + pidFile.string() + "'";
    ASSERT_EQ(std::system(start.c_str()), 0);
    // Ready once it accepts a connection; a loaded machine may take seconds.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);;) {
        if (qvx::test::LoopbackAccepts(port)) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "openssl s_server did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    WebMapSettings().Endpoint = "https://127.0.0.1:" + std::to_string(port);
    TGoogleApiDownloder d("secret-key");
    std::vector<std::string> failures;
    d.OnAttemptFailed = [&](const std::string& m) { failures.push_back(m); };
    EXPECT_TRUE(d.FetchPng(10, 0, 0, 0).isNull());
    // Each failed attempt is reported once, and a refused certificate is tried four times like a
    // refused request.
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_NE(d.Error().find("HTTP get exception"), std::string::npos);
    EXPECT_EQ(d.Error().find("secret-key"), std::string::npos);
    // Trusting that very certificate lets the request through (the answer is no PNG).
    WebMapSettings().CaFile = cert.string();
    failures.clear();
    // The downloader was made before CaFile was set, so the setting is read at request time. The
    // picture is ignored; what counts is that no attempt failed.
    d.FetchPng(10, 0, 0, 0);
    EXPECT_TRUE(failures.empty()) << failures.front();
    int pid = 0;
    std::ifstream(pidFile) >> pid;
    // An unreadable pid file leaves 0, and kill with 0 would signal the test's own process group.
    if (pid > 0) kill(pid, SIGTERM);
}

}  // namespace
}  // namespace qvx
