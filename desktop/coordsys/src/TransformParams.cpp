#include "coordsys/TransformParams.h"
#include "utils/Text.h"

#include "coordsys/AngleInput.h"
#include "coordsys/CoordDisplay.h"
#include "coordsys/DefinitionText.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "crsmath/ProjectionMethods.h"

#include <pugixml.hpp>

#include <charconv>
#include <map>
#include <string>

namespace qvx {

namespace {

enum class Kind { Plain, Latitude, Longitude, Angle, Length, Frame, Flag };

std::string Ui(int id) { return TQVX_ResStrings::Instance().GetStr(id); }

using Names = std::vector<std::string_view>;

const Names kGeoid = {"GEOID_MODEL_FILE", "forward"};
const Names kLcc2 = {"LATITUDE_OF_FALSE_ORIGIN",
                     "LONGITUDE_OF_FALSE_ORIGIN",
                     "LATITUDE_OF_1ST_STANDARD_PARALLEL",
                     "LATITUDE_OF_2ND_STANDARD_PARALLEL",
                     "FALSE_NORTHING",
                     "FALSE_EASTING",
                     "SEMI_MAJOR_AXIS",
                     "FLATTENING",
                     "PRIME_MERIDIAN_GREENWICH_LONGITUDE",
                     "forward"};
const Names kForward = {"forward"};

// A map projection's rows in the order the window shows them: the coordinate
// library's parameters without their PAR_ prefix and without the elevation
// shift, a text parameter after the projection's numbers and before the
// ellipsoid's, each northing before the eastings just before it; then the
// direction.
Names ProjectionRows(const crsmath::ProjectionMethod& m) {
    Names rows, texts;
    crsmath::Words textWords(m.texts), numberWords(m.numbers);
    for (std::string_view w; textWords.Next(w);) texts.push_back(w.substr(4));
    bool textsPlaced = false;
    for (std::string_view w; numberWords.Next(w);) {
        if (w == "PAR_ELEVATION_SHIFT") continue;
        if (!textsPlaced && crsmath::ProjectionMethod::IsDatumParameter(w)) {
            rows.insert(rows.end(), texts.begin(), texts.end());
            textsPlaced = true;
        }
        const std::string_view name = w.substr(4);
        auto at = rows.end();
        if (name.find("NORTHING") != std::string_view::npos)
            while (at != rows.begin() && (at - 1)->find("EASTING") != std::string_view::npos) --at;
        rows.insert(at, name);
    }
    if (!textsPlaced) rows.insert(rows.end(), texts.begin(), texts.end());
    rows.push_back("forward");
    return rows;
}

const std::map<std::string, Names>& Descriptors() {
    static const std::map<std::string, Names> table = [] {
        std::map<std::string, Names> t = {
            {"GEOID_ADAPTER", kForward},
            {"JOINT_ADAPTER", kForward},
            {"MDL_IDENTICAL", kForward},
            {"MDL_GEODETIC", {"SEMI_MAJOR_AXIS", "FLATTENING", "PRIME_MERIDIAN_GREENWICH_LONGITUDE", "forward"}},
            {"MDL_GEODETIC_2D_DIGITAL_MODEL",
             {"LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE", "PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE",
              "PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET", "forward"}},
            {"MDL_GEODETIC_LOCALIZATION",
             {"LATITUDE_OFFSET", "LONGITUDE_OFFSET", "ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES",
              "SCALE_DIFFERENCE", "ORDINATE_1_OF_EVALUATION_POINT", "ORDINATE_2_OF_EVALUATION_POINT", "VERTICAL_OFFSET",
              "INCLINATION_IN_NORTHING", "INCLINATION_IN_EASTING", "SEMI_MAJOR_AXIS_SOURCE", "FLATTENING_SOURCE",
              "PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", "SEMI_MAJOR_AXIS_TARGET", "FLATTENING_TARGET",
              "PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET", "forward"}},
            {"MDL_GEOGRAPHIC3D_GEOID", kGeoid},
            {"MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_EGM", kGeoid},
            {"MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_US", kGeoid},
            {"MDL_GRID_GEOID", kGeoid},
            {"MDL_ROMANIAN_QGEOID", kGeoid},
            {"MDL_GRID_2D_DIGITAL_MODEL", {"EASTING_AND_NORTHING_DIFFERENCE_FILE", "forward"}},
            {"MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION",
             {"NORTHING_OFFSET", "EASTING_OFFSET", "ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES",
              "SCALE_DIFFERENCE", "VERTICAL_OFFSET", "INCLINATION_IN_NORTHING", "INCLINATION_IN_EASTING",
              "ORDINATE_1_OF_EVALUATION_POINT", "ORDINATE_2_OF_EVALUATION_POINT", "forward"}},
            {"MDL_GRID_PLANE_LOCALIZATION",
             {"NORTHING_OFFSET", "EASTING_OFFSET", "ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES",
              "SCALE_DIFFERENCE", "forward"}},
            {"MDL_HELMERT",
             {"X_AXIS_TRANSLATION", "Y_AXIS_TRANSLATION", "Z_AXIS_TRANSLATION", "X_AXIS_ROTATION", "Y_AXIS_ROTATION",
              "Z_AXIS_ROTATION", "SCALE_DIFFERENCE", "SEMI_MAJOR_AXIS_SOURCE", "FLATTENING_SOURCE",
              "PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", "SEMI_MAJOR_AXIS_TARGET", "FLATTENING_TARGET",
              "PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET", "forward"}},
            {"MDL_HTDP",
             {"EPOCH_SOURCE", "EPOCH_TARGET", "FLATTENING_SOURCE", "FLATTENING_TARGET",
              "PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", "PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET", "REFERENCE_FRAME_SOURCE",
              "REFERENCE_FRAME_TARGET", "SEMI_MAJOR_AXIS_SOURCE", "SEMI_MAJOR_AXIS_TARGET", "forward"}},
            {"MDL_NADCON", {"LATITUDE_DIFFERENCE_FILE", "LONGITUDE_DIFFERENCE_FILE", "forward"}},
            {"MDL_NTV2", {"LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE", "forward"}},
            {"MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION",
             {"X_AXIS_TRANSLATION",
              "X_AXIS_TRANSLATION_EPOCH",
              "X_AXIS_TRANSLATION_RATE",
              "Y_AXIS_TRANSLATION",
              "Y_AXIS_TRANSLATION_EPOCH",
              "Y_AXIS_TRANSLATION_RATE",
              "Z_AXIS_TRANSLATION",
              "Z_AXIS_TRANSLATION_EPOCH",
              "Z_AXIS_TRANSLATION_RATE",
              "X_AXIS_ROTATION",
              "X_AXIS_ROTATION_EPOCH",
              "X_AXIS_ROTATION_RATE",
              "Y_AXIS_ROTATION",
              "Y_AXIS_ROTATION_EPOCH",
              "Y_AXIS_ROTATION_RATE",
              "Z_AXIS_ROTATION",
              "Z_AXIS_ROTATION_EPOCH",
              "Z_AXIS_ROTATION_RATE",
              "SCALE_DIFFERENCE",
              "SCALE_DIFFERENCE_EPOCH",
              "SCALE_DIFFERENCE_RATE",
              "SEMI_MAJOR_AXIS_SOURCE",
              "FLATTENING_SOURCE",
              "PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE",
              "SEMI_MAJOR_AXIS_TARGET",
              "FLATTENING_TARGET",
              "PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET",
              "forward"}},
            {"MDL_SCRIPT", {"SCRIPT", "forward"}},
            {"MDL_TRANS_DAT_RO",
             {"NORTHING_OFFSET", "EASTING_OFFSET", "ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES",
              "SCALE_DIFFERENCE", "NORTHING_OFFSET_INV", "EASTING_OFFSET_INV",
              "ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES_INV", "SCALE_DIFFERENCE_INV",
              "EASTING_AND_NORTHING_DIFFERENCE_FILE", "SEMI_MAJOR_AXIS_SOURCE", "FLATTENING_SOURCE",
              "PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", "forward"}},
            {"MDL_UKOOA_P6_SEISMIC_BIN_GRID_TRANSFORMATION",
             {"BIN_GRID_ORIGIN_I", "BIN_GRID_ORIGIN_J", "BIN_GRID_ORIGIN_EASTING", "BIN_GRID_ORIGIN_NORTHING",
              "SCALE_FACTOR_OF_BIN_GRID", "BIN_WIDTH_ON_I_AXIS", "BIN_WIDTH_ON_J_AXIS", "MAP_GRID_BEARING_OF_BIN_GRID_J_AXIS",
              "BIN_NODE_INCREMENT_ON_I_AXIS", "BIN_NODE_INCREMENT_ON_J_AXIS", "forward"}},
            {"MDL_UNIT_OF_MEASURE", {"X_FACTOR", "Y_FACTOR", "Z_FACTOR", "X_OFFSET", "Y_OFFSET", "Z_OFFSET", "forward"}},
            {"MDL_VERTCON", {"HEIGHT_DIFFERENCE_FILE", "forward"}},
            {"MDL_VERTICAL_OFFSET", {"VERTICAL_OFFSET", "forward"}},
        };
        for (const crsmath::ProjectionMethod& m : crsmath::kProjectionMethods) t[std::string(m.element)] = ProjectionRows(m);
        // Where the window's own order or names differ from the library's.
        t["MPR_LAMBERT_CONIC_CONFORMAL_2SP"] = t["MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM"] = kLcc2;
        t["MPR_OBLIQUE_MERCATOR"] = {"LATITUDE_OF_PROJECTION_CENTRE",
                                     "LONGITUDE_OF_PROJECTION_CENTRE",
                                     "AZIMUTH_OF_INITIAL_LINE",
                                     "SCALE_FACTOR_ON_INITIAL_LINE",
                                     "ANGLE_FROM_RECTIFIED_TO_SKEW_GRID",
                                     "NORTHING_AT_PROJECTION_CENTRE",
                                     "EASTING_AT_PROJECTION_CENTRE",
                                     "SEMI_MAJOR_AXIS",
                                     "FLATTENING",
                                     "PRIME_MERIDIAN_GREENWICH_LONGITUDE",
                                     "forward"};
        return t;
    }();
    return table;
}

const std::map<std::string, int>& CaptionTexts() {
    static const std::map<std::string, int> table = {
        {"ANGLE_FROM_RECTIFIED_TO_SKEW_GRID", 792},
        {"AZIMUTH_OF_INITIAL_LINE", 793},
        {"BIN_GRID_ORIGIN_EASTING", 794},
        {"BIN_GRID_ORIGIN_I", 795},
        {"BIN_GRID_ORIGIN_J", 796},
        {"BIN_GRID_ORIGIN_NORTHING", 797},
        {"BIN_NODE_INCREMENT_ON_I_AXIS", 798},
        {"BIN_NODE_INCREMENT_ON_J_AXIS", 799},
        {"BIN_WIDTH_ON_I_AXIS", 800},
        {"BIN_WIDTH_ON_J_AXIS", 801},
        {"EASTING_AND_NORTHING_DIFFERENCE_FILE", 806},
        {"EASTING_AT_PROJECTION_CENTRE", 808},
        {"EASTING_OFFSET", 780},
        {"EASTING_OFFSET_INV", 809},
        {"FALSE_EASTING", 431},
        {"FALSE_EASTING_INIT", 811},
        {"FALSE_EASTING_STEP", 812},
        {"FALSE_NORTHING", 432},
        {"FLATTENING", 637},
        {"FLATTENING_SOURCE", 813},
        {"FLATTENING_TARGET", 814},
        {"GEOID_MODEL_FILE", 818},
        {"HEIGHT_DIFFERENCE_FILE", 824},
        {"INCLINATION_IN_EASTING", 777},
        {"INCLINATION_IN_NORTHING", 776},
        {"LATITUDE_AND_LONGITUDE_DIFFERENCE_FILE", 838},
        {"LATITUDE_DIFFERENCE_FILE", 839},
        {"LATITUDE_OFFSET", 848},
        {"LATITUDE_OF_1ST_STANDARD_PARALLEL", 840},
        {"LATITUDE_OF_2ND_STANDARD_PARALLEL", 841},
        {"LATITUDE_OF_FALSE_ORIGIN", 842},
        {"LATITUDE_OF_FIRST_POINT", 843},
        {"LATITUDE_OF_NATURAL_ORIGIN", 844},
        {"LATITUDE_OF_PROJECTION_CENTRE", 845},
        {"LATITUDE_OF_PSEUDO_STANDARD_PARALLEL", 846},
        {"LATITUDE_OF_SECOND_POINT", 847},
        {"LONGITUDE_DIFFERENCE_FILE", 850},
        {"LONGITUDE_OFFSET", 858},
        {"LONGITUDE_OF_FALSE_ORIGIN", 851},
        {"LONGITUDE_OF_FIRST_POINT", 852},
        {"LONGITUDE_OF_NATURAL_ORIGIN", 853},
        {"LONGITUDE_OF_NATURAL_ORIGIN_INIT", 854},
        {"LONGITUDE_OF_NATURAL_ORIGIN_STEP", 855},
        {"LONGITUDE_OF_PROJECTION_CENTRE", 856},
        {"LONGITUDE_OF_SECOND_POINT", 857},
        {"MAP_GRID_BEARING_OF_BIN_GRID_J_AXIS", 859},
        {"NORMAL_PARALELL_ON_ELLIPSOID", 863},
        {"NORMAL_PARALELL_ON_SPHERE", 864},
        {"NORTHING_AT_PROJECTION_CENTRE", 866},
        {"NORTHING_OFFSET", 779},
        {"NORTHING_OFFSET_INV", 867},
        {"ORDINATE_1_OF_EVALUATION_POINT", 873},
        {"ORDINATE_2_OF_EVALUATION_POINT", 874},
        {"PRIME_MERIDIAN_GREENWICH_LONGITUDE", 819},
        {"PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", 820},
        {"PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET", 821},
        {"ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES", 907},
        {"ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES_INV", 908},
        {"SCALE_DIFFERENCE", 879},
        {"SCALE_DIFFERENCE_INV", 880},
        {"SCALE_FACTOR_AT_NATURAL_ORIGIN", 881},
        {"SCALE_FACTOR_OF_BIN_GRID", 882},
        {"SCALE_FACTOR_ON_INITIAL_LINE", 883},
        {"SCALE_FACTOR_ON_PSEUDO_STANDARD_PARALLEL", 884},
        {"SCRIPT", 804},
        {"SEMI_MAJOR_AXIS", 885},
        {"SEMI_MAJOR_AXIS_SOURCE", 886},
        {"SEMI_MAJOR_AXIS_TARGET", 887},
        {"SPHERICAL_LATITUDE_OF_ORIGIN", 888},
        {"SPHERICAL_LONGITUDE_OF_ORIGIN", 889},
        {"VERTICAL_OFFSET", 778},
        {"X_AXIS_ROTATION", 900},
        {"X_AXIS_TRANSLATION", 901},
        {"Y_AXIS_ROTATION", 902},
        {"Y_AXIS_TRANSLATION", 903},
        {"ZONEID", 906},
        {"Z_AXIS_ROTATION", 904},
        {"Z_AXIS_TRANSLATION", 905},
    };
    return table;
}

const std::map<std::string, int>& Titles() {
    static const std::map<std::string, int> table = {
        {"MDL_POSITION_VECTOR_7_PARAM_TRANSFORMATION", 876},
        {"MDL_HELMERT", 876},
        {"MDL_IDENTICAL", 828},
        {"MDL_GEODETIC_2D_DIGITAL_MODEL", 790},
        {"MDL_GEODETIC_LOCALIZATION", 815},
        {"MDL_GEOGRAPHIC3D_GEOID", 877},
        {"MDL_ROMANIAN_QGEOID", 877},
        {"MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_EGM", 816},
        {"MDL_GEOGRAPHIC3D_TO_GRAVITYRELATEDHEIGHT_US", 817},
        {"MDL_GRID_2D_DIGITAL_MODEL", 791},
        {"MDL_GRID_GEOID", 878},
        {"MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION", 822},
        {"MDL_GRID_PLANE_LOCALIZATION", 823},
        {"MDL_NADCON", 861},
        {"MDL_NTV2", 868},
        {"MDL_SCRIPT", 805},
        {"MDL_TRANS_DAT_RO", 893},
        {"MDL_UKOOA_P6_SEISMIC_BIN_GRID_TRANSFORMATION", 898},
        {"MDL_VERTCON", 899},
        {"MDL_VERTICAL_OFFSET", 778},
        {"MPR_CASSINI_SOLDNER", 802},
        {"MPR_HOTINE_OBLIQUE_MERCATOR", 825},
        {"MPR_HUNGARIAN_EOV_PROJECTION", 826},
        {"MPR_HYPERBOLIC_CASSINI_SOLDNER", 827},
        {"MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL", 829},
        {"MPR_KROVAK_OBLIQUE_CONIC_CONFORMAL_V2", 830},
        {"MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA", 831},
        {"MPR_LAMBERT_AZIMUTHAL_EQUAL_AREA_SPHERICAL", 832},
        {"MPR_LAMBERT_CONIC_CONFORMAL_1SP", 833},
        {"MPR_LAMBERT_CONIC_CONFORMAL_2SP", 835},
        {"MPR_LAMBERT_CONIC_CONFORMAL_2SP_BELGIUM", 834},
        {"MPR_LAMBERT_CONIC_CONFORMAL_WEST_ORIENTATED", 836},
        {"MPR_LAMBERT_CONIC_NEAR_CONFORMAL", 837},
        {"MPR_MERCATOR_1SP", 860},
        {"MPR_OBLIQUE_MERCATOR", 869},
        {"MPR_OBLIQUE_MERCATOR_2_POINTS", 870},
        {"MPR_OBLIQUE_STEREOGRAPHIC", 871},
        {"MPR_OBLIQUE_STEREOGRAPHIC_70", 872},
        {"MPR_POLAR_STEREOGRAPHIC_VARIANT_A", 875},
        {"MPR_STD_SPC27", 890},
        {"MPR_STD_SPC83", 891},
        {"MPR_STEREOGRAPHIC_LEBANON", 849},
        {"MPR_STEREOGRAPHIC_NETHERLANDS", 862},
        {"MPR_SWISS_MAP_GRID", 892},
        {"MPR_TRANSVERSE_MERCATOR", 894},
        {"MPR_TRANSVERSE_MERCATOR_MULTIZONE", 895},
        {"MPR_TRANSVERSE_MERCATOR_SOUTH_ORIENTATED", 896},
    };
    return table;
}

Kind KindOf(const std::string& a) {
    static const std::map<std::string, Kind> table = [] {
        std::map<std::string, Kind> t;
        for (const char* n :
             {"LATITUDE_OF_1ST_STANDARD_PARALLEL", "LATITUDE_OF_2ND_STANDARD_PARALLEL", "LATITUDE_OF_FALSE_ORIGIN",
              "LATITUDE_OF_FIRST_POINT", "LATITUDE_OF_NATURAL_ORIGIN", "LATITUDE_OF_PROJECTION_CENTRE",
              "LATITUDE_OF_PSEUDO_STANDARD_PARALLEL", "LATITUDE_OF_SECOND_POINT", "SPHERICAL_LATITUDE_OF_ORIGIN"})
            t[n] = Kind::Latitude;
        for (const char* n : {"LONGITUDE_OF_FALSE_ORIGIN", "LONGITUDE_OF_FIRST_POINT", "LONGITUDE_OF_NATURAL_ORIGIN",
                              "LONGITUDE_OF_NATURAL_ORIGIN_INIT", "LONGITUDE_OF_NATURAL_ORIGIN_STEP",
                              "LONGITUDE_OF_PROJECTION_CENTRE", "LONGITUDE_OF_SECOND_POINT", "SPHERICAL_LONGITUDE_OF_ORIGIN"})
            t[n] = Kind::Longitude;
        // The unit-of-measure factors are plain ratios, not angles: shown as written.
        for (const char* n :
             {"ANGLE_FROM_RECTIFIED_TO_SKEW_GRID", "AZIMUTH_OF_INITIAL_LINE", "INCLINATION_IN_EASTING", "INCLINATION_IN_NORTHING",
              "MAP_GRID_BEARING_OF_BIN_GRID_J_AXIS", "NORMAL_PARALELL_ON_ELLIPSOID", "NORMAL_PARALELL_ON_SPHERE",
              "ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES",
              "ROTATION_ANGLE_OF_SOURCE_COORDINATE_REFERENCE_SYSTEM_AXES_INV", "X_AXIS_ROTATION", "X_AXIS_ROTATION_RATE",
              "Y_AXIS_ROTATION", "Y_AXIS_ROTATION_RATE", "Z_AXIS_ROTATION", "Z_AXIS_ROTATION_RATE"})
            t[n] = Kind::Angle;
        for (const char* n : {"BIN_GRID_ORIGIN_EASTING",
                              "BIN_GRID_ORIGIN_I",
                              "BIN_GRID_ORIGIN_J",
                              "BIN_GRID_ORIGIN_NORTHING",
                              "BIN_NODE_INCREMENT_ON_I_AXIS",
                              "BIN_NODE_INCREMENT_ON_J_AXIS",
                              "BIN_WIDTH_ON_I_AXIS",
                              "BIN_WIDTH_ON_J_AXIS",
                              "EASTING_AT_PROJECTION_CENTRE",
                              "EASTING_OFFSET",
                              "EASTING_OFFSET_INV",
                              "FALSE_EASTING",
                              "FALSE_EASTING_INIT",
                              "FALSE_EASTING_STEP",
                              "FALSE_NORTHING",
                              "LATITUDE_OFFSET",
                              "LONGITUDE_OFFSET",
                              "NORTHING_AT_PROJECTION_CENTRE",
                              "NORTHING_OFFSET",
                              "NORTHING_OFFSET_INV",
                              "VERTICAL_OFFSET",
                              "X_AXIS_TRANSLATION",
                              "X_AXIS_TRANSLATION_RATE",
                              "X_OFFSET",
                              "Y_AXIS_TRANSLATION",
                              "Y_AXIS_TRANSLATION_RATE",
                              "Y_OFFSET",
                              "Z_AXIS_TRANSLATION",
                              "Z_AXIS_TRANSLATION_RATE",
                              "Z_OFFSET"})
            t[n] = Kind::Length;
        t["REFERENCE_FRAME_SOURCE"] = Kind::Frame;
        t["REFERENCE_FRAME_TARGET"] = Kind::Frame;
        t["forward"] = Kind::Flag;
        return t;
    }();
    const auto it = table.find(a);
    return it == table.end() ? Kind::Plain : it->second;
}

// Definitions hold numbers as the library writes them ("5e+05" too); a
// typed comma decimal is read as well.
bool ReadNumber(const std::string& text, double& v) {
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && *b == ' ') ++b;
    if (b < e && *b == '+') ++b;
    const auto r = std::from_chars(b, e, v);
    if (r.ec == std::errc() && r.ptr == e) return true;
    return TryStrToFloatAnySep(text, v);
}

std::string LengthUnitName() {
    std::string name;
    const TQVX_Params* p = ProcessParams();
    UnitLongName(p ? p->UnitLength : 7, name);
    return name;
}

TParamSheetColumn DescribeElement(const pugi::xml_node& e) {
    TParamSheetColumn col;
    col.Element = e.name();
    col.Title = ElementTitle(col.Element);
    const auto& descriptors = Descriptors();
    const auto it = descriptors.find(text::ToUpperAscii(col.Element));
    const Names& names = it == descriptors.end() ? kForward : it->second;
    for (const std::string_view view : names) {
        const std::string name(view);
        const std::string attribute = name == "forward" ? "forward" : "PAR_" + name;
        pugi::xml_attribute a = e.attribute(attribute.c_str());
        if (!a && attribute == "forward")
            for (pugi::xml_attribute x : e.attributes())
                if (SameTextNoCase(x.name(), "forward")) a = x;
        if (!a) continue;
        TParamSheetRow row;
        row.Attribute = name;
        const auto cap = CaptionTexts().find(name);
        row.Caption = cap == CaptionTexts().end() ? std::string(name) : Ui(cap->second);
        const Kind k = KindOf(name);
        if (k == Kind::Length) row.Caption += ", " + LengthUnitName();
        const std::string text = a.value();
        double v = 0;
        switch (k) {
            case Kind::Latitude:
            case Kind::Longitude:
            case Kind::Angle:
            case Kind::Length:
                if (!ReadNumber(text, v)) {
                    row.Value = text;
                    row.Bad = true;
                    break;
                }
                if (k == Kind::Length)
                    row.Value = FormatCoordValue(false, 2, "0.0000", false, v);
                else
                    row.Value = FormatCoordValue(true,
                                                 k == Kind::Latitude    ? 0
                                                 : k == Kind::Longitude ? 1
                                                                        : 2,
                                                 "", false, v * 57.29577951308232);
                break;
            case Kind::Frame:
                if (!ReadNumber(text, v)) {
                    row.Value = text;
                    row.Bad = true;
                } else {
                    row.Value = ReferenceFrameName(static_cast<int>(v));
                }
                break;
            default:
                row.Value = text;
                break;
        }
        col.Rows.push_back(std::move(row));
    }
    for (pugi::xml_node c : e.children())
        if (c.type() == pugi::node_element) col.Children.push_back(DescribeElement(c));
    return col;
}

}  // namespace

