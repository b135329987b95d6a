// A user coordinate system put onto the field controller: a localization
// document as <name>.qcs, any other transformation document under a fixed
// name beside a line-based description of its grid system (.cs).
#include "QuilloImplementation.h"
#include "utils/Text.h"

#include "TextOut.h"

#include "microutil/GeodeticConversion.h"
#include "microutil/Utf8.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace fieldlink {

namespace {

bool ReadBytes(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty file counts as unreadable, so callers treat both the same way.
    return !bytes.empty();
}

// The value of the first attribute of that name, searched from the start or
// from the selected transformation.
std::string FindAttributeValue(const std::string& name, const std::string& text, bool afterSelected) {
    std::size_t start = 0;
    if (afterSelected) {
        // This is a plain text search, not an XML parse. It starts at the selected mark itself, so
        // an attribute written before that mark in the same tag is not seen, and one in a later
        // element is found if the selected one lacks it.
        start = text.find("selected=\"true\"");
        if (start == std::string::npos) return {};
    }
    const auto at = text.find(name, start);
    if (at == std::string::npos) return {};
    const auto q1 = text.find('"', at + name.size());
    if (q1 == std::string::npos) return {};
    const auto q2 = text.find('"', q1 + 1);
    // An empty value and a missing attribute both come back as an empty string.
    if (q2 == std::string::npos || q2 == q1 + 1) return {};
    return text.substr(q1 + 1, q2 - q1 - 1);
}

// NAME of the TRANSFORM element that carries selected="true".
std::string SelectedTransformName(const std::string& text) {
    const auto sel = text.find("selected=\"true\"");
    if (sel == std::string::npos) return {};
    // The tag is cut out from the last "<" before the mark to the next ">" after it, so NAME may
    // stand on either side of the mark.
    const auto open = text.rfind('<', sel);
    const auto close = text.find('>', sel);
    if (open == std::string::npos || close == std::string::npos) return {};
    const std::string tag = text.substr(open, close - open);
    // The leading blank keeps longer attribute names that end in NAME from matching. The searched
    // text is seven characters long, hence the 7 below.
    const auto at = tag.find(" NAME=\"");
    if (at == std::string::npos) return {};
    const auto end = tag.find('"', at + 7);
    return end == std::string::npos ? std::string() : tag.substr(at + 7, end - at - 7);
}

// from_chars reads "." as the decimal point in any locale. Empty or unreadable text leaves v at 0.
double Number(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::string IdentifyEllipsoid(const std::string& a, const std::string& f) {
    struct Ellipsoid {
        const char* id;
        double axis, flattening;
    };
    static constexpr Ellipsoid kEllipsoids[] = {{"ELL_WGS_84", wgs84::kA, 0.00335281},
                                                {"ELL_KRASSOWSKY_1940", 6378245, 0.003352329}};
    const double av = Number(a), fv = Number(f);
    for (const Ellipsoid& e : kEllipsoids)
        if (std::fabs(av - e.axis) < 0.00001 && std::fabs(fv - e.flattening) < 0.00000001) return e.id;
    return "ELL_WGS_84";
}

// Works on the text, so no digit is lost to rounding: "12.5" becomes "-12.5", "-3" becomes "3",
// "0" becomes "-0", and an empty value stays empty.
std::string Negated(const std::string& v) {
    if (v.empty()) return v;
    return v[0] == '-' ? v.substr(1) : "-" + v;
}

// An empty result tells ExportCoordSystemsQCS that the document is not a localization.
std::u16string ReadLocalizationName(const std::string& text) {
    const auto loc = text.find("MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION");
    if (loc == std::string::npos) return {};
    auto at = text.find("<name>");
    if (at == std::string::npos) return {};
    // Moves on to the last <name> before the localization element, since earlier ones belong to
    // something else. The 6 below is the length of "<name>".
    for (auto next = text.find("<name>", at + 1); next != std::string::npos && next < loc; next = text.find("<name>", next + 1))
        at = next;
    const auto end = text.find('<', at + 6);
    if (end == std::string::npos) return {};
    return text::Utf8ToUtf16(text.substr(at + 6, end - at - 6));
}

std::string CsText(const std::string& text) {
    // Mind the sense: this is true when the attribute reads "false". Any other value, or none,
    // makes sel turn the signs round and takes the ellipsoid from the TARGET attributes instead of
    // the SOURCE ones.
    const bool forward = FindAttributeValue("forward", text, true) == "false";
    auto sel = [&](const char* name) {
        const std::string v = FindAttributeValue(name, text, true);
        return forward ? v : Negated(v);
    };
    const std::string a = FindAttributeValue(forward ? "PAR_SEMI_MAJOR_AXIS_SOURCE" : "PAR_SEMI_MAJOR_AXIS_TARGET", text, false);
    const std::string f = FindAttributeValue(forward ? "PAR_FLATTENING_SOURCE" : "PAR_FLATTENING_TARGET", text, false);
    const double fv = Number(f);
    // The file wants the reciprocal: 0.0033528106647 gives 298.257224. A flattening that is zero
    // or missing would divide by zero, so 1 is written instead.
    const double rf = std::fabs(fv) > 1e-9 ? 1.0 / fv : 1.0;
    // Lines end in a bare line feed here; TextFile::Put makes them CR LF when the text is written.
    std::string out = "[Transformation_0]\nID=TRN_" + FindAttributeValue("TARGET_COORDINATE_SYSTEM_ID", text, false) +
                      "_TO_CSG_WGS_84_\nName=" + SelectedTransformName(text) +
                      "\nCS1=CSG_USER_DEFINED$\nCS2=CSG_WGS_84$|$\nAreaID=\n";
    out += "XT=" + sel("PAR_X_AXIS_TRANSLATION") + "\nYT=" + sel("PAR_Y_AXIS_TRANSLATION") +
           "\nZT=" + sel("PAR_Z_AXIS_TRANSLATION") + "\n";
    out +=
        "XR=" + sel("PAR_X_AXIS_ROTATION") + "\nYR=" + sel("PAR_Y_AXIS_ROTATION") + "\nZR=" + sel("PAR_Z_AXIS_ROTATION") + "\n";
    out += "Scale=" + FindAttributeValue("PAR_SCALE_DIFFERENCE", text, true) +
           "\n\n[CS]\nName=" + FindAttributeValue("TARGET_COORDINATE_SYSTEM_NAME", text, false) +
           "\nRemark=\nRevision=\nGroup=\nArea=\nID=CSP_USER_DEFINED$ZNA_USER_DEFINED\nBaseCS_ID=CSG_USER_DEFINED$\n"
           "Type=2\nEllipsoidID=" +
           IdentifyEllipsoid(a, f) + "\nEllipsoidA=" + a + "\nEllipsoidRF=" + Lf(rf) + "\n";
    // The projection lines appear only if the document names this projection anywhere; otherwise
    // the text ends with the ellipsoid.
    if (text.find("MPR_TRANSVERSE_MERCATOR") != std::string::npos) {
        static constexpr const char* kParams[] = {"PAR_LONGITUDE_OF_NATURAL_ORIGIN", "PAR_LATITUDE_OF_NATURAL_ORIGIN",
                                                  "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN", "PAR_FALSE_EASTING",
                                                  "PAR_FALSE_NORTHING"};
        out += "ProjectionID=PRJ_USER_DEFINED\nProjectionModel=MPR_TRANSVERSE_MERCATOR\n";
        // The place in kParams sets the number, so longitude is Projection_Par01 and false
        // northing Projection_Par05. Reordering the table would change the meaning of the file.
        for (int k = 0; k < 5; ++k) {
            const std::string n = Padded(k + 1, 2);
            out += "Projection_Par" + n + "_Id=" + kParams[k] + "\nProjection_Par" + n +
                   "_Value=" + FindAttributeValue(kParams[k], text, false) + "\n";
        }
    }
    return out;
}

}  // namespace

// A folder of our own for files that only pass through on their way to a device.
fs::path MakePrivateTempDir() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::random_device rd;
    for (int i = 0; i < 16; ++i) {
        fs::path p = base / ("quillo-link-" + std::to_string(rd()));
        // create_directory returns false for a folder that already exists, so a returned folder
        // was made by this call. After 16 failed tries the caller gets an empty path.
        if (fs::create_directory(p, ec)) {
            fs::permissions(p, fs::perms::owner_all, ec);
            return p;
        }
    }
    return {};
}

