#include "HtdpDialogue.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "CSTransBase.h"
#include "geophysics/HtdpModel.h"

namespace htdp {

using namespace SpacialReferencing;

namespace {

struct MenuFrame {
    int code;
    const char* label;
};

// The frame menu. Several realisations share one frame of the model.
constexpr MenuFrame kFrameMenu[] = {
    {kHtdpNad83, "NAD_83(2011/CORS96/2007)"},
    {kHtdpNad83Pacific, "NAD_83(PA11/PACP00)"},
    {kHtdpNad83Mariana, "NAD_83(MA11/MARP00)"},
    {kHtdpWgs72, "WGS_72"},
    {kHtdpNad83, "WGS_84(transit) = NAD_83(2011/CORS96/2007)"},
    {kHtdpItrf91, "WGS_84(G730) = ITRF91"},
    {kHtdpItrf94, "WGS_84(G873) = ITRF94"},
    {kHtdpItrf2000, "WGS_84(G1150) = ITRF2000"},
    {kHtdpItrf2008, "WGS_84(G1674) = ITRF2008"},
    {kHtdpItrf88, "ITRF88"},
    {kHtdpItrf89, "ITRF89"},
    {kHtdpItrf90, "ITRF90"},
    {kHtdpItrf91, "ITRF91"},
    {kHtdpItrf92, "ITRF92"},
    {kHtdpItrf93, "ITRF93"},
    {kHtdpItrf94, "ITRF94"},
    {kHtdpItrf94, "ITRF96"},
    {kHtdpItrf97, "ITRF97"},
    {kHtdpItrf97, "IGS97"},
    {kHtdpItrf2000, "ITRF2000"},
    {kHtdpItrf2000, "IGS00"},
    {kHtdpItrf2005, "ITRF2005"},
    {kHtdpItrf2008, "ITRF2008"},
    {kHtdpItrf2008, "IGS08"},
};
constexpr int kFrameMenuSize = sizeof kFrameMenu / sizeof kFrameMenu[0];

class Session {
public:
    Session(std::istream& in, std::ostream& out, const OutputOpener& open) : in_(in), out_(out), open_(open) {}

