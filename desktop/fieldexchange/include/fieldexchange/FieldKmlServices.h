// What the exchange-document and KML import takes from the open project: the
// field coordinate systems by GUID, the systems a document brings (matched by
// their definition), and reference points of the group "YQV".
#pragma once

#include "gisformats/KmlFile.h"

namespace qvx {

class TQVX_ProcessManager;

class TFieldKmlServices : public TKmlServices {
public:
    explicit TFieldKmlServices(TQVX_ProcessManager& manager) : manager_(manager) {}
    const TQVX_YQVCoordSys* CoordSysByGuid(const std::string& braced) override;
    std::string AddCoordSys(const std::string& name, const std::string& type, const std::string& definition,
                            const std::string& braced) override;
    int32_t AddReferencePoint(const std::string& name, double x, double y, double z) override;

private:
    TQVX_ProcessManager& manager_;
    int32_t group_ = -1;
};

}  // namespace qvx
