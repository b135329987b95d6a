/*
 * Fills, clears and compares a coordinate system record, whose short texts name the system and
 * whose Transformation text defines it. Narrow setters share one converting helper, and the kind
 * is turned into text and back through tables indexed by its enum value. SetUnknown builds a whole
 * placeholder record under a random name. IsUnknown judges a record by parsing its definition, not
 * by looking at its name.
 */
#include "records/VaultCoordSys.h"

#include "base/BoundedText.h"

#include <crsexchange/TransScriptParser.h>

namespace q7kdatabase {

const char16_t* const str_CoordSysTypes[5] = {u"UNKNOWN", u"GEODETIC", u"ECEF", u"GRID", u"LOCAL"};
const char* const ch_Unknown = "Unknown";
const char16_t* const wch_Unknown = u"Unknown";

namespace {
// The index is the enum value, so the order here must follow ECoordSysType. Entry 0 is empty,
// unlike UNKNOWN in the exported table.
const char* const kTypeNames[5] = {"", "GEODETIC", "ECEF", "GRID", "LOCAL"};
const char16_t* const kTypeWNames[5] = {u"", u"GEODETIC", u"ECEF", u"GRID", u"LOCAL"};
}  // namespace

CoordSys::CoordSys() { BaseSetObjectType(static_cast<dbschema::EMapObjectType>(3)); }

CoordSys::CoordSys(const CoordSys& other) : MapObjectBase(other) {
    Sys = other.Sys;
    Zone = other.Zone;
    VSys = other.VSys;
    VZone = other.VZone;
    SysType = other.SysType;
    Transformation = other.Transformation;
    StoreObjectType(3);
}

void CoordSys::Reset() {
    BaseReset();
    ClearCoordSysData();
}

void CoordSys::ClearCoordSysData() {
    Sys.clear();
    Zone.clear();
    VSys.clear();
    VZone.clear();
    Transformation.clear();
    SysType = dbschema::CoordSysUnknown;
}

// A failed conversion leaves the field empty, so neither the old text nor a partial one survives
// an error.
DBRes CoordSys::SetNarrow(std::u16string& field, const char* utf8) {
    DBRes r = DBStrCpy(field, utf8, CP_UTF8);
    if (r != dbres::Ok) field.clear();
    return r;
}

// The argument is checked before the assignment, so a refused call keeps the old Sys.
DBRes CoordSys::SetSys(const char16_t* sys) {
    if (!sys || !*sys) return dbres::InvalidArgument;
    Sys = sys;
    return dbres::Ok;
}

DBRes CoordSys::SetSys(const std::u16string& sys) {
    if (sys.empty()) return dbres::InvalidArgument;
    Sys = sys;
    return dbres::Ok;
}

bool CoordSys::SameKeys(const CoordSys& o) const { return Sys == o.Sys && Zone == o.Zone && VSys == o.VSys && VZone == o.VZone; }

// The match is exact and case-sensitive: "GRID" gives kind 3, while "grid", an empty text or null
// gives CoordSysUnknown.
void CoordSys::SetSysType(const char* name) {
    SysType = dbschema::CoordSysUnknown;
    if (!name) return;
    for (int i = 1; i < 5; ++i)
        if (std::string_view(name) == kTypeNames[i]) SysType = static_cast<dbschema::ECoordSysType>(i);
}

void CoordSys::SetSysType(const char16_t* name) {
    SysType = dbschema::CoordSysUnknown;
    if (!name) return;
    for (int i = 1; i < 5; ++i)
        if (std::u16string_view(name) == kTypeWNames[i]) SysType = static_cast<dbschema::ECoordSysType>(i);
}

// The unsigned cast turns a negative kind into a large number, so one comparison guards both ends
// of the table.
const char* CoordSys::GetSysTypeChar() const { return static_cast<unsigned>(SysType) <= 4 ? kTypeNames[SysType] : kTypeNames[0]; }

const char16_t* CoordSys::GetSysTypeWChar() const {
    return static_cast<unsigned>(SysType) <= 4 ? kTypeWNames[SysType] : kTypeWNames[0];
}

// Since sys is tested first, a refused call changes no field. Null in the other texts is stored as
// empty, and Name and ID are left as they were.
DBRes CoordSys::SetCoordSys(const char16_t* sys, const char16_t* zone, const char16_t* vsys, const char16_t* vzone,
                            const char16_t* transformation, dbschema::ECoordSysType type) {
    if (!sys || !*sys) return dbres::InvalidArgument;
    Sys = sys;
    Zone = zone ? zone : u"";
    VSys = vsys ? vsys : u"";
    VZone = vzone ? vzone : u"";
    Transformation = transformation ? transformation : u"";
    SysType = type;
    return dbres::Ok;
}

// If no random text can be made, the record has already been reset and Sys is still empty. With
// the random text abcd1234, Sys becomes CSL_NONE_abcd1234 and Name Unknown_abcd1234.
DBRes CoordSys::SetUnknown() {
    Reset();
    GenerateID();
    std::u16string random;
    DBRes r = GetRandomString(8, random);
    if (r != dbres::Ok) return r;
    Sys = u"CSL_NONE_" + random;
    Name = std::u16string(wch_Unknown) + u"_" + random;
    // Name and Sys are written in as the target system, so both must be set before this text is
    // put together.
    Transformation =
        u"<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_NAME=\"WGS 84\" SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" "
        u"SOURCE_COORDINATE_SYSTEM_ZN=\"\" SOURCE_VERTICAL_SYSTEM_ID=\"\" SOURCE_VERTICAL_SYSTEM_ZN=\"\" "
        u"TARGET_COORDINATE_SYSTEM_NAME=\"" +
        Name + u"\" TARGET_COORDINATE_SYSTEM_ID=\"" + Sys +
        u"\" TARGET_COORDINATE_SYSTEM_ZN=\"\" TARGET_VERTICAL_SYSTEM_ID=\"\" TARGET_VERTICAL_SYSTEM_ZN=\"\" "
        u"LANGUAGE_ID=\"en-US\"><TRANSFORM NAME=\"No transformation\" selected=\"true\"><MDL_NONE "
        u"/></TRANSFORM></TRANSFORM_LIST>";
    SysType = dbschema::CoordSysLocal;
    return dbres::Ok;
}

bool CoordSys::IsUnknown() const {
    // A record without an id is not counted as unknown, and its text is not parsed at all.
    if (!ID.IsSet()) return false;
    CoordinateSystemCommunication::TransScriptParser parser;
    // A text that does not parse whole defines nothing, even when a complete
    // TRANSFORM stood before the point of error.
    if (!parser.ParseScript(Transformation.c_str())) return true;
    return !parser.GetScriptTree().isTransformationDefined();
}

}  // namespace q7kdatabase
