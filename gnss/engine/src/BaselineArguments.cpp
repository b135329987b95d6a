#include "BaselineArguments.h"

#include "gnss/files/TextLines.h"
#include "gnss/models/Satellites.h"
#include "gnss/models/Troposphere.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace mzb {

namespace {

// A finite number, the whole text: NaN and infinities pass no range check.
bool Number(const std::string& s, double& v) {
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return !s.empty() && end == s.c_str() + s.size() && std::isfinite(v);
}

// The shortest text that reads back as v.
std::string Full(double v) {
    char b[64];
    const auto r = std::to_chars(b, b + sizeof b, v);
    return std::string(b, r.ptr);
}

// v with `decimals` decimals where that text reads back as v, else in full.
std::string Fixed(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return std::strtod(b, nullptr) == v ? std::string(b) : Full(v);
}

// GPS seconds as the Y/M/D and H:M:S that ParseTime reads.
void TimeText(double t, std::string& date, std::string& time) {
    const long days = static_cast<long>(std::floor(t / 86400));
    const double sod = t - days * 86400.0;
    const int hour = static_cast<int>(sod / 3600), minute = static_cast<int>((sod - hour * 3600.0) / 60);
    const double second = sod - hour * 3600.0 - minute * 60.0;
    // The civil date of a day count from 1970-01-01 (GPS time began 3657 days later).
    const long z = days + 3657 + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long day = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    date = std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day);
    time = std::to_string(hour) + ":" + std::to_string(minute) + ":" + Full(second);
}

const char* IonoText(Ionosphere i) { return i == Ionosphere::Off ? "off" : i == Ionosphere::Weighted ? "weighted" : "auto"; }

}  // namespace

bool ParseTime(const std::string& date, const std::string& time, double& t) {
    int y, mo, d, h, mi;
    double s;
    if (std::sscanf(date.c_str(), "%d/%d/%d", &y, &mo, &d) != 3 || std::sscanf(time.c_str(), "%d:%d:%lf", &h, &mi, &s) != 3 ||
        mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 24 || mi < 0 || mi > 59 || s < 0 || s >= 61)
        return false;
    t = GpsSecondsOf(y, mo, d, h, mi, s);
    return true;
}

std::vector<std::string> ToArguments(const BaselineRun& run) {
    const BaselineOptions& o = run.Options;
    const BaselineOptions d;
    std::vector<std::string> a = run.Files;
    auto add = [&a](std::initializer_list<std::string> words) { a.insert(a.end(), words); };
    add({"-m", Fixed(o.ElevationMask, 1), "-f", o.Frequencies == 0 ? "auto" : std::to_string(o.Frequencies), "-v",
         Fixed(o.RatioThreshold, 2)});
    if (o.HaveBase) add({"-r", Fixed(o.BaseX, 4), Fixed(o.BaseY, 4), Fixed(o.BaseZ, 4)});
    add({"--base-antenna", Fixed(o.BaseUp, 4), Fixed(o.BaseEast, 4), Fixed(o.BaseNorth, 4)});
    add({"--rover-antenna", Fixed(o.RoverUp, 4), Fixed(o.RoverEast, 4), Fixed(o.RoverNorth, 4)});
    if (!run.Output.empty()) add({"-o", run.Output});
    if (!run.Stat.empty()) add({"--stat", run.Stat});
    if (!run.PcvFile.empty()) add({"--pcv", run.PcvFile});
    if (!run.BaseAntennaType.empty()) add({"--base-antenna-type", run.BaseAntennaType});
    if (!run.RoverAntennaType.empty()) add({"--rover-antenna-type", run.RoverAntennaType});
    if (o.SnrMask != d.SnrMask) add({"--snr-mask", Fixed(o.SnrMask, 1)});
    if (!o.Troposphere)
        add({"--no-tropo"});
    else if (o.TropoModel != d.TropoModel)
        add({"--tropo", o.TropoModel});
    add({"--iono", IonoText(o.Iono), "--systems", o.Systems});
    if (!o.FixAmbiguities) add({"--float"});
    if (o.Kinematic) add({"--kinematic"});
    if (o.Backward) add({"--backward"});
    // The options the defaults of mzprocess's settings leave alone.
    std::string date, time;
    if (o.StartTime != 0) TimeText(o.StartTime, date, time), add({"-ts", date, time});
    if (o.EndTime != 0) TimeText(o.EndTime, date, time), add({"-te", date, time});
    if (o.IonosphereSigmaPerKm != d.IonosphereSigmaPerKm) add({"--iono-sigma", Full(o.IonosphereSigmaPerKm * 1000)});
    if (o.MinSuccessRate != d.MinSuccessRate) add({"--min-success", Full(o.MinSuccessRate)});
    if (o.FailureRate != d.FailureRate) add({"--failure-rate", Full(o.FailureRate)});
    if (o.CodeCorrelation != d.CodeCorrelation) add({"--code-correlation", Full(o.CodeCorrelation)});
    if (o.MaxFixedSigma != d.MaxFixedSigma) add({"--max-fixed-sigma", Full(o.MaxFixedSigma)});
    if (o.MaxFixedSigmaFew != d.MaxFixedSigmaFew) add({"--max-fixed-sigma-few", Full(o.MaxFixedSigmaFew)});
    if (!o.Excluded.empty()) {
        std::string list;
        for (const int sat : o.Excluded)
            list += (list.empty() ? "" : ",") + gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat));
        add({"--exclude", list});
    }
    if (o.GlonassAr != d.GlonassAr) add({"--glonass-ar", o.GlonassAr == BaselineOptions::GlonassFixing::On ? "on" : "off"});
    if (o.Forward) add({"--forward"});
    if (o.Hold) add({"--hold"});
    if (o.Hold && o.HoldAfter != d.HoldAfter) add({std::to_string(o.HoldAfter)});
    if (o.MaxOutage != d.MaxOutage) add({"--max-outage", std::to_string(o.MaxOutage)});
    if (o.MaxAge != d.MaxAge) add({"--max-age", Full(o.MaxAge)});
    return a;
}