std::string ElementTitle(std::string_view element) {
    const auto it = Titles().find(text::ToUpperAscii(std::string(element)));
    return it == Titles().end() ? std::string(element) : Ui(it->second);
}

std::string ReferenceFrameName(int code) {
    static const char* const names[] = {
        nullptr,
        "NAD 83 = WGS 84 (orig or transit) Precise/Broadcast = NAD_83(2011/CORS96/2007)  (North America plate fixed)",
        "ITRF88",
        "ITRF89",
        "ITRF90 = PNEOS 90 or NEOS 91.25 = NEOS 90",
        "ITRF91 = SIO/MIT 92.57 = WGS 84 (G730) Precise/Broadcast",
        "ITRF92",
        "ITRF93",
        "ITRF96 = ITRF94 = WGS 84 (G873) Precise/Broadcast (ITRF94 used)",
        "ITRF97 = IGS97",
        "WGS 72 Precise/Broadcast",
        "ITRF00 = IGS00 = WGS 84 (G1150) = IGb00 (ITRF2000 used)",
        "PACP00 = NAD_83(PA11/PACP00) (Pacific plate fixed)",
        "MARP00 = NAD_83(MA11/MARP00) (Mariana plate fixed)",
        "ITRF2005 = IGS05",
        "ITRF2008 = IGS08 = WGS_84(G1674) (ITRF2008 used)",
    };
    if (code >= 1 && code <= 15) return names[code];
    return Ui(84);
}

