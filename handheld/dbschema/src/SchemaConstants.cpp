/*
 * Defines the identifiers and setting names that the schema code and its tests share, and answers
 * whether a GUID belongs to a fixed group of coordinate systems. The coordinate system ids are
 * written as GUID values, and two of them are converted to Boost uuids as well, so both forms come
 * from one literal. The geodetic type ids are parsed from text while the program starts. Within
 * this source the definitions are initialised from top to bottom, so a value built from another
 * has to stand below it.
 */
#include "dbschema/SchemaConstants.h"

#include "utils/ValueConversion.h"

#include <boost/uuid/string_generator.hpp>

#include <set>

namespace dbschema {
namespace {

// The Boost parser throws on malformed text. Here that would happen during static initialisation,
// where no caller can catch it and the program would terminate, so a mistyped literal shows up at
// start-up.
boost::uuids::uuid U(const char* text) { return boost::uuids::string_generator()(text); }

}  // namespace

// A const at namespace scope is private to its source unless an earlier declaration says extern,
// so the header has to be included before these definitions for other sources to link to them.
const GUID UUID_CSG_WGS_84{0x9C61CD09, 0x7B40, 0x0E4E, {0xB0, 0x2E, 0x19, 0x5F, 0xC3, 0x3C, 0x80, 0x3D}};
const GUID UUID_CSE_WGS_84{0xEC3184F1, 0xBC7F, 0x054B, {0x8E, 0x7D, 0xD5, 0x4C, 0x54, 0xA0, 0x7A, 0xED}};
const GUID UUID_CSG_NAD83_2011{0x75601D7B, 0xE961, 0x47A4, {0x9E, 0x1B, 0x20, 0xE9, 0x61, 0x19, 0x72, 0xA9}};
const GUID UUID_CSG_NAD83_CSRS{0xDD85576C, 0xDBCD, 0x4787, {0x97, 0x22, 0x7A, 0xF9, 0x4D, 0x73, 0x9F, 0x76}};
const GUID UUID_CSG_NAD83_MA11{0x6F5FBAF3, 0x9FA1, 0x47E8, {0xB2, 0x30, 0x19, 0x1E, 0xD1, 0xC9, 0x8D, 0x50}};
const GUID UUID_CSG_NAD83_PA11{0x7C33B747, 0x75AE, 0x43C6, {0xA6, 0xBF, 0x5A, 0xB1, 0xE3, 0x74, 0x3C, 0x08}};
const GUID UUID_CSG_ETRS89{0xDA6AE623, 0xBD33, 0x4388, {0xBE, 0x1B, 0x65, 0x38, 0x90, 0x60, 0x10, 0xA4}};
const GUID UUID_NULL{};

const boost::uuids::uuid IdNull{};
// The conversion keeps the order of the printed form: the first field 0x9C61CD09 becomes the
// leading "9c61cd09" of the uuid text.
const boost::uuids::uuid IdCsgWgs84 = Util::ConvertValueType(UUID_CSG_WGS_84);
const boost::uuids::uuid IdCseWgs84 = Util::ConvertValueType(UUID_CSE_WGS_84);

// These are set at run time, and C++ fixes no order between separate sources, so a namespace-scope
// initialiser elsewhere must not read them.
const boost::uuids::uuid GEODETIC_TYPE_POINT = U("f8f69de9-5a4e-4b0d-9863-f393d4f29ce4");
const boost::uuids::uuid GEODETIC_TYPE_STAKE = U("5f022173-08fe-430c-b023-560bd3de77ce");
const boost::uuids::uuid GEODETIC_TYPE_REF_POINT = U("cb3f7a73-74b6-4ee3-a8ec-4fc9cad9cc52");
const boost::uuids::uuid GEODETIC_TYPE_BASE_STATION = U("9283bf88-28ea-4534-868c-18bddaeba047");
const boost::uuids::uuid GEODETIC_TYPE_FID_POINT = U("8fd01118-6ef6-41b7-8c1c-c2d6e05134e2");
const boost::uuids::uuid GEODETIC_TYPE_GEODETIC_POINT = U("02acf28d-001f-4f80-841c-4ab17dfe4fda");
const boost::uuids::uuid GEODETIC_TYPE_MAN_HOLE = U("2e25ef60-e47f-4f27-81bf-0274a0352206");
const boost::uuids::uuid GEODETIC_TYPE_TREE = U("d4755a89-ec3a-4d1e-8e49-d5c635b90bca");
const boost::uuids::uuid GEODETIC_TYPE_HOUSE = U("c0c30a72-d096-421d-9186-40f98efc5c2a");
const boost::uuids::uuid GEODETIC_TYPE_BUILDING = U("7b1e3685-43de-4c4a-a047-f743f6e7db43");
const boost::uuids::uuid GEODETIC_TYPE_STORE = U("0c51940c-7900-4361-93cc-8f7744453b71");
const boost::uuids::uuid GEODETIC_TYPE_TRAFFIC_LIGHT = U("b30c1748-56b9-48ad-9e4c-966ab5684ac6");
const boost::uuids::uuid GEODETIC_TYPE_BRIDGE = U("e2877fba-43b9-4add-8784-cb52913bbc5e");
const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_1 = U("f32dac09-8c92-4301-87e1-3cbfbf6976f7");
const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_2 = U("59e6c4ff-29f0-4fb8-ba09-d1fa7d91377a");
const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_3 = U("32d46e18-9b5b-4024-b133-a6b65296dd89");
const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_4 = U("317da095-28d1-4f5e-aa01-a7b5134e5286");
const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_5 = U("00424733-3c96-4442-8ee9-c13f5a920f6f");
const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_6 = U("293557a1-6a62-446e-9f0c-f12fe78e2000");
const boost::uuids::uuid GEODETIC_TYPE_MISC = U("6b157172-3266-479e-98bd-053eaa2a62a0");
// A copy, not a reference: it has to stay below GEODETIC_TYPE_MISC, or it would be taken before
// that value was parsed.
const boost::uuids::uuid IdGeodeticTypeMisc = GEODETIC_TYPE_MISC;

const char* const ch_Organization = "Organization";
const char* const ch_Division = "Division";
const char* const ch_Operator = "Operator";
const char* const ch_ReceiverName = "ReceiverName";
const char* const ch_ReceiverCode = "ReceiverCode";
const char* const ch_SystemID = "SystemID";

const char* const SurveySettingNames::pointName = "pointName";
const char* const SurveySettingNames::pointDescription = "pointDescription";
const char* const SurveySettingNames::pageID = "pageID";
const char* const SurveySettingNames::antennaHeight = "antennaHeight";
const char* const SurveySettingNames::antennaHeightOffset = "antennaHeightOffset";
const char* const SurveySettingNames::antennaHeightMeasureMethod = "antennaHeightMeasureMethod";

// Membership is by the whole GUID value, so an id differing in one digit is not found, and neither
// is UUID_NULL. A new predefined system has to be added to the set as well as defined above.
bool IsCSDefault(const GUID& id) {
    // Built on first use; a function-local static is initialised once even
    // when two threads make the first call together.
    static const std::set<GUID> predefined = {UUID_CSG_WGS_84,     UUID_CSE_WGS_84,     UUID_CSG_NAD83_2011, UUID_CSG_NAD83_CSRS,
                                              UUID_CSG_NAD83_MA11, UUID_CSG_NAD83_PA11, UUID_CSG_ETRS89};
    return predefined.count(id) != 0;
}

}  // namespace dbschema
