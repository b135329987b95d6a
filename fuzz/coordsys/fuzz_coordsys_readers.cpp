// The localization, datum and projection readers of TRANSFORM_LIST texts,
// the grid and geoid file names a definition asks for, and the ellipsoid a
// definition puts its system on (without a CRS database: the text alone).
#include "coordsys/DefinitionText.h"
#include "coordsys/TransformListReaders.h"
#include "coordsys/YQVCoordSys.h"

#include "core/Format.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        qvx::LocalizationRecord loc;
        qvx::ParseTransformList(text, loc);
    } catch (const qvx::EConvertError&) {
    }
    try {
        qvx::DatumParams datum;
        qvx::ReadDatumParams(datum, text);
    } catch (const qvx::EConvertError&) {
    }
    try {
        qvx::XmlScanner s;
        if (s.Load(text)) {
            qvx::ProjectionParams p;
            qvx::ReadProjectionParamTexts(p, s);
        }
    } catch (const qvx::EConvertError&) {
    } catch (const std::exception&) {  // the angle formatter refuses absurd angles
    }
    if (const auto e = qvx::FindDefinitionEllipsoid(text))
        if (!(e->SemiMajorAxis > 0) || !(e->Flattening >= 0 && e->Flattening < 1)) return 1;
    size_t plain = 0;
    for (const std::string& file : qvx::ListTransformFiles(text))
        if (qvx::IsPlainFileName(file)) ++plain;
    if (plain > size) return 1;
    qvx::XmlScanner s;
    if (s.Load(text) && s.Scan()) {
        std::string t;
        qvx::XmlReadTransformList(s, true, t);
    }
    return 0;
}
