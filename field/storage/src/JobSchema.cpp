// The fixed schema of a field job: every table with its column definitions,
// version and subversion, in creation order; tab_Versions comes first.
#include "storage/JobSchema.h"

namespace storage {

namespace {

// A constant table: initialised at compile time, before any caller.
constexpr std::array<SchemaEntry, kSchemaTableCount> kJobSchema = {{
    {"tab_Versions", "id INTEGER PRIMARY KEY NOT NULL, tablename TEXT, version INTEGER, subversion INTEGER", 1, 0},
    {"tab_Settings", "key TEXT PRIMARY KEY NOT NULL, value TEXT", 1, 0},
    {"tab_ControlPoints",
     "id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, comment TEXT, catalog TEXT, coordinatesystem TEXT, heightsystem TEXT, "
     "n REAL, e REAL, h REAL, qualitytype INTEGER, sigmah REAL, sigmav REAL, userdefined INTEGER, code TEXT, speccode TEXT, "
     "representation INTEGER",
     1, 0},
    {"tab_SurveyPoints",
     "id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, comment TEXT, code TEXT, image TEXT, dataset INTEGER, "
     "coordinatesystem TEXT, heightsystem TEXT, coordinatetype INTEGER, lat REAL, lon REAL, hgt REAL, sigmah REAL, sigmav REAL, "
     "rawdata INTEGER, base INTEGER, surveyinfo INTEGER, speccode TEXT, representation INTEGER",
     1, 0},
    {"tab_DesignPoints",
     "id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, comment TEXT, code TEXT, dataset INTEGER, coordinatesystem TEXT, "
     "heightsystem TEXT, coordinatetype INTEGER, n REAL, e REAL, h REAL, qualitytype INTEGER, sigmah REAL, sigmav REAL, speccode "
     "TEXT, representation INTEGER",
     1, 0},
    {"tab_PointsToSurvey",
     "id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, comment TEXT, code TEXT, dataset INTEGER, coordinatesystem TEXT, "
     "heightsystem TEXT, coordinatetype INTEGER, n REAL, e REAL, h REAL, qualitytype INTEGER, sigmah REAL, sigmav REAL, speccode "
     "TEXT, representation INTEGER",
     1, 0},
    {"tab_BackgroundMapPoints",
     "id INTEGER PRIMARY KEY NOT NULL, type INTEGER, name TEXT, description TEXT, coordinatesystem TEXT, heightsystem TEXT, "
     "coordinatetype INTEGER, n REAL, e REAL, h REAL, layer INTEGER, code TEXT, speccode TEXT, representation INTEGER",
     1, 0},
    {"tab_BackgroundImages", "id INTEGER PRIMARY KEY NOT NULL, imagefilename TEXT NOT NULL, localfilename TEXT NOT NULL", 1, 0},
    {"tab_BackgroundLayers", "id INTEGER PRIMARY KEY NOT NULL, description TEXT, representation INTEGER", 1, 0},
    {"tab_Codes",
     "name TEXT PRIMARY KEY NOT NULL, description TEXT, representation INTEGER, usecount INTEGER, lastusetime INTEGER, codegroup "
     "TEXT, codenumber INTEGER, polyline INTEGER, polyline3D INTEGER, layerid INTEGER",
     1, 0},
    {"tab_Features",
     "id INTEGER PRIMARY KEY NOT NULL, code TEXT NOT NULL, featurename TEXT NOT NULL, featuretype INTEGER, domain INTEGER, "
     "defvalue TEXT",
     1, 0},
    {"tab_Domains", "id INTEGER PRIMARY KEY NOT NULL, type INTEGER, maxlength INTEGER, minvalue NUMBER, maxvalue NUMBER", 1, 0},
    {"tab_ValueLists", "id INTEGER PRIMARY KEY NOT NULL, domain INTEGER, value TEXT", 1, 0},
    {"tab_FeatureValues", "id INTEGER NOT NULL, type INTEGER NOT NULL, code TEXT NOT NULL, feature TEXT NOT NULL, value TEXT", 1,
     0},
    {"tab_CodeGroups", "codegroup TEXT, description TEXT, parent TEXT", 1, 0},
    {"tab_CoordinateSystems",
     "csid TEXT PRIMARY KEY, basecsid TEXT, name TEXT, type INTEGER, axistype TEXT, editable INTEGER, groupid TEXT, areaid TEXT, "
     "remark TEXT, informationsource TEXT, primemeridian TEXT, ellipsoid TEXT, a REAL, f REAL, projection TEXT, projectionmodel "
     "TEXT, p1 REAL, p2 REAL, p3 REAL, p4 REAL, p5 REAL, p6 REAL, p7 REAL, p8 REAL, p9 REAL, p10 REAL, p11 REAL, p12 REAL, p13 "
     "REAL, p14 REAL",
     1, 0},
    {"tab_Localizations",
     "id INTEGER PRIMARY KEY NOT NULL, active INTEGER, cs1 TEXT NOT NULL, vs1 TEXT, cs2 TEXT NOT NULL, vs2 TEXT, iplist INTEGER, "
     "dn REAL, de REAL, angle REAL, scale REAL, h0 REAL, hx REAL, hy REAL, centerposition INTEGER, lat0 REAL, lon0 REAL, hgt0 "
     "REAL, n0 REAL, e0 REAL, u0 REAL, use_shift INTEGER, use_scale INTEGER, use_rotation INTEGER, loc_method INTEGER, loc_csid "
     "TEXT, loc_cspath TEXT, loc_xml TEXT, loc_usercs_name TEXT, all_xml TEXT",
     1, 0},
    {"tab_IdenticalPoints",
     "id INTEGER PRIMARY KEY NOT NULL, localizationid INTEGER, controlpointid INTEGER, surveypointid INTEGER, useh INTEGER, usev "
     "INTEGER, b REAL, l REAL, h REAL, n REAL, e REAL, u REAL, resx REAL, resy REAL, resu REAL",
     1, 0},
    {"tab_IsolinePoints",
     "id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, coordinatesystem TEXT, heightsystem TEXT, n REAL, e REAL, h REAL, "
     "speccode TEXT, representation INTEGER",
     1, 0},
    {"tab_Datums",
     "id TEXT PRIMARY KEY NOT NULL, cs1 TEXT NOT NULL, vs1 TEXT, cs2 TEXT NOT NULL, vs2 TEXT, descriptivename TEXT, nmeaname "
     "TEXT, region TEXT, a REAL, f REAL, dx REAL, dy REAL, dz REAL, rx REAL, ry REAL, rz REAL, scale REAL",
     1, 0},
    {"tab_TransformationLists",
     "id INTEGER PRIMARY KEY NOT NULL, cs1 TEXT NOT NULL, vs1 TEXT, cs2 TEXT NOT NULL, vs2 TEXT, xml TEXT NOT NULL, selected "
     "TEXT",
     1, 0},
    {"tab_PointLists", "id INTEGER PRIMARY KEY NOT NULL, cs TEXT NOT NULL, vs TEXT", 1, 0},
    {"tab_RTKBases",
     "id INTEGER PRIMARY KEY NOT NULL, baseid INTEGER, name TEXT, coordinatesystem TEXT, heightsystem TEXT, Lat REAL NOT NULL, "
     "Lon REAL NOT NULL, Hgt REAL NOT NULL, pointid INTEGER, pointname TEXT, pointcoordinatesystem TEXT, pointheightsystem TEXT, "
     "pointN REAL NOT NULL, pointE REAL NOT NULL, pointH REAL NOT NULL, AntennaModel TEXT, AntennaHeight REAL, AntennaHeightType "
     "INTEGER, ReceiverStyle TEXT, representation INTEGER, surveyinfo INTEGER",
     1, 0},
    {"tab_SurveyInfos",
     "id INTEGER PRIMARY KEY NOT NULL, SolutionType INTEGER, ngps INTEGER, nglo INTEGER, ngal INTEGER, PDOP REAL, C_XX REAL, "
     "C_XY REAL, C_XZ REAL, C_YY REAL, C_YZ REAL, C_ZZ REAL, gpsweek INTEGER, gpsseconds INTEGER, TimeStart INTEGER, TimeEnd "
     "INTEGER, epochcounted INTEGER, AntennaModel TEXT, AntennaHeight REAL, AntennaHeightType INTEGER, TDOP REAL, GDOP REAL, "
     "VDOP REAL, HDOP REAL, AntennaOffsetN REAL, AntennaOffsetE REAL, AntennaOffsetH REAL, AntennaVerticalOffset REAL",
     1, 0},
    {"tab_RawDatas", "id INTEGER PRIMARY KEY NOT NULL, data BLOB", 1, 0},
    {"tab_Stakeouts",
     "id INTEGER PRIMARY KEY NOT NULL, designpointid INTEGER NOT NULL, designpointtype INTEGER NOT NULL, surveypointid INTEGER "
     "NOT NULL, surveypointtype INTEGER NOT NULL, rb REAL, rl REAL, rh REAL, condition INTEGER",
     1, 0},
    {"tab_Antennas",
     "id TEXT PRIMARY KEY NOT NULL, name TEXT NOT NULL, shortname TEXT NOT NULL, manufacturer TEXT NOT NULL, cmrid INTEGER, "
     "description TEXT, picturevertical TEXT, pictureslant TEXT, editable INTEGER, internal INTEGER, l2support INTEGER, "
     "beaconsupport INTEGER, omnistarsupport INTEGER, radius REAL, de REAL, dn REAL, du REAL",
     1, 0},
    {"tab_Selections",
     "selectionid INTEGER NOT NULL, tableid INTEGER NOT NULL, pointid INTEGER NOT NULL, flag INTEGER, representation INTEGER", 1,
     0},
    {"tab_JobHistory", "id INTEGER PRIMARY KEY NOT NULL, time INTEGER NOT NULL, priority INTEGER NOT NULL, text TEXT NOT NULL", 1,
     0},
    {"tab_Representations",
     "id INTEGER PRIMARY KEY NOT NULL, visible INTEGER NOT NULL, sign TEXT NOT NULL, signcolor INTEGER NOT NULL, signsize "
     "INTEGER NOT NULL, titletype INTEGER NOT NULL, font TEXT NOT NULL, fontsize INTEGER NOT NULL, fontcolor INTEGER NOT NULL, "
     "titletype2 INTEGER NOT NULL",
     2, 0},
    {"tab_ComplexObjectParts",
     "complex_object_id INTEGER NOT NULL, part_type INTEGER NOT NULL, part_id INTEGER NOT NULL, order_number INTEGER, flag "
     "INTEGER",
     1, 0},
    {"tab_ComplexObjects",
     "id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL, comment TEXT, code TEXT, speccode TEXT, "
     "surveyinfo INTEGER, representation INTEGER",
     1, 0},
    {"tab_RoadsEx", "id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, comment TEXT, startpointid INTEGER", 1, 0},
    {"tab_RoadStartPointsEx",
     "id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, comment TEXT, csid TEXT, vsid TEXT, n REAL, e REAL, h REAL", 1, 0},
    {"tab_RoadHAlignLinesEx",
     "id INTEGER PRIMARY KEY NOT NULL, roadid INTEGER NOT NULL, ordernum INTEGER, length REAL, azimuth REAL, comment TEXT", 1, 0},
    {"tab_RoadHAlignArcsEx",
     "id INTEGER PRIMARY KEY NOT NULL, roadid INTEGER NOT NULL, ordernum INTEGER, length_type INTEGER, length_param REAL, "
     "radius_type INTEGER, radius_param REAL, azimuth REAL, turn INTEGER, comment TEXT",
     1, 0},
    {"tab_RoadHAlignSpiralsEx",
     "id INTEGER PRIMARY KEY NOT NULL, roadid INTEGER NOT NULL, ordernum INTEGER, length_type INTEGER, length_param REAL, "
     "radius_type INTEGER, radius_param REAL, azimuth REAL, turn INTEGER, direction INTEGER, comment TEXT",
     1, 0},
    {"tab_RoadVAlignGradesEx",
     "id INTEGER PRIMARY KEY NOT NULL, roadid INTEGER NOT NULL, ordernum INTEGER, length REAL, grade REAL, comment TEXT", 1, 0},
    {"tab_RoadVAlignParabolsEx",
     "id INTEGER PRIMARY KEY NOT NULL, roadid INTEGER NOT NULL, ordernum INTEGER, length REAL, gradebegin REAL, gradeend REAL, "
     "comment TEXT",
     1, 0},
    {"tab_RoadXSections",
     "id INTEGER PRIMARY KEY NOT NULL, roadid INTEGER NOT NULL, ordernum INTEGER, station REAL, lefttemplate INTEGER, "
     "righttemplate INTEGER, comment TEXT",
     1, 0},
    {"tab_RoadXSectionTemplates",
     "id INTEGER PRIMARY KEY NOT NULL, roadid INTEGER NOT NULL, ordernum INTEGER, cut REAL, fill REAL, name TEXT, comment TEXT",
     1, 0},
    {"tab_RoadXSectionSegments",
     "id INTEGER PRIMARY KEY NOT NULL, roadid INTEGER NOT NULL, xsectiontemplateid INTEGER NOT NULL, ordernum INTEGER, "
     "horizontal REAL, vertical REAL, name TEXT, comment TEXT",
     1, 0},
    {"tab_MediaFiles",
     "id INTEGER PRIMARY KEY NOT NULL, pntid INTEGER NOT NULL, pnttype INTEGER NOT NULL, filename TEXT, filetype INTEGER, flag "
     "INTEGER",
     1, 0},
    {"tab_TotalStationPoints",
     "id INTEGER PRIMARY KEY NOT NULL, name TEXT NOT NULL, comment TEXT, code TEXT, dataset INTEGER, coordinatesystem TEXT, "
     "heightsystem TEXT, coordinatetype INTEGER, n REAL, e REAL, h REAL, sigmah REAL, sigmav REAL, speccode TEXT, representation "
     "INTEGER",
     1, 0},
    {"tab_TotalStationMeasurements",
     "id INTEGER PRIMARY KEY NOT NULL, sourcepointid INTEGER, sourcepointtype INTEGER, targetpointid INTEGER, targetpointtype "
     "INTEGER, HA REAL, VA REAL, D REAL, Dtype INTEGER, HCircleDifference REAL, Hinst REAL, Hmark REAL, Krefl REAL, Temp REAL, "
     "Time TEXT, condition INTEGER",
     1, 0},
    {"tab_CoordinatesCWS",
     "id INTEGER PRIMARY KEY NOT NULL, pointid INTEGER, pointtype INTEGER, n REAL, e REAL, h REAL, csid TEXT, vsid TEXT", 1, 0},
}};

}  // namespace

// Returns a reference to the one constant table, which lives as long as the program, so callers
// may keep it. The column order in the definitions is part of the contract: rows are read
// elsewhere with SELECT * by position. Some readers also demand an exact count, such as 6 for
// tab_MediaFiles, 9 for tab_Stakeouts and 16 for tab_TotalStationMeasurements, so an added column
// makes them return false until they are changed too. DecodeSurveyInfo accepts longer rows, but
// new columns must go at the end. A new table also needs a larger kSchemaTableCount.
const std::array<SchemaEntry, kSchemaTableCount>& JobSchema() { return kJobSchema; }

}  // namespace storage
