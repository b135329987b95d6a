/*
 * Describes coordinate systems through PROJ for shapefile .prj companions, and picks and applies
 * the character set of MapInfo tables through iconv. The charset choice splits the texts into
 * UTF-8 characters, tries the code pages in order of preference and returns the page with the
 * characters it cannot hold. That result then travels to the encoding function, which puts '?' for
 * those characters, and to the notice that tells the user about them.
 */
#include "core/Exceptions.h"
#include "project/MapServices.h"
#include "project/ProjHandles.h"
#include "shape/Shapefile.h"

#include <iconv.h>
#include <proj.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

namespace qvx {

namespace {

using PjPtr = proj::Pj;

}  // namespace

// Fills out from any identifier PROJ can read and returns true only if an ESRI WKT came out. The
// output is reset first, so a failed call leaves no values of an earlier one, though the name or
// unit may be set even when the WKT is missing.
bool DescribeCrs(const std::string& identifier, TCrsDescription& out) {
    out = TCrsDescription{};
    if (identifier.empty()) return false;
    // The context is declared before the PROJ objects so that it is destroyed after them, as they
    // refer to it.
    proj::Context ctx(proj_context_create());
    proj_log_level(ctx.get(), PJ_LOG_NONE);
    PjPtr crs(proj_create(ctx.get(), identifier.c_str()));
    if (!crs || !proj_is_crs(crs.get())) return false;
    // A compound system is described by its horizontal part, which is what
    // the plan coordinates of the files are in.
    if (proj_get_type(crs.get()) == PJ_TYPE_COMPOUND_CRS) {
        PjPtr horizontal(proj_crs_get_sub_crs(ctx.get(), crs.get(), 0));
        if (!horizontal) return false;
        crs = std::move(horizontal);
    }
    const PJ_TYPE type = proj_get_type(crs.get());
    out.Geographic = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
    if (const char* name = proj_get_name(crs.get())) out.Name = name;
    const char* options[] = {"MULTILINE=NO", nullptr};
    // PROJ keeps ownership of the returned string, so it is copied while the object is still
    // alive.
    if (const char* wkt = proj_as_wkt(ctx.get(), crs.get(), PJ_WKT1_ESRI, options)) out.EsriWkt = wkt;
    if (!out.Geographic) {
        PjPtr cs(proj_crs_get_coordinate_system(ctx.get(), crs.get()));
        double factor = 0;
        const char* unit = nullptr;
        // Only the first axis is asked. The factor converts the unit to metres, so a system in
        // kilometres gives 1000.
        if (cs && proj_cs_get_axis_info(ctx.get(), cs.get(), 0, nullptr, nullptr, nullptr, &factor, &unit, nullptr, nullptr) &&
            factor > 0) {
            out.MetresPerUnit = factor;
            if (unit) out.UnitName = unit;
        }
    }
    return !out.EsriWkt.empty();
}

// A null system stands for WGS 84. A system that cannot be described is no error and just gets no
// .prj, whereas a failed write throws.
void WriteShapePrj(const std::string& base, const TQVX_DisplayCoordSys* system) {
    const TQVX_GeographicWGS84 wgs84;
    const std::string id = (system ? system : &wgs84)->CrsIdentifier();
    TCrsDescription d;
    if (!DescribeCrs(id, d)) return;
    if (!shape::WriteCompanion(base, ".prj", d.EsriWkt)) throw ExceptionQVX("Can't write " + base + ".prj");
}

namespace {

// The characters of a UTF-8 text, each as its bytes; a byte that begins
// no sequence is a character of its own (no code page holds it).
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: C3 A9 is one character of two bytes. In C3 41 the second
        // byte is no continuation, so the checks below cut the length to 1 and both bytes stand
        // alone. No byte is lost, so the pieces joined together give the text again.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + n > text.size()) n = 1;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) n = 1;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

bool Encodes(iconv_t cd, const std::string& character) {
    // The descriptor is shared by all characters of a page, so its state is reset first; a failed
    // character must not affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in = character, out(16, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    return iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
}

// The MapInfo charsets GDAL's MapInfo driver knows with the iconv name of
// each, the Windows code pages first (what MapInfo Pro writes), then the
// ISO pages that hold letters none of them has (Maltese, Esperanto,
// Greenlandic).
struct Page {
    const char* encoding;
    const char* charset;
};
// The order is the order of preference: the first page that holds every character wins, and the
// first entry is also the default.
constexpr Page kPages[] = {
    {"CP1252", "WindowsLatin1"},     {"CP1250", "WindowsLatin2"}, {"CP1257", "WindowsBalticRim"},
    {"CP1251", "WindowsCyrillic"},   {"CP1253", "WindowsGreek"},  {"CP1254", "WindowsTurkish"},
    {"CP1255", "WindowsHebrew"},     {"CP1256", "WindowsArabic"}, {"CP932", "WindowsJapanese"},
    {"CP936", "WindowsSimpChinese"}, {"CP949", "WindowsKorean"},  {"CP950", "WindowsTradChinese"},
    {"ISO-8859-3", "ISO8859_3"},     {"ISO-8859-4", "ISO8859_4"},
};

}  // namespace

bool BeyondAscii(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Texts that are pure ASCII get the Neutral charset with an empty encoding name, which
// MapInfoEncodeText takes as a sign to pass the text through unchanged.
TMapInfoCharset MapInfoTableCharsetFor(const std::vector<std::string>& texts, bool utf8Allowed) {
    if (std::none_of(texts.begin(), texts.end(), [](const std::string& t) { return BeyondAscii(t); })) return {"", "Neutral", {}};
    return MapInfoCharsetFor(texts, utf8Allowed);
}

// Returns the first page that encodes everything. UTF-8, if allowed, is used only after every page
// has failed, and otherwise the page that covers the most character uses is taken, with the rest
// listed in Missing.
TMapInfoCharset MapInfoCharsetFor(const std::vector<std::string>& texts, bool utf8Allowed) {
    // Each distinct character beyond ASCII and how often the texts use it.
    std::map<std::string, int64_t> uses;
    for (const std::string& t : texts) {
        if (!BeyondAscii(t)) continue;
        for (std::string& c : Characters(t))
            if (static_cast<unsigned char>(c[0]) >= 0x80) ++uses[c];
    }
    if (uses.empty()) return {kPages[0].encoding, kPages[0].charset, {}};
    std::optional<TMapInfoCharset> best;
    int64_t bestHeld = -1;
    for (const Page& page : kPages) {
        iconv_t cd = iconv_open(page.encoding, "UTF-8");
        // A page this iconv does not know is passed over.
        if (cd == reinterpret_cast<iconv_t>(-1)) continue;
        TMapInfoCharset c{page.encoding, page.charset, {}};
        int64_t held = 0;
        for (const auto& [character, count] : uses) {
            if (Encodes(cd, character))
                held += count;
            else
                c.Missing += character;
        }
        iconv_close(cd);
        if (c.Missing.empty()) return c;
        // Uses are counted, not distinct characters: a page holding one letter used five times
        // beats one holding two letters used twice each. The strict comparison keeps the earlier
        // page on a tie.
        if (held > bestHeld) {
            best = c;
            bestHeld = held;
        }
    }
    if (utf8Allowed) return {"UTF-8", "UTF-8", {}};
    // No page could be opened at all, so the default is returned with every character beyond ASCII
    // marked as missing.
    if (!best) {
        best = TMapInfoCharset{kPages[0].encoding, kPages[0].charset, {}};
        for (const auto& entry : uses) best->Missing += entry.first;
    }
    return *best;
}

// Replaces each missing character, however many bytes it has, by a single '?'.
std::string MapInfoText(const std::string& text, const TMapInfoCharset& charset) {
    if (charset.Missing.empty()) return text;
    const std::vector<std::string> missing = Characters(charset.Missing);
    std::string out;
    for (const std::string& c : Characters(text)) out += std::find(missing.begin(), missing.end(), c) == missing.end() ? c : "?";
    return out;
}

namespace {

// The text recoded between two iconv encodings; nullopt when one of them is
// unknown or a character does not convert.
std::optional<std::string> Recode(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string in = text, out(text.size() * 4 + 16, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    // The second call, without input, writes out any pending shift sequence of a stateful
    // encoding. The remaining space in ol then gives the true length of the result.
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0 &&
                    iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - ol);
    return out;
}

}  // namespace

// Missing characters are replaced before recoding, because a single one that does not convert
// would fail the whole text. If recoding still fails, the text is returned in UTF-8 with the
// replacements made.
std::string MapInfoEncodeText(const std::string& utf8, const TMapInfoCharset& charset) {
    if (charset.Encoding.empty() || charset.Encoding == "UTF-8") return utf8;
    const auto bytes = Recode(MapInfoText(utf8, charset), charset.Encoding.c_str(), "UTF-8");
    return bytes ? *bytes : MapInfoText(utf8, charset);
}

// Charset names that are not in the table, Neutral among them, return the bytes unchanged, as does
// a text that does not convert.
std::string MapInfoDecodeText(const std::string& bytes, const std::string& charsetName) {
    for (const Page& page : kPages)
        if (charsetName == page.charset) {
            const auto text = Recode(bytes, "UTF-8", page.encoding);
            return text ? *text : bytes;
        }
    return bytes;
}

std::string MapInfoLossNotice(const std::string& table, const TMapInfoCharset& charset) {
    if (charset.Missing.empty()) return {};
    std::string letters;
    for (const std::string& c : Characters(charset.Missing)) letters += (letters.empty() ? "" : " ") + c;
    return "No MapInfo charset holds every text of " + table + ": it is written as " + charset.Charset + ", with '?' for " +
           letters;
}

}  // namespace qvx