TParamSheet DescribeTransformSheet(std::string_view definition) {
    TParamSheet sheet;
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(definition.data(), definition.size());
    pugi::xml_node root;
    for (pugi::xml_node n : doc.children())
        if (n.type() == pugi::node_element && SameTextNoCase(n.name(), "TRANSFORM_LIST")) root = n;
    if (!root) return sheet;
    static const char* const ids[8] = {
        "SOURCE_COORDINATE_SYSTEM_ID", "SOURCE_COORDINATE_SYSTEM_ZN", "SOURCE_VERTICAL_SYSTEM_ID", "SOURCE_VERTICAL_SYSTEM_ZN",
        "TARGET_COORDINATE_SYSTEM_ID", "TARGET_COORDINATE_SYSTEM_ZN", "TARGET_VERTICAL_SYSTEM_ID", "TARGET_VERTICAL_SYSTEM_ZN"};
    for (int i = 0; i < 8; ++i) sheet.Ids[i] = root.attribute(ids[i]).value();
    sheet.Epoch = root.attribute("EPOCH").value();
    for (pugi::xml_node t : root.children()) {
        if (t.type() != pugi::node_element || !SameTextNoCase(t.name(), "TRANSFORM")) continue;
        bool selected = false;
        for (pugi::xml_attribute a : t.attributes())
            if (SameTextNoCase(a.name(), "selected")) selected = SameTextNoCase(a.value(), "true");
        if (!selected) continue;
        for (pugi::xml_node e : t.children())
            if (e.type() == pugi::node_element) sheet.Columns.push_back(DescribeElement(e));
    }
    sheet.Parsed = static_cast<bool>(r);
    return sheet;
}

}  // namespace qvx
