/*
 * Fills a TQVX_YQVCoordSys with one of several ready-made target systems. Every Assign method
 * clears the old texts with ResetTexts and then sets the target ids, because a reset done later
 * would wipe them. From there the paths differ. Some methods leave the transformation text to
 * FetchAndBuild, while the Hungarian and oblique stereographic ones write the whole definition
 * here and pass it to BuildTransform. AssignWithoutHtdp queries the database itself and falls back
 * on the WGS 84 text when no candidate suits.
 */
#include "coordsys/CoordinateSystemDB.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/YQVCoordSys.h"

#include "core/Exceptions.h"
#include "core/Wgs84Texts.h"

#include <numbers>

namespace qvx {

namespace {

// Transformation from WGS 84 to the Hungarian grid, in three steps: datum shift, map projection,
// geoid. The shift is parameterised from the local ellipsoid (semi-major axis 6378160) to WGS 84,
// while the list runs the other way, hence forward="false" on that step alone. Angles are in
// radians: the origin latitude 0.822050077689329 is 47.1 degrees. The two .bin names refer to grid
// files that are not embedded in the text.
const std::string& HungarianEov() {
    static const std::string text =
        "<TRANSFORM_LIST\r\n"
        "\tSOURCE_COORDINATE_SYSTEM_NAME=\"WGS 84\"\r\n"
        "\tSOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\"\r\n"
        "\tSOURCE_COORDINATE_SYSTEM_ZN=\"\"\r\n"
        "\tSOURCE_VERTICAL_SYSTEM_ID=\"\"\r\n"
        "\tSOURCE_VERTICAL_SYSTEM_ZN=\"\"\r\n"
        "\tTARGET_COORDINATE_SYSTEM_NAME=\"HD72 / EOV | Baltic\"\r\n"
        "\tTARGET_COORDINATE_SYSTEM_ID=\"CSP_HD72\"\r\n"
        "\tTARGET_COORDINATE_SYSTEM_ZN=\"ZNA_EOV\"\r\n"
        "\tTARGET_VERTICAL_SYSTEM_ID=\"CSV_BALTIC\"\r\n"
        "\tTARGET_VERTICAL_SYSTEM_ZN=\"\"\r\n"
        "\tLANGUAGE_ID=\"en-US\">\r\n"
        "\t<TRANSFORM\r\n"
        "\t\tNAME=\"HD72 to WGS 84 (3) / FOMI / Hungarian EOV-VITEL2009 / Baltic\"\r\n"
        "\t\tselected=\"true\">\r\n"
        "\t\t<MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION\r\n"
        "\t\t\tPAR_X_AXIS_TRANSLATION=\"52.7289\"\r\n"
        "\t\t\tPAR_Y_AXIS_TRANSLATION=\"-71.1477\"\r\n"
        "\t\t\tPAR_Z_AXIS_TRANSLATION=\"-13.8316\"\r\n"
        "\t\t\tPAR_X_AXIS_ROTATION=\"1.53514797682291e-006\"\r\n"
        "\t\t\tPAR_Y_AXIS_ROTATION=\"5.17431945574586e-007\"\r\n"
        "\t\t\tPAR_Z_AXIS_ROTATION=\"1.83394834476434e-006\"\r\n"
        "\t\t\tPAR_SCALE_DIFFERENCE=\"9.89578e-007\"\r\n"
        "\t\t\tPAR_SEMI_MAJOR_AXIS_SOURCE=\"6378160\"\r\n"
        "\t\t\tPAR_FLATTENING_SOURCE=\"0.00335292371299641\"\r\n"
        "\t\t\tPAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE=\"0\"\r\n"
        "\t\t\tPAR_SEMI_MAJOR_AXIS_TARGET=\"" +
        std::string(kWgs84SemiMajorAxisText) +
        "\"\r\n"
        "\t\t\tPAR_FLATTENING_TARGET=\"0.00335281066474748\"\r\n"
        "\t\t\tPAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET=\"0\"\r\n"
        "\t\t\tforward=\"false\"/>\r\n"
        "\t\t<MPR_HUNGARIAN_EOV_PROJECTION\r\n"
        "\t\t\tPAR_LATITUDE_OF_NATURAL_ORIGIN=\"0.822050077689329\"\r\n"
        "\t\t\tPAR_LONGITUDE_OF_NATURAL_ORIGIN=\"0.332460295324692\"\r\n"
        "\t\t\tPAR_SCALE_FACTOR_AT_NATURAL_ORIGIN=\"0.99993\"\r\n"
        "\t\t\tPAR_FALSE_EASTING=\"650000\"\r\n"
        "\t\t\tPAR_FALSE_NORTHING=\"200000\"\r\n"
        "\t\t\tPAR_NORMAL_PARALELL_ON_ELLIPSOID=\"0.823213630523992\"\r\n"
        "\t\t\tPAR_NORMAL_PARALELL_ON_SPHERE=\"0.822438208856524\"\r\n"
        "\t\t\tPAR_EASTING_AND_NORTHING_DIFFERENCE_FILE=\"HungaryDigMdl.bin\"\r\n"
        "\t\t\tPAR_SEMI_MAJOR_AXIS=\"6378160\"\r\n"
        "\t\t\tPAR_FLATTENING=\"0.00335292371299641\"\r\n"
        "\t\t\tPAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\"\r\n"
        "\t\t\tforward=\"true\"/>\r\n"
        "\t\t<GEOID_ADAPTER\r\n"
        "\t\t\tforward=\"true\">\r\n"
        "\t\t\t<JOINT_ADAPTER\r\n"
        "\t\t\t\tforward=\"true\">\r\n"
        "\t\t\t\t<MDL_IDENTICAL/>\r\n"
        "\t\t\t</JOINT_ADAPTER>\r\n"
        "\t\t\t<JOINT_ADAPTER\r\n"
        "\t\t\t\tforward=\"true\">\r\n"
        "\t\t\t\t<MDL_GRID_GEOID\r\n"
        "\t\t\t\t\tPAR_GEOID_MODEL_FILE=\"HungaryGeoid2009.bin\"\r\n"
        "\t\t\t\t\tforward=\"true\"/>\r\n"
        "\t\t\t</JOINT_ADAPTER>\r\n"
        "\t\t</GEOID_ADAPTER>\r\n"
        "\t</TRANSFORM>\r\n"
        "</TRANSFORM_LIST>";
    // The text is put together on the first call and kept in a static, so the returned reference
    // stays valid between calls and later calls do no string work.
    return text;
}

}  // namespace

// Definition whose source and target are both WGS 84. Its one step has zero shifts, rotations and
// scale difference, and the same ellipsoid on both sides, so it leaves a position where it was.
// AssignWithoutHtdp relies on it as the starting value.
const std::string& Wgs84GeodeticDefinition() {
    static const std::string text =
        "<TRANSFORM_LIST\tSOURCE_COORDINATE_SYSTEM_NAME=\"WGS 84\"\tSOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\"\t"
        "SOURCE_COORDINATE_SYSTEM_ZN=\"\"\tSOURCE_VERTICAL_SYSTEM_ID=\"\"\tSOURCE_VERTICAL_SYSTEM_ZN=\"\"\t"
        "TARGET_COORDINATE_SYSTEM_NAME=\"WGS 84(WGS84)\"\tTARGET_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\"\t"
        "TARGET_COORDINATE_SYSTEM_ZN=\"\"\tTARGET_VERTICAL_SYSTEM_ID=\"\"\tTARGET_VERTICAL_SYSTEM_ZN=\"\"\t"
        "LANGUAGE_ID=\"en-US\"><TRANSFORM NAME=\"WGS 84(WGS84)\" selected=\"true\">"
        "<MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION PAR_X_AXIS_TRANSLATION=\"0\" PAR_Y_AXIS_TRANSLATION=\"0\" "
        "PAR_Z_AXIS_TRANSLATION=\"0\" PAR_X_AXIS_ROTATION=\"0\" PAR_Y_AXIS_ROTATION=\"0\" PAR_Z_AXIS_ROTATION=\"0\" "
        "PAR_SCALE_DIFFERENCE=\"0\" PAR_SEMI_MAJOR_AXIS_SOURCE=\"" +
        std::string(kWgs84SemiMajorAxisText) + "\" PAR_FLATTENING_SOURCE=\"" + std::string(kWgs84FlatteningText) +
        "\" "
        "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE=\"0\" PAR_SEMI_MAJOR_AXIS_TARGET=\"" +
        std::string(kWgs84SemiMajorAxisText) +
        "\" "
        "PAR_FLATTENING_TARGET=\"" +
        std::string(kWgs84FlatteningText) +
        "\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET=\"0\" "
        "forward=\"false\"/></TRANSFORM></TRANSFORM_LIST>";
    return text;
}

// The two zones meet at 12 degrees east, so the caller decides by longitude: 9 degrees east
// belongs to zone 32 (west is true), 15 degrees east to zone 33 (west is false).
void TQVX_YQVCoordSys::AssignIgm95Utm(bool west) {
    ResetTexts();
    TargetId = "CSP_IGM95";
    TargetZone = west ? "ZNA_UTM_ZONE_32N_W_OF_12DEG_E" : "ZNA_UTM_ZONE_33N_E_OF_12DEG_E";
    FetchAndBuild();
}

void TQVX_YQVCoordSys::AssignIgm95Geodetic() {
    ResetTexts();
    TargetId = "CSG_IGM95";
    FetchAndBuild();
}

void TQVX_YQVCoordSys::AssignHungarianEov() {
    // The old transform goes first, so that the object never pairs it with the new ids and
    // definition set below.
    Transform.reset();
    ResetTexts();
    TargetId = "CSP_HD72";
    TargetZone = "ZNA_EOV";
    TargetVerticalId = "CSV_BALTIC";
    TransformationId = "TRN_GEOID_EOV_VITEL09";
    // The definition is supplied here, so BuildTransform is called directly and no FetchAndBuild
    // is involved. The ids set above have to agree with the TARGET_ attributes inside this text.
    Definition = HungarianEov();
    BuildTransform();
}

void TQVX_YQVCoordSys::AssignLithuanianLks94() {
    ResetTexts();
    TargetId = "CSP_LKS94";
    TargetZone = "ZNA_LITHUANIA_TM";
    TargetVerticalId = "CSV_BALTIC";
    TransformationId = "TRN_WGS_84_TO_LITHUANIA_GEOID";
    FetchAndBuild();
}

void TQVX_YQVCoordSys::AssignTurkeyItrf() {
    ResetTexts();
    TargetId = "CSP_TURKEY_ITRF";
    TargetZone = "ZNA_Z3_33DEG";
    FetchAndBuild();
}

// Builds a projection centred on the given point. Latitude and longitude come in degrees; the
// centre gets false easting 500000 and false northing 0, with scale factor 1 and the WGS 84
// ellipsoid.
void TQVX_YQVCoordSys::AssignObliqueStereographic(double latitude, double longitude) {
    Transform.reset();
    ResetTexts();
    TargetId = "CSP_OS";
    // The definition wants radians: a latitude of 45 degrees is written as about 0.785398.
    const double k = std::numbers::pi / 180.0;
    Definition =
        "<TRANSFORM_LIST \r\n\tSOURCE_COORDINATE_SYSTEM_NAME=\"WGS 84\" \r\n\tSOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" "
        "\r\n\tSOURCE_COORDINATE_SYSTEM_ZN=\"\" \r\n\tSOURCE_VERTICAL_SYSTEM_ID=\"\" \r\n\tSOURCE_VERTICAL_SYSTEM_ZN=\"\" "
        "\r\n\tTARGET_COORDINATE_SYSTEM_NAME=\"WGS 84(WGS84) / Oblique stereographic\" "
        "\r\n\tTARGET_COORDINATE_SYSTEM_ID=\"CSP_OS\" \r\n\tTARGET_COORDINATE_SYSTEM_ZN=\"\" "
        "\r\n\tTARGET_VERTICAL_SYSTEM_ID=\"\" \r\n\tTARGET_VERTICAL_SYSTEM_ZN=\"\" \r\n\tLANGUAGE_ID=\"en-US\" \r\n>"
        "<TRANSFORM NAME=\"WGS 84(WGS84) / Oblique stereographic\" selected=\"true\">\r\n"
        "\t\t<MPR_OBLIQUE_STEREOGRAPHIC PAR_LATITUDE_OF_NATURAL_ORIGIN=\"" +
        Number15(latitude * k) + "\" PAR_LONGITUDE_OF_NATURAL_ORIGIN=\"" + Number15(longitude * k) +
        "\" PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN=\"1\" PAR_FALSE_EASTING=\"500000\" PAR_FALSE_NORTHING=\"0\" "
        "PAR_SEMI_MAJOR_AXIS=\"" +
        std::string(kWgs84SemiMajorAxisText) + "\" PAR_FLATTENING=\"" + std::string(kWgs84FlatteningText) +
        "\" "
        "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" forward=\"true\"/>\r\n\t</TRANSFORM></TRANSFORM_LIST>";
    BuildTransform();
}

// Takes the first transformation offered by the database that does not use the MDL_HTDP step. The
// ids and zone are in place before Request() is called, and the display name is derived from the
// same two values.
void TQVX_YQVCoordSys::AssignWithoutHtdp(const std::string& targetId, const std::string& targetZone) {
    Transform.reset();
    ResetTexts();
    TargetId = targetId;
    TargetZone = targetZone;
    Name = NamesOfIds(targetId, targetZone);
    Kind = "GRID";
    // Set before the search, so a usable definition remains when the candidate list is empty or
    // when all its entries contain MDL_HTDP.
    Definition = Wgs84GeodeticDefinition();
    TCoordinateSystemDB db;
    db.Connect();
    std::vector<std::string> candidates;
    db.FillTransformations(Request(), candidates);
    // The order of the candidates decides. With a first entry that contains MDL_HTDP and two later
    // ones that do not, the second is taken and the third is never looked at.
    for (const auto& c : candidates)
        if (c.find("MDL_HTDP") == std::string::npos) {
            Definition = c;
            break;
        }
    BuildOrRaise();
}

}  // namespace qvx
