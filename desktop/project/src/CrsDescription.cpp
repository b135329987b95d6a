#include "core/Exceptions.h"
#include "project/MapServices.h"
#include "shape/Shapefile.h"

#include <iconv.h>
#include <proj.h>

#include <memory>

namespace qvx {

namespace {

struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

}  // namespace

bool DescribeCrs(const std::string& identifier, TCrsDescription& out) {
    out = TCrsDescription{};
    if (identifier.empty()) return false;
    std::unique_ptr<PJ_CONTEXT, ContextDeleter> ctx(proj_context_create());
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
    if (const char* wkt = proj_as_wkt(ctx.get(), crs.get(), PJ_WKT1_ESRI, options)) out.EsriWkt = wkt;
    if (!out.Geographic) {
        PjPtr cs(proj_crs_get_coordinate_system(ctx.get(), crs.get()));
        double factor = 0;
        const char* unit = nullptr;
        if (cs && proj_cs_get_axis_info(ctx.get(), cs.get(), 0, nullptr, nullptr, nullptr, &factor, &unit, nullptr,
                                        nullptr) &&
            factor > 0) {
            out.MetresPerUnit = factor;
            if (unit) out.UnitName = unit;
        }
    }
    return !out.EsriWkt.empty();
}

void WriteShapePrj(const std::string& base, const TQVX_DisplayCoordSys* system) {
    const TQVX_GeographicWGS84 wgs84;
    const std::string id = (system ? system : &wgs84)->CrsIdentifier();
    TCrsDescription d;
    if (!DescribeCrs(id, d)) return;
    if (!shape::WriteCompanion(base, ".prj", d.EsriWkt)) throw ExceptionQVX("Can't write " + base + ".prj");
}

namespace {

bool Encodes(iconv_t cd, const std::string& text) {
    if (text.empty()) return true;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in = text, out(text.size() * 4 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    return iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && il == 0;
}

}  // namespace

std::string MapInfoEncoding(const std::vector<std::string>& texts) {
    bool ascii = true;
    for (const std::string& t : texts)
        for (unsigned char c : t) ascii = ascii && c < 0x80;
    if (ascii) return "CP1252";
    // The charsets GDAL's MapInfo driver writes for these code pages:
    // WindowsLatin1, WindowsLatin2, WindowsBalticRim, WindowsCyrillic,
    // WindowsGreek, WindowsTurkish, WindowsHebrew, WindowsArabic,
    // WindowsThai, WindowsJapanese, WindowsSimpChinese, WindowsKorean,
    // WindowsTradChinese.
    static const char* const kPages[] = {"CP1252", "CP1250", "CP1257", "CP1251", "CP1253", "CP1254", "CP1255",
                                         "CP1256", "CP874",  "CP932",  "CP936",  "CP949",  "CP950"};
    for (const char* page : kPages) {
        iconv_t cd = iconv_open(page, "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1)) continue;
        bool all = true;
        for (const std::string& t : texts) all = all && Encodes(cd, t);
        iconv_close(cd);
        if (all) return page;
    }
    return "CP1252";
}

}  // namespace qvx