ParsedArguments ParseArguments(const std::vector<std::string>& args) {
    ParsedArguments p;
    BaselineRun& run = p.Run;
    BaselineOptions& o = run.Options;
    auto refuse = [&p](std::string why, bool usage = false) {
        p.What = ParsedArguments::Outcome::Refused;
        p.Error = std::move(why);
        p.ShowUsage = usage;
        return p;
    };
    const size_t argc = args.size();
    for (size_t i = 0; i < argc; ++i) {
        const std::string& a = args[i];
        // The option's n values follow it.
        auto lacks = [&](size_t n) { return i + n >= argc; };
        auto needs = [&](size_t n) { return a + " needs " + std::to_string(n) + " value(s)"; };
        double v = 0;
        if (a == "-o") {
            if (lacks(1)) return refuse(needs(1));
            run.Output = args[++i];
        } else if (a == "-f" && i + 1 < argc && args[i + 1] == "auto") {
            o.Frequencies = 0;
            ++i;
        } else if (a == "-m" || a == "-f" || a == "-v") {
            if (lacks(1)) return refuse(needs(1));
            if (!Number(args[++i], v)) return refuse("bad value for " + a);
            if (a == "-m") {
                if (v < 0 || v > 90) return refuse("the mask is 0 to 90 degrees");
                o.ElevationMask = v;
            } else if (a == "-f") {
                if (v != 1 && v != 2) return refuse("-f is 1, 2 or auto");
                o.Frequencies = static_cast<int>(v);
            } else {
                if (v < 1) return refuse("the ratio threshold is at least 1");
                o.RatioThreshold = v;
            }
        } else if (a == "-ts" || a == "-te") {
            if (lacks(2)) return refuse(needs(2));
            double t = 0;
            if (!ParseTime(args[i + 1], args[i + 2], t)) return refuse("bad time for " + a + " (Y/M/D H:M:S)");
            i += 2;
            (a == "-ts" ? o.StartTime : o.EndTime) = t;
        } else if (a == "-r") {
            if (lacks(3)) return refuse(needs(3));
            if (!Number(args[i + 1], o.BaseX) || !Number(args[i + 2], o.BaseY) || !Number(args[i + 3], o.BaseZ))
                return refuse("bad base position");
            i += 3;
            o.HaveBase = true;
        } else if (a == "--base-antenna" || a == "--rover-antenna") {
            if (lacks(3)) return refuse(needs(3));
            double u = 0, e = 0, n = 0;
            if (!Number(args[i + 1], u) || !Number(args[i + 2], e) || !Number(args[i + 3], n) || std::fabs(u) > 100 ||
                std::fabs(e) > 100 || std::fabs(n) > 100)
                return refuse("bad antenna offsets for " + a + " (m, at most 100)");
            i += 3;
            if (a == "--base-antenna")
                o.BaseUp = u, o.BaseEast = e, o.BaseNorth = n;
            else
                o.RoverUp = u, o.RoverEast = e, o.RoverNorth = n;
        } else if (a == "--snr-mask") {
            if (lacks(1)) return refuse(needs(1));
            if (!Number(args[++i], v) || v < 0 || v > 60) return refuse("--snr-mask is 0 (none) to 60 dB-Hz");
            o.SnrMask = v;
        } else if (a == "--min-success") {
            if (lacks(1)) return refuse(needs(1));
            if (!Number(args[++i], v) || v < 0 || v >= 1) return refuse("--min-success is a probability from 0 to below 1");
            o.MinSuccessRate = v;
        } else if (a == "--failure-rate") {
            if (lacks(1)) return refuse(needs(1));
            if (!Number(args[++i], v) || v < 0 || v > 0.1) return refuse("--failure-rate is a probability from 0 (off) to 0.1");
            o.FailureRate = v;
        } else if (a == "--code-correlation") {
            if (lacks(1)) return refuse(needs(1));
            if (!Number(args[++i], v) || v < 0 || v >= 1) return refuse("--code-correlation is from 0 (white code) to below 1");
            o.CodeCorrelation = v;
        } else if (a == "--max-fixed-sigma-few" || a == "--max-fixed-sigma") {
            if (lacks(1)) return refuse(needs(1));
            if (!Number(args[++i], v) || v <= 0) return refuse(a + " is a positive length in metres");
            (a == "--max-fixed-sigma" ? o.MaxFixedSigma : o.MaxFixedSigmaFew) = v;
        } else if (a == "--pcv" || a == "--base-antenna-type" || a == "--rover-antenna-type") {
            if (lacks(1)) return refuse(needs(1));
            (a == "--pcv" ? run.PcvFile : a == "--base-antenna-type" ? run.BaseAntennaType : run.RoverAntennaType) = args[++i];
        } else if (a == "--systems") {
            if (lacks(1)) return refuse(needs(1));
            const std::string& letters = args[++i];
            if (letters.empty() || letters.find_first_not_of("GREC") != std::string::npos)
                return refuse("--systems takes the letters G, R, E and C");
            o.Systems = letters;
        } else if (a == "--float") {
            o.FixAmbiguities = false;
        } else if (a == "--exclude") {
            if (lacks(1)) return refuse(needs(1));
            std::string_view list = args[++i];
            while (!list.empty()) {
                const size_t comma = list.find(',');
                const std::string_view name = list.substr(0, comma);
                list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
                int n = 0;
                const int system = name.size() >= 2 ? gnss::models::SystemLetterToIndex(name.substr(0, 1), false) : 0;
                const auto r = std::from_chars(name.data() + 1, name.data() + name.size(), n);
                const int sat = system > 0 && r.ec == std::errc() && r.ptr == name.data() + name.size()
                                    ? gnss::models::MakeSatNumber(n, system)
                                    : 0;
                if (sat == 0) return refuse("--exclude takes satellites as G19,R17 (not '" + std::string(name) + "')");
                o.Excluded.insert(sat);
            }
        } else if (a == "--glonass-ar") {
            if (lacks(1)) return refuse(needs(1));
            const std::string& w = args[++i];
            if (w == "auto")
                o.GlonassAr = BaselineOptions::GlonassFixing::Auto;
            else if (w == "on")
                o.GlonassAr = BaselineOptions::GlonassFixing::On;
            else if (w == "off")
                o.GlonassAr = BaselineOptions::GlonassFixing::Off;
            else
                return refuse("--glonass-ar takes auto, on or off");
        } else if (a == "--kinematic") {
            o.Kinematic = true;
        } else if (a == "--backward") {
            o.Backward = true;
        } else if (a == "--forward") {
            o.Forward = true;
        } else if (a == "--hold") {
            o.Hold = true;
            if (i + 1 < argc && !args[i + 1].starts_with('-') && Number(args[i + 1], v)) {
                if (v < 1 || v > 1000 || v != static_cast<int>(v)) return refuse("--hold takes a count of fixes from 1 to 1000");
                o.HoldAfter = static_cast<int>(v);
                ++i;
            }
        } else if (a == "--max-outage") {
            if (lacks(1)) return refuse(needs(1));
            if (!Number(args[++i], v) || v < 0 || v > 100000 || v != static_cast<int>(v))
                return refuse("--max-outage takes a count of epochs from 0");
            o.MaxOutage = static_cast<int>(v);
        } else if (a == "--max-age") {
            if (lacks(1)) return refuse(needs(1));
            if (!Number(args[++i], v) || v < 0 || v > 3600) return refuse("--max-age takes seconds from 0 to 3600");
            o.MaxAge = v;
        } else if (a == "--stat") {
            if (lacks(1)) return refuse(needs(1));
            run.Stat = args[++i];
        } else if (a == "--iono") {
            if (lacks(1)) return refuse(needs(1));
            const std::string& w = args[++i];
            if (w == "off")
                o.Iono = Ionosphere::Off;
            else if (w == "weighted")
                o.Iono = Ionosphere::Weighted;
            else if (w == "auto")
                o.Iono = Ionosphere::Auto;
            else
                return refuse("--iono is off, weighted or auto");
        } else if (a == "--iono-sigma") {
            if (lacks(1)) return refuse(needs(1));
            if (!Number(args[++i], v) || v <= 0 || v > 100) return refuse("--iono-sigma is from above 0 to 100 mm per km");
            o.IonosphereSigmaPerKm = v / 1000;
        } else if (a == "--no-tropo") {
            o.Troposphere = false;
        } else if (a == "--tropo") {
            if (lacks(1)) return refuse(needs(1));
            const std::string& code = args[++i];
            try {
                gnss::models::CreateTropoModelByCode(code);
            } catch (const std::exception&) {
                return refuse("--tropo takes " + gnss::models::TropoModelCodes() + ", not " + code);
            }
            o.TropoModel = code;
        } else if (a == "-h" || a == "--help") {
            p.What = ParsedArguments::Outcome::Help;
            return p;
        } else if (!a.empty() && a[0] == '-') {
            return refuse("unknown option " + a, true);
        } else {
            run.Files.push_back(a);
        }
    }
    if (run.Files.size() < 3) return refuse("", true);
    return p;
}

}  // namespace mzb
