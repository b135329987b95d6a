// The field-object model's services with the project's reference points: a
// field point made a reference point of the group "YQV", and the .yqv
// file of field points.
#pragma once

#include "maps/FieldObjectLayer.h"

namespace qvx {

class TFieldExchangeHost : public TManagerFieldHost {
public:
    using TManagerFieldHost::TManagerFieldHost;
    // False when a reference point lies within 0.00009 m in each axis.
    bool AddReferencePoint(const std::string& name, double x, double y, double z) override;
    // The exchange document of the points (ExportFieldPointsYQV) with the
    // project's folder, systems and the program's Long360 setting.
    bool WriteYQVFile(const std::vector<int32_t>& pointIDs, const std::string& path) override;
};

}  // namespace qvx
