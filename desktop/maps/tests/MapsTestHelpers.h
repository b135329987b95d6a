// Shared by the map tests: the GUI application that fonts and pictures need,
// and a project database copied from the template into a temporary folder
// with sqlite3 as the outside reader of its file.
#pragma once

#include "core/ProgramDatabase.h"
#include "maps/MapObject.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>

// The command's standard output and error.
inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline QGuiApplication& MapsTestApp() {
    static int argc = 1;
    static char name[] = "maps_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

class ProjectFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("maps_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        db_ = mztest::OpenProjectCopy(dir_ / "p.wqa");
    }
    void TearDown() override {
        db_.reset();
        std::filesystem::remove_all(dir_);
    }
    // sqlite3 on the file itself (the database stays open).
    std::string Sqlite(const std::string& sql) {
        std::string out;
        if (FILE* p = ::popen(("sqlite3 " + (dir_ / "p.wqa").string() + " \"" + sql + "\"").c_str(), "r")) {
            char buf[4096];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        return out;
    }
    int Count(const std::string& sql) { return std::stoi(Sqlite(sql)); }

    std::filesystem::path dir_;
    std::unique_ptr<qvx::TXNV_Database> db_;
};

// A plain map window: longitude and latitude from 0 to degrees straight onto
// a square bitmap of pixels, north up.
class PlainMapWindow : public qvx::TQVX_MapWindow {
public:
    PlainMapWindow(int pixels, double degrees)
        : bmp_(pixels, pixels, QImage::Format_ARGB32), scale_(pixels / degrees), degrees_(degrees) {
        bmp_.fill(0xFFFFFFFF);
    }
    QImage& Bitmap() override { return bmp_; }
    QRect ClientRect() const override { return {0, 0, bmp_.width(), bmp_.height()}; }
    std::array<double, 4> ViewExtent() const override { return {0, 0, degrees_, degrees_}; }
    QPointF LatLonToScreen(double lat, double lon) const override { return {lon * scale_, (degrees_ - lat) * scale_}; }
    QPointF ScreenToLatLon(double x, double y) const override { return {degrees_ - y / scale_, x / scale_}; }
    qvx::TQMV_IDList& SelectionList() override { return selection_; }

private:
    QImage bmp_;
    double scale_, degrees_;
    qvx::TQMV_IDList selection_;
};
