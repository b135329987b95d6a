#include "BaselineArguments.h"

#include "gnss/files/TextLines.h"
#include "gnss/models/Satellites.h"
#include "gnss/models/Troposphere.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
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

// An option of the command line: the values after it, and what they set
// ("" when taken, else why they are refused).
using Values = const std::string*;
struct Option {
    std::string_view Name;
    size_t Count;
    std::string (*Set)(BaselineRun& run, Values v);
};

// The number of `text` where `fits` holds for it, else the refusal `why`.
template <class Fits>
std::string Take(const std::string& text, double& to, Fits fits, const std::string& why) {
    double v = 0;
    if (!Number(text, v) || !fits(v)) return why;
    to = v;
    return "";
}

// A count of `text` from 0 to `most`, else the refusal `why`.
std::string Count(const std::string& text, int& to, double most, const std::string& why) {
    double v = 0;
    if (!Number(text, v) || v < 0 || v > most || v != static_cast<int>(v)) return why;
    to = static_cast<int>(v);
    return "";
}

// Three numbers, the antenna's offsets up, east and north, each within 100 m.
std::string Offsets(Values v, const char* option, double& up, double& east, double& north) {
    double u = 0, e = 0, n = 0;
    if (!Number(v[0], u) || !Number(v[1], e) || !Number(v[2], n) || std::fabs(u) > 100 || std::fabs(e) > 100 ||
        std::fabs(n) > 100)
        return std::string("bad antenna offsets for ") + option + " (m, at most 100)";
    up = u, east = e, north = n;
    return "";
}

std::string Satellites(std::string_view list, std::set<int>& to) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        int n = 0;
        const int system = name.size() >= 2 ? gnss::models::SystemLetterToIndex(name.substr(0, 1), false) : 0;
        const auto r = std::from_chars(name.data() + 1, name.data() + name.size(), n);
        const int sat =
            system > 0 && r.ec == std::errc() && r.ptr == name.data() + name.size() ? gnss::models::MakeSatNumber(n, system) : 0;
        if (sat == 0) return "--exclude takes satellites as G19,R17 (not '" + std::string(name) + "')";
        to.insert(sat);
    }
    return "";
}

// Which of `words` the text is (its index), else -1.
int OneOf(const std::string& text, std::initializer_list<std::string_view> words) {
    int k = 0;
    for (const std::string_view w : words) {
        if (text == w) return k;
        ++k;
    }
    return -1;
}

std::string Time(Values v, const char* option, double& to) {
    return ParseTime(v[0], v[1], to) ? "" : std::string("bad time for ") + option + " (Y/M/D H:M:S)";
}

// One number of -m, -f or -v: "bad value" for a text that is none.
std::string Value(const std::string& text, const char* option, double& v) {
    return Number(text, v) ? "" : std::string("bad value for ") + option;
}

