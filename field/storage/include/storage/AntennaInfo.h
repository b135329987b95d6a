// The antenna of a survey or a base: model, height in metres and its kind,
// and the phase-centre offsets north, east and up in metres.
#pragma once

#include <cstdint>
#include <string>

struct TAntennaInfo {
    explicit TAntennaInfo(std::u16string modelText = u"UNKNOWN") : model(std::move(modelText)) {}

    std::u16string model;
    double height = 0.0;
    int32_t heighttype = 0;
    int32_t extra1 = 0;       // carried, not stored
    int32_t extra2 = 0;       // carried, not stored
    int32_t extra3 = 2;       // carried, not stored
    bool hasOffsets = false;  // carried, not stored
    double offsetN = 0.0;
    double offsetE = 0.0;
    double offsetH = 0.0;
    double verticaloffset = 0.0;
};
