// One photo or sound file of a point, recorded in tab_MediaFiles; the file
// lies in the job's media folder.
#pragma once

#include <cstdint>
#include <string>

struct TMedia {
    int32_t id = 0;
    int32_t pntid = 0;
    int32_t pnttype = 0;
    std::u16string filename;
    int32_t filetype = 0;
    int32_t flag = 0;
};