const Option kOptions[] = {
    {"-o", 1, [](BaselineRun& r, Values v) { return r.Output = v[0], std::string(); }},
    {"-m", 1,
     [](BaselineRun& r, Values v) {
         double m = 0;
         if (std::string why = Value(v[0], "-m", m); !why.empty()) return why;
         if (m < 0 || m > 90) return std::string("the mask is 0 to 90 degrees");
         return r.Options.ElevationMask = m, std::string();
     }},
    {"-f", 1,
     [](BaselineRun& r, Values v) {
         double f = 0;
         if (std::string why = Value(v[0], "-f", f); !why.empty()) return why;
         if (f != 1 && f != 2) return std::string("-f is 1, 2 or auto");
         return r.Options.Frequencies = static_cast<int>(f), std::string();
     }},
    {"-v", 1,
     [](BaselineRun& r, Values v) {
         double t = 0;
         if (std::string why = Value(v[0], "-v", t); !why.empty()) return why;
         if (t < 1) return std::string("the ratio threshold is at least 1");
         return r.Options.RatioThreshold = t, std::string();
     }},
    {"-ts", 2, [](BaselineRun& r, Values v) { return Time(v, "-ts", r.Options.StartTime); }},
    {"-te", 2, [](BaselineRun& r, Values v) { return Time(v, "-te", r.Options.EndTime); }},
    {"-r", 3,
     [](BaselineRun& r, Values v) {
         auto& o = r.Options;
         if (!Number(v[0], o.BaseX) || !Number(v[1], o.BaseY) || !Number(v[2], o.BaseZ)) return std::string("bad base position");
         return o.HaveBase = true, std::string();
     }},
    {"--base-antenna", 3,
     [](BaselineRun& r, Values v) {
         return Offsets(v, "--base-antenna", r.Options.BaseUp, r.Options.BaseEast, r.Options.BaseNorth);
     }},
    {"--rover-antenna", 3,
     [](BaselineRun& r, Values v) {
         return Offsets(v, "--rover-antenna", r.Options.RoverUp, r.Options.RoverEast, r.Options.RoverNorth);
     }},
    {"--snr-mask", 1,
     [](BaselineRun& r, Values v) {
         return Take(
             v[0], r.Options.SnrMask, [](double x) { return x >= 0 && x <= 60; }, "--snr-mask is 0 (none) to 60 dB-Hz");
     }},
    {"--min-success", 1,
     [](BaselineRun& r, Values v) {
         return Take(
             v[0], r.Options.MinSuccessRate, [](double x) { return x >= 0 && x < 1; },
             "--min-success is a probability from 0 to below 1");
     }},
    {"--failure-rate", 1,
     [](BaselineRun& r, Values v) {
         return Take(
             v[0], r.Options.FailureRate, [](double x) { return x >= 0 && x <= 0.1; },
             "--failure-rate is a probability from 0 (off) to 0.1");
     }},
    {"--code-correlation", 1,
     [](BaselineRun& r, Values v) {
         return Take(
             v[0], r.Options.CodeCorrelation, [](double x) { return x >= 0 && x < 1; },
             "--code-correlation is from 0 (white code) to below 1");
     }},
    {"--max-fixed-sigma-few", 1,
     [](BaselineRun& r, Values v) {
         return Take(
             v[0], r.Options.MaxFixedSigmaFew, [](double x) { return x > 0; },
             "--max-fixed-sigma-few is a positive length in metres");
     }},
    {"--max-fixed-sigma", 1,
     [](BaselineRun& r, Values v) {
         return Take(
             v[0], r.Options.MaxFixedSigma, [](double x) { return x > 0; }, "--max-fixed-sigma is a positive length in metres");
     }},
    {"--pcv", 1, [](BaselineRun& r, Values v) { return r.PcvFile = v[0], std::string(); }},
    {"--base-antenna-type", 1, [](BaselineRun& r, Values v) { return r.BaseAntennaType = v[0], std::string(); }},
    {"--rover-antenna-type", 1, [](BaselineRun& r, Values v) { return r.RoverAntennaType = v[0], std::string(); }},
    {"--systems", 1,
     [](BaselineRun& r, Values v) {
         if (v[0].empty() || v[0].find_first_not_of("GREC") != std::string::npos)
             return std::string("--systems takes the letters G, R, E and C");
         return r.Options.Systems = v[0], std::string();
     }},
    {"--float", 0, [](BaselineRun& r, Values) { return r.Options.FixAmbiguities = false, std::string(); }},
    {"--exclude", 1, [](BaselineRun& r, Values v) { return Satellites(v[0], r.Options.Excluded); }},
    {"--glonass-ar", 1,
     [](BaselineRun& r, Values v) {
         using G = BaselineOptions::GlonassFixing;
         const int k = OneOf(v[0], {"auto", "on", "off"});
         if (k < 0) return std::string("--glonass-ar takes auto, on or off");
         return r.Options.GlonassAr = (k == 0 ? G::Auto : k == 1 ? G::On : G::Off), std::string();
     }},
    {"--kinematic", 0, [](BaselineRun& r, Values) { return r.Options.Kinematic = true, std::string(); }},
    {"--backward", 0, [](BaselineRun& r, Values) { return r.Options.Backward = true, std::string(); }},
    {"--forward", 0, [](BaselineRun& r, Values) { return r.Options.Forward = true, std::string(); }},
    {"--max-outage", 1,
     [](BaselineRun& r, Values v) {
         return Count(v[0], r.Options.MaxOutage, 100000, "--max-outage takes a count of epochs from 0");
     }},
    {"--max-age", 1,
     [](BaselineRun& r, Values v) {
         return Take(
             v[0], r.Options.MaxAge, [](double x) { return x >= 0 && x <= 3600; }, "--max-age takes seconds from 0 to 3600");
     }},
    {"--stat", 1, [](BaselineRun& r, Values v) { return r.Stat = v[0], std::string(); }},
    {"--iono", 1,
     [](BaselineRun& r, Values v) {
         const int k = OneOf(v[0], {"off", "weighted", "auto"});
         if (k < 0) return std::string("--iono is off, weighted or auto");
         return r.Options.Iono = (k == 0 ? Ionosphere::Off : k == 1 ? Ionosphere::Weighted : Ionosphere::Auto), std::string();
     }},
    {"--iono-sigma", 1,
     [](BaselineRun& r, Values v) {
         double mm = 0;
         std::string why = Take(
             v[0], mm, [](double x) { return x > 0 && x <= 100; }, "--iono-sigma is from above 0 to 100 mm per km");
         if (why.empty()) r.Options.IonosphereSigmaPerKm = mm / 1000;
         return why;
     }},
    {"--no-tropo", 0, [](BaselineRun& r, Values) { return r.Options.Troposphere = false, std::string(); }},
    {"--tropo", 1,
     [](BaselineRun& r, Values v) {
         try {
             gnss::models::CreateTropoModelByCode(v[0]);
         } catch (const std::exception&) {
             return "--tropo takes " + gnss::models::TropoModelCodes() + ", not " + v[0];
         }
         return r.Options.TropoModel = v[0], std::string();
     }},
};