// A localization is copied unchanged as <name>.qcs and nothing else is sent. Any other document is
// copied first and then its .cs description; if the second step fails, the result is 1 although
// the first file is already on the device. UserCS is not created here, so without it the export
// fails.
int CQuilloImplementation::ExportCoordSystemsQCS(const char16_t* file) {
    if (!file || !*file) return 1;
    const fs::path path = LocalPath(file);
    std::string text;
    const bool read = ReadBytes(path, text);
    const std::u16string folder = rtkDataDir_ + u"\\UserCS\\";
    const std::u16string loc = read ? ReadLocalizationName(text) : std::u16string();
    if (!loc.empty()) {
        // The name comes from inside the document and becomes a device file name, so one with a
        // separator, or "..", is refused.
        if (loc.find_first_of(u"\\/:") != std::u16string::npos || loc == u"..") return 1;
        return CopyFileToDevice(path, folder + loc + u".qcs") ? 0 : 1;
    }
    if (!read) return 1;
    if (!CopyFileToDevice(path, folder + u"CSG_WGS_84___-to-CSP_USER_DEFINED_ZNA_USER_DEFINED__.xml")) return 1;
    const fs::path temp = MakePrivateTempDir();
    if (temp.empty()) return 1;
    // The description is named after the input file: grid.xml leads to grid.cs.
    const std::u16string base = GetJobNameFromPath(text::Utf8ToUtf16(path.string()));
    const fs::path cs = temp / LocalPath(base + u".cs");
    TextFile out;
    bool ok = out.Open(cs, false);
    if (ok) {
        out.Put(CsText(text));
        // Must come before the copy: until Close, the text may still sit in the buffer and the
        // file on disk be empty.
        ok = out.Close();
    }
    ok = ok && CopyFileToDevice(cs, folder + base + u".cs");
    std::error_code ec;
    // Runs whether or not the copy worked; the error code keeps a failed removal from throwing or
    // changing the result.
    fs::remove_all(temp, ec);
    return ok ? 0 : 1;
}

}  // namespace fieldlink
