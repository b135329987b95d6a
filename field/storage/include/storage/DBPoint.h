// One point record of any job table, the kinds of job objects, and the name
// check of point insertion. Coordinates as CS::TCoordinate (degrees or metres).
#pragma once

#include "storage/AntennaInfo.h"
#include "storage/CoordSys.h"

#include <cstdint>
#include <string>

enum EObjectType : int32_t {
    OT_NONE = 0,
    OT_SURVEY = 1,
    OT_CONTROL = 2,
    OT_DESIGN = 3,
    OT_RTKBASE = 4,
    OT_POLYLINE = 5,
    OT_POLYGON = 6,
    OT_BACKGROUND = 7,
    OT_CURPOS = 8,
    OT_ROAD = 10,
    OT_ROADSTARTPOINT = 11,
    OT_ROADHALIGN = 12,
    OT_ROADHALIGNLINE = 13,
    OT_ROADHALIGNARC = 14,
    OT_ROADHALIGNSPIRAL = 15,
    OT_ROADVALIGN = 16,
    OT_ROADVALIGNGRADE = 17,
    OT_ROADVALIGNPARABOLA = 18,
    OT_SURVEYWITHINFO = 19,
    OT_POLYLINEPOLYGON = 20,
    OT_CURPOSTRAIL = 21,
    OT_ROADXSECTIONTEMPLATES = 22,
    OT_ROADXSECTIONTEMPLATE = 23,
    OT_ROADXSECTIONTEMPLATESEGMENT = 24,
    OT_ROADXSECTIONS = 25,
    OT_ROADXSECTION = 26,
    OT_ISOLINEPOINT = 27,
    OT_ISOLINE = 28,
    OT_TRIANGLE = 29,
    OT_TSPOINT = 30,
};

enum EAddPointCheckPointExistance : int32_t {
    CheckNone = 0,
    CheckAsk = 1,
    CheckSkip = 2,
    CheckRename = 3,
    CheckRewrite = 4,
};

using EMapLayerVisible = int32_t;

struct TDBObject {
    int32_t id = 0;
    EObjectType type = OT_NONE;
};

class CDBPoint {
public:
    // Back to the state of a fresh record; extra1 survives, as readers rely on it.
    void Reset() {
        const int32_t keep = extra1;
        *this = CDBPoint();
        extra1 = keep;
    }

    int32_t id = 0;
    std::u16string name;
    CS::TCoordinate coord;
    std::u16string comment;
    std::u16string code;
    std::u16string speccode;
    int32_t subtype = 0;
    double sigmah = 0.0;
    double sigmav = 0.0;
    double sigma3 = 0.0;
    int32_t parentid = 0;
    int32_t surveyinfo = 0;
    int32_t representation = 0;
    EObjectType objecttype = OT_NONE;
    int32_t ordernumber = -1;
    int32_t flag = 0;
    int32_t extra1 = 0;
    int32_t extra2 = 0;
    int32_t extra3 = 0;
    TAntennaInfo antenna;
};

// The host's question callback of a point insertion; answers as a message box
// does (6 Yes, 7 No).
class IMsgBox {
public:
    virtual ~IMsgBox() = default;
    virtual int Show(intptr_t owner, const std::u16string& text, const std::u16string& caption, unsigned style, int extra) = 0;
};