// The options of mzbaseline --ppp. A value missing is refused as "needs a
// value" (a time as a bad time); the mask and the systems in the words of
// the baseline's options.
struct PppOption {
    std::string_view Name;
    size_t Count;
    std::string (*Set)(PppRun& run, Values v);
};

const PppOption kPppOptions[] = {
    {"-o", 1, [](PppRun& r, Values v) { return r.Output = v[0], std::string(); }},
    {"-m", 1,
     [](PppRun& r, Values v) {
         return Take(
             v[0], r.Options.ElevationMask, [](double x) { return x >= 0 && x <= 90; }, "the mask is 0 to 90 degrees");
     }},
    {"--systems", 1,
     [](PppRun& r, Values v) {
         if (v[0].empty() || v[0].find_first_not_of("GREC") != std::string::npos)
             return std::string("--systems takes the letters G, R, E and C");
         return r.Options.Systems = v[0], std::string();
     }},
    {"--mapping", 1,
     [](PppRun& r, Values v) {
         const int k = OneOf(v[0], {"niell", "gmf"});
         if (k < 0) return std::string("--mapping takes niell or gmf");
         r.Options.TropoMapping = k == 0 ? PppOptions::Mapping::Niell : PppOptions::Mapping::Gmf;
         return std::string();
     }},
    // an ANTEX file, which the files' contents would tell as well
    {"--antex", 1, [](PppRun& r, Values v) { return r.Files.push_back(v[0]), std::string(); }},
    {"--pcv", 1, [](PppRun& r, Values v) { return r.PcvFile = v[0], std::string(); }},
    {"-ts", 2, [](PppRun& r, Values v) { return Time(v, "-ts", r.Options.StartTime); }},
    {"-te", 2, [](PppRun& r, Values v) { return Time(v, "-te", r.Options.EndTime); }},
    {"--forward", 0, [](PppRun& r, Values) { return r.Options.ForwardOnly = true, std::string(); }},
    {"--kinematic", 0, [](PppRun& r, Values) { return r.Options.Kinematic = true, std::string(); }},
};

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
    BaselineOptions& o = p.Run.Options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool next = i + 1 < args.size();
        double v = 0;
        if (a == "-f" && next && args[i + 1] == "auto") {
            o.Frequencies = 0;
            ++i;
        } else if (a == "--hold") {
            // its count of fixes is optional
            o.Hold = true;
            if (next && !args[i + 1].starts_with('-') && Number(args[i + 1], v)) {
                if (v < 1 || v > 1000 || v != static_cast<int>(v))
                    return p.Refuse("--hold takes a count of fixes from 1 to 1000");
                o.HoldAfter = static_cast<int>(v);
                ++i;
            }
        } else if (a == "-h" || a == "--help") {
            p.What = ParsedArguments::Outcome::Help;
            return p;
        } else if (const auto* option =
                       std::find_if(std::begin(kOptions), std::end(kOptions), [&a](const Option& k) { return k.Name == a; });
                   option != std::end(kOptions)) {
            if (i + option->Count >= args.size()) return p.Refuse(a + " needs " + std::to_string(option->Count) + " value(s)");
            if (std::string why = option->Set(p.Run, args.data() + i + 1); !why.empty()) return p.Refuse(std::move(why));
            i += option->Count;
        } else if (!a.empty() && a[0] == '-') {
            return p.Refuse("unknown option " + a, true);
        } else {
            p.Run.Files.push_back(a);
        }
    }
    if (p.Run.Files.size() < 3) return p.Refuse("", true);
    return p;
}

