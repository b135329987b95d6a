// The object of an MDL_SCRIPT element that reached the reader unexpanded:
// keeps the script text and passes coordinates through unchanged. It never
// runs the script; expansion into ordinary steps happens before reading.
#pragma once

#include <string>

#include "CSTransBase.h"

namespace SpacialReferencing {

class CSTransScript : public CSTransBaseExt {
public:
    explicit CSTransScript(std::string script = std::string()) : script_(std::move(script)) {}

    bool forward(double x, double y, double z, double* ox, double* oy, double* oz) override;
    bool inverse(double x, double y, double z, double* ox, double* oy, double* oz) override;
    CSTransBase* clone() const override { return makeTrans<CSTransScript>(*this); }
    CSTransBase* create() const override { return makeTrans<CSTransScript>(); }

    const std::string& script() const noexcept { return script_; }

private:
    std::string script_;
};

}  // namespace SpacialReferencing
