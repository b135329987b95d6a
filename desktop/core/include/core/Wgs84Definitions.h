// The two WGS 84 TRANSFORM_LIST texts the program writes and loads: the
// geographic one (new reference points, favourites) and the geocentric one
// (favourites, the ECEF display). The geographic target id is "CSG_WGS 84"
// with a blank, as stored files have it.
#pragma once

#include "core/Wgs84Texts.h"

#include <string>

namespace qvx::wgs84 {

inline std::string GeographicDefinition() {
    const std::string a(kWgs84SemiMajorAxisText), f(kWgs84FlatteningText);
    return "<TRANSFORM_LIST\tSOURCE_COORDINATE_SYSTEM_NAME=\"WGS 84\"\tSOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\"\t"
           "SOURCE_COORDINATE_SYSTEM_ZN=\"\"\tSOURCE_VERTICAL_SYSTEM_ID=\"\"\tSOURCE_VERTICAL_SYSTEM_ZN=\"\"\t"
           "TARGET_COORDINATE_SYSTEM_NAME=\"WGS 84(WGS84)\"\tTARGET_COORDINATE_SYSTEM_ID=\"CSG_WGS 84\"\t"
           "TARGET_COORDINATE_SYSTEM_ZN=\"\"\tTARGET_VERTICAL_SYSTEM_ID=\"\"\tTARGET_VERTICAL_SYSTEM_ZN=\"\"\t"
           "LANGUAGE_ID=\"en-US\"><TRANSFORM NAME=\"WGS 84(WGS84)\" selected=\"true\">"
           "<MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION PAR_X_AXIS_TRANSLATION=\"0\" PAR_Y_AXIS_TRANSLATION=\"0\" "
           "PAR_Z_AXIS_TRANSLATION=\"0\" PAR_X_AXIS_ROTATION=\"0\" PAR_Y_AXIS_ROTATION=\"0\" PAR_Z_AXIS_ROTATION=\"0\" "
           "PAR_SCALE_DIFFERENCE=\"0\" PAR_SEMI_MAJOR_AXIS_SOURCE=\"" +
           a +
           "\" "
           "PAR_FLATTENING_SOURCE=\"" +
           f +
           "\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE=\"0\" "
           "PAR_SEMI_MAJOR_AXIS_TARGET=\"" +
           a + "\" PAR_FLATTENING_TARGET=\"" + f +
           "\" "
           "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET=\"0\" forward=\"false\"/></TRANSFORM></TRANSFORM_LIST>";
}

inline std::string GeocentricDefinition() {
    const std::string a(kWgs84SemiMajorAxisText), f(kWgs84FlatteningText);
    return "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_NAME=\"WGS 84\" SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" "
           "SOURCE_COORDINATE_SYSTEM_ZN=\"\" SOURCE_VERTICAL_SYSTEM_ID=\"\" SOURCE_VERTICAL_SYSTEM_ZN=\"\" "
           "TARGET_COORDINATE_SYSTEM_NAME=\"WGS 84\" TARGET_COORDINATE_SYSTEM_ID=\"CSE_WGS_84\" "
           "TARGET_COORDINATE_SYSTEM_ZN=\"\" TARGET_VERTICAL_SYSTEM_ID=\"\" TARGET_VERTICAL_SYSTEM_ZN=\"\" "
           "LANGUAGE_ID=\"en-US\"><TRANSFORM NAME=\"WGS 84\" selected=\"true\"><MDL_GEODETIC "
           "PAR_SEMI_MAJOR_AXIS=\"" +
           a + "\" PAR_FLATTENING=\"" + f +
           "\" "
           "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" forward=\"false\"/></TRANSFORM></TRANSFORM_LIST>";
}

}  // namespace qvx::wgs84