std::vector<std::string> ToArguments(const PppRun& run) {
    const PppOptions& o = run.Options;
    const PppOptions d;
    std::vector<std::string> a = run.Files;
    auto add = [&a](std::initializer_list<std::string> words) { a.insert(a.end(), words); };
    if (o.Kinematic) add({"--kinematic"});
    if (o.ForwardOnly) add({"--forward"});
    if (o.ElevationMask != d.ElevationMask) add({"-m", Full(o.ElevationMask)});
    if (o.Systems != d.Systems) add({"--systems", o.Systems});
    if (o.TropoMapping != d.TropoMapping) add({"--mapping", o.TropoMapping == PppOptions::Mapping::Gmf ? "gmf" : "niell"});
    std::string date, time;
    if (o.StartTime != 0) TimeText(o.StartTime, date, time), add({"-ts", date, time});
    if (o.EndTime != 0) TimeText(o.EndTime, date, time), add({"-te", date, time});
    if (!run.PcvFile.empty()) add({"--pcv", run.PcvFile});
    if (!run.Output.empty()) add({"-o", run.Output});
    return a;
}

ParsedPppArguments ParsePppArguments(const std::vector<std::string>& args) {
    ParsedPppArguments p;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            p.What = ParsedPppArguments::Outcome::Help;
            return p;
        }
        const auto* option =
            std::find_if(std::begin(kPppOptions), std::end(kPppOptions), [&a](const PppOption& k) { return k.Name == a; });
        if (option != std::end(kPppOptions)) {
            if (i + option->Count >= args.size())
                return p.Refuse(option->Count == 2 ? "bad time for " + a + " (Y/M/D H:M:S)" : a + " needs a value");
            if (std::string why = option->Set(p.Run, args.data() + i + 1); !why.empty()) return p.Refuse(std::move(why));
            i += option->Count;
        } else if (!a.empty() && a[0] == '-') {
            return p.Refuse("unknown option " + a, true);
        } else {
            p.Run.Files.push_back(a);
        }
    }
    if (p.Run.Files.size() < 2) return p.Refuse("", true);
    return p;
}

}  // namespace mzb
