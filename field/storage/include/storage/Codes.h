// A job's feature-code library: codes with their attributes, the value
// domains and lists of those attributes, and attribute values of points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TDomain {
    int32_t maxlength = 128;
    double minvalue = -1000.0;
    double maxvalue = 1000.0;
    std::vector<std::u16string> values;
};

// How an attribute is being entered; constructed, copied, never stored.
struct TFeatureEntryState {
    std::u16string text;
    int32_t textMaxLength = 128;
    int32_t intValue = 0;
    int32_t intMin = -1000;
    int32_t intMax = 1000;
    double realValue = 0.0;
    double realMin = -1000.0;
    double realMax = 1000.0;
    std::u16string listChoice;
    std::vector<std::u16string> listChoices;
    int32_t extra = 0;
};

struct TFeature {
    std::u16string name;
    int32_t type = 1;  // 1 text, 2 integer, 3 real, 4 choice from a list
    TDomain domain;
    std::u16string defvalue;
    TFeatureEntryState value;
};

struct TCode {
    int32_t codenumber = 0;
    std::u16string name;
    std::u16string description;
    std::u16string codegroup;
    std::vector<TFeature> features;
    int32_t representation = 0;
    int32_t polyline = 0;
    int32_t polyline3D = 0;
    int32_t layerid = 0;
    int32_t extra = 0;
};

struct TFeatureValue {
    std::u16string code;
    std::u16string feature;
    int32_t type = 1;
    std::u16string value;
};
