// The field-object model's services with the project's reference points: a
// field point made a reference point of the group "YQV".
#pragma once

#include "maps/FieldObjectLayer.h"

namespace qvx {

class TFieldExchangeHost : public TManagerFieldHost {
public:
    using TManagerFieldHost::TManagerFieldHost;
    // False when a reference point lies within 0.00009 m in each axis.
    bool AddReferencePoint(const std::string& name, double x, double y, double z) override;
};

}  // namespace qvx