    int run() {
        out_ << " HTDP: crustal-motion model (ITRF2008 generation) of the coordinate library\n"
             << " Press Enter to continue\n";
        std::string line;
        if (!answer(line)) return 1;
        for (;;) {
            out_ << "\n MAIN MENU\n   0... Exit\n   4... Transform positions between reference frames and dates\n";
            int choice = 0;
            if (!number(choice)) return 1;
            if (choice == 0) return 0;
            if (choice != 4) {
                out_ << " Option " << choice << " is not offered\n";
                continue;
            }
            if (!transformPositions()) return 1;
        }
    }

private:
    bool answer(std::string& line) {
        if (!std::getline(in_, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        line = start == std::string::npos ? std::string() : line.substr(start, line.find_last_not_of(" \t") - start + 1);
        return true;
    }

    // Asks again until the answer is a number; false when the answers run out.
    template <class T>
    bool number(T& value) {
        for (int tries = 0; tries < 1000; ++tries) {
            std::string line;
            if (!answer(line)) return false;
            const char* begin = line.data() + (!line.empty() && line[0] == '+' ? 1 : 0);
            const char* end = line.data() + line.size();
            const auto r = std::from_chars(begin, end, value);
            if (r.ec == std::errc() && r.ptr == end && (!std::is_floating_point_v<T> || std::isfinite(double(value))))
                return true;
            out_ << " '" << line << "' is not a number; enter it again\n";
        }
        return false;
    }

    bool frame(const char* which, int& code, int& menuNumber) {
        out_ << " Enter the " << which << " reference frame:\n";
        for (int i = 0; i < kFrameMenuSize; ++i) out_ << "  " << i + 1 << "... " << kFrameMenu[i].label << "\n";
        for (;;) {
            if (!number(menuNumber)) return false;
            code = frameOfMenuNumber(menuNumber);
            if (code) return true;
            out_ << " " << menuNumber << " is not a frame of the menu; enter it again\n";
        }
    }

    bool epoch(const char* which, double& year) {
        out_ << " How will the " << which << " epoch be given?\n   1... month, day, year\n   2... decimal year\n";
        for (;;) {
            int format = 0;
            if (!number(format)) return false;
            if (format == 2) {
                out_ << " Enter the decimal year\n";
                if (!number(year)) return false;
            } else if (format == 1) {
                int month = 0, day = 0, y = 0;
                out_ << " Enter the month, the day and the year, one a line\n";
                if (!number(month) || !number(day) || !number(y)) return false;
                if (month < 1 || month > 12 || day < 1 || day > 31 || y < 1906 || y > 2100) {
                    out_ << " That is not a date the model covers; enter the format again\n";
                    continue;
                }
                year = decimalYear(y, static_cast<unsigned>(month), static_cast<unsigned>(day));
            } else {
                out_ << " Enter 1 or 2\n";
                continue;
            }
            if (year >= 1906 && year <= 2100) return true;
            out_ << " The epoch must lie between 1906 and 2100; enter the format again\n";
        }
    }

    bool transformPositions() {
        std::string fileName;
        out_ << " Enter the name of the output file\n";
        if (!answer(fileName)) return false;
        std::unique_ptr<std::ostream> file = open_(fileName);
        if (!file || !*file) {
            out_ << " The output file '" << fileName << "' cannot be written\n";
            return false;
        }
        for (;;) {
            int inCode = 0, outCode = 0, inNumber = 0, outNumber = 0;
            double t1 = 0, t2 = 0;
            if (!frame("input", inCode, inNumber) || !frame("output", outCode, outNumber) || !epoch("input", t1) ||
                !epoch("output", t2))
                return false;
            header(*file, inNumber, t1, outNumber, t2);
            for (;;) {
                out_ << " How will the positions be entered?\n   0... no more positions\n"
                     << "   1... one point from the keyboard\n";
                int how = 0;
                if (!number(how)) return false;
                if (how == 0) break;
                if (how != 1) {
                    out_ << " Enter 0 or 1\n";
                    continue;
                }
                if (!point(*file, inCode, outCode, t1, t2)) return false;
            }
            out_ << " Transform more positions with other frames or dates? (Y/N)\n";
            std::string more;
            if (!answer(more)) return false;
            if (more != "Y" && more != "y") break;
        }
        file->flush();
        if (!*file) {
            out_ << " The output file '" << fileName << "' could not be written\n";
            return false;
        }
        return true;
    }

    void header(std::ostream& file, int inNumber, double t1, int outNumber, double t2) {
        char text[256];
        file << " HTDP OUTPUT: crustal-motion model of the coordinate library (ITRF2008 generation)\n\n";
        std::snprintf(text, sizeof text, " TRANSFORMING POSITIONS FROM %s (EPOCH = %.4f)\n", kFrameMenu[inNumber - 1].label, t1);
        file << text;
        std::snprintf(text, sizeof text, "                          TO %s (EPOCH = %.4f)\n", kFrameMenu[outNumber - 1].label, t2);
        file << text;
        file << "\n VELOCITIES ARE THOSE OF THE POINT IN THE INPUT FRAME\n\n";
    }

    bool point(std::ostream& file, int inCode, int outCode, double t1, double t2) {
        std::string name;
        out_ << " Enter the name of the point\n";
        if (!answer(name)) return false;
        out_ << " How will the coordinates be given?\n   1... latitude and longitude (degrees; north and west "
                "positive) and ellipsoidal height (m)\n   2... Cartesian X, Y, Z (m)\n";
        int kind = 0;
        for (;;) {
            if (!number(kind)) return false;
            if (kind == 1 || kind == 2) break;
            out_ << " Enter 1 or 2\n";
        }
        double a = 0, b = 0, c = 0;
        out_ << (kind == 1 ? " Enter the latitude, the longitude and the height, one a line\n"
                           : " Enter X, Y and Z, one a line\n");
        if (!number(a) || !number(b) || !number(c)) return false;
        double x = a, y = b, z = c;
        if (kind == 1) {
            if (std::fabs(a) > 90) {
                out_ << " A latitude lies between -90 and 90; the point is skipped\n";
                return true;
            }
            htdpGeodeticToCartesian(a * M_PI / 180, -b * M_PI / 180, c, x, y, z);
        }
        double lat0, lon0, h0;
        if (!htdpCartesianToGeodetic(x, y, z, lat0, lon0, h0) || !Finite(lat0, lon0, h0)) {
            out_ << " " << name << ": the position cannot be converted to latitude and longitude\n";
            file << " " << name << " cannot be converted to latitude and longitude\n";
            return true;
        }
        double ox, oy, oz;
        int status = kHtdpOk;
        if (!htdpTransformPoint(&t1, inCode, outCode, false, x, y, z, false, &ox, &oy, &oz, &t2, &status)) {
            int region = 0;
            double vn, ve, vu;
            const double lonW = lon0 <= 0 ? -lon0 : 2 * M_PI - lon0;
            htdpVelocityAt(lat0, lonW, h0, t1, inCode, region, vn, ve, vu);
            const std::string why = htdpStatusText(status, region);
            out_ << " " << name << ": " << why << "\n";
            file << " " << name << ": " << why << "\n";
            return true;
        }
        double lat1, lon1, h1;
        // A position far outside the earth (a typing slip of many digits) can
        // transform to values beyond any latitude or a height that overflows.
        if (!htdpCartesianToGeodetic(ox, oy, oz, lat1, lon1, h1) || !Finite(lat1, lon1, h1) || !Finite(ox, oy, oz)) {
            out_ << " " << name << ": the transformed position cannot be converted to latitude and longitude\n";
            file << " " << name << " cannot be converted to latitude and longitude after the transformation\n";
            return true;
        }
        int region = 0;
        double vn = 0, ve = 0, vu = 0;
        const double lonW = lon0 <= 0 ? -lon0 : 2 * M_PI - lon0;
        const bool haveVelocity = htdpVelocityAt(lat0, lonW, h0, t1, inCode, region, vn, ve, vu) == kHtdpOk;
        double vx = 0, vy = 0, vz = 0;
        htdpNeuToCartesian(lat0, lon0, vn, ve, vu, vx, vy, vz);
        record(file, name, lat0, lon0, h0, x, y, z, lat1, lon1, h1, ox, oy, oz, haveVelocity, vn, ve, vu, vx, vy, vz);
        out_ << " " << name << " transformed\n";
        return true;
    }

    static bool Finite(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

    static std::string dms(double radians, char positive, char negative) {
        double degrees = std::fabs(radians) * 180 / M_PI;
        // Round to the printed 1e-5 second first so that 59.999996 s carries.
        double seconds = std::round(degrees * 3600 * 1e5) / 1e5;
        const int d = static_cast<int>(seconds / 3600);
        seconds -= d * 3600.0;
        const int m = static_cast<int>(seconds / 60);
        seconds -= m * 60.0;
        char text[64];
        std::snprintf(text, sizeof text, "%3d %02d %8.5f %c", d, m, seconds, radians < 0 ? negative : positive);
        return text;
    }

    static void record(std::ostream& file, const std::string& name, double lat0, double lon0, double h0, double x0, double y0,
                       double z0, double lat1, double lon1, double h1, double x1, double y1, double z1, bool haveVelocity,
                       double vn, double ve, double vu, double vx, double vy, double vz) {
        auto rate = [&](double v, const char* what) {
            char text[48];
            if (haveVelocity)
                std::snprintf(text, sizeof text, "  %8.2f mm/yr %s", v, what);
            else
                text[0] = 0;
            return std::string(text);
        };
        char line[256];
        file << " " << name << "\n";
        file << "  LATITUDE   " << dms(lat0, 'N', 'S') << "  " << dms(lat1, 'N', 'S') << rate(vn, " north") << "\n";
        // West longitudes as positive numbers with W, as the input convention.
        file << "  LONGITUDE  " << dms(lon0, 'E', 'W') << "  " << dms(lon1, 'E', 'W') << rate(ve, " east") << "\n";
        std::snprintf(line, sizeof line, "  ELLIP. HT. %18.3f %19.3f m", h0, h1);
        file << line << rate(vu, " up") << "\n";
        const double from[3] = {x0, y0, z0}, to[3] = {x1, y1, z1}, v[3] = {vx, vy, vz};
        const char* axes[3] = {"X", "Y", "Z"};
        for (int i = 0; i < 3; ++i) {
            std::snprintf(line, sizeof line, "  %s %28.3f %19.3f m", axes[i], from[i], to[i]);
            file << line << rate(v[i], "") << "\n";
        }
        file << "\n";
    }

    std::istream& in_;
    std::ostream& out_;
    const OutputOpener& open_;
};

}  // namespace

int frameOfMenuNumber(int number) { return number >= 1 && number <= kFrameMenuSize ? kFrameMenu[number - 1].code : 0; }

int runDialogue(std::istream& in, std::ostream& out, const OutputOpener& openOutput) {
    return Session(in, out, openOutput).run();
}

}  // namespace htdp
