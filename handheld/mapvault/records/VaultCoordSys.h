// One coordinate system of a map or catalogue: four naming texts
// (horizontal system and zone, vertical system and zone), its kind, and its
// definition as a TRANSFORM_LIST text from WGS 84 to the system.
#pragma once

#include "records/MapObjectBase.h"

namespace q7kdatabase {

// Entry 0 reads UNKNOWN, whereas GetSysTypeChar and GetSysTypeWChar give an empty text for that
// kind, so the table and the getters are not interchangeable.
MAPVAULT_API extern const char16_t* const str_CoordSysTypes[5];
MAPVAULT_API extern const char* const ch_Unknown;
MAPVAULT_API extern const char16_t* const wch_Unknown;

// The texts are stored independently: no setter checks that a zone fits its system or that the
// definition matches the names. The text setters return a DBRes, but only the wide SetSys
// overloads, SetCoordSys and the UTF-8 setters have a way to fail on their input.
class MAPVAULT_API CoordSys : public MapObjectBase {
public:
    CoordSys();
    CoordSys(const CoordSys& other);
    // Copies the base part and the fields as they are; the copy constructor additionally stores
    // the object type again.
    CoordSys& operator=(const CoordSys&) = default;
    void Reset() override;

    // The pointer getters lend the record's own buffer, so a pointer must not be kept past the
    // next change of that text or the end of the record.
    const char16_t* GetSys() const { return Sys.c_str(); }
    const char16_t* GetZone() const { return Zone.c_str(); }
    const char16_t* GetVSys() const { return VSys.c_str(); }
    const char16_t* GetVZone() const { return VZone.c_str(); }
    const char16_t* GetTransformation() const { return Transformation.c_str(); }
    // These return references to the members: they avoid a copy, but they show later changes and
    // end with the record.
    const std::u16string& SysText() const { return Sys; }
    const std::u16string& ZoneText() const { return Zone; }
    const std::u16string& VSysText() const { return VSys; }
    const std::u16string& VZoneText() const { return VZone; }
    const std::u16string& TransformationText() const { return Transformation; }

    // The wide overloads refuse an empty system with InvalidArgument and keep the old one, because
    // Sys is the one text a system cannot do without in SetCoordSys either.
    DBRes SetSys(const char16_t* sys);
    DBRes SetSys(const std::u16string& sys);
    // On a conversion error Sys is cleared, not kept, so the result has to be checked before the
    // record is used further.
    DBRes SetSys(const char* utf8) { return SetNarrow(Sys, utf8); }
    DBRes SetSys(const std::string& utf8) { return SetNarrow(Sys, utf8.c_str()); }
    // Null clears the zone and still succeeds; the vertical texts and the definition treat null in
    // the same way.
    DBRes SetZone(const char16_t* t) {
        Zone = t ? t : u"";
        return dbres::Ok;
    }
    DBRes SetZone(const std::u16string& t) {
        Zone = t;
        return dbres::Ok;
    }
    DBRes SetZone(const char* utf8) { return SetNarrow(Zone, utf8); }
    DBRes SetZone(const std::string& utf8) { return SetNarrow(Zone, utf8.c_str()); }
    DBRes SetVSys(const char16_t* t) {
        VSys = t ? t : u"";
        return dbres::Ok;
    }
    DBRes SetVSys(const std::u16string& t) {
        VSys = t;
        return dbres::Ok;
    }
    DBRes SetVSys(const char* utf8) { return SetNarrow(VSys, utf8); }
    DBRes SetVSys(const std::string& utf8) { return SetNarrow(VSys, utf8.c_str()); }
    DBRes SetVZone(const char16_t* t) {
        VZone = t ? t : u"";
        return dbres::Ok;
    }
    DBRes SetVZone(const std::u16string& t) {
        VZone = t;
        return dbres::Ok;
    }
    DBRes SetVZone(const char* utf8) { return SetNarrow(VZone, utf8); }
    DBRes SetVZone(const std::string& utf8) { return SetNarrow(VZone, utf8.c_str()); }
    DBRes SetTransformation(const char16_t* t) {
        Transformation = t ? t : u"";
        return dbres::Ok;
    }
    DBRes SetTransformation(const std::u16string& t) {
        Transformation = t;
        return dbres::Ok;
    }
    DBRes SetTransformation(const char* utf8) { return SetNarrow(Transformation, utf8); }

    bool IsSys(const std::u16string& t) const { return Sys == t; }
    bool IsZone(const std::u16string& t) const { return Zone == t; }
    bool IsVSys(const std::u16string& t) const { return VSys == t; }
    bool IsVZone(const std::u16string& t) const { return VZone == t; }
    // The comparison is by characters, so two definitions that differ only in spacing count as
    // different.
    bool IsTransformation(const std::u16string& t) const { return Transformation == t; }
    // Null stands for the empty text in these overloads: IsSys(nullptr) is true exactly when Sys
    // is empty.
    bool IsSys(const char16_t* t) const { return Sys == (t ? t : u""); }
    bool IsZone(const char16_t* t) const { return Zone == (t ? t : u""); }
    bool IsVSys(const char16_t* t) const { return VSys == (t ? t : u""); }
    bool IsVZone(const char16_t* t) const { return VZone == (t ? t : u""); }
    bool IsTransformation(const char16_t* t) const { return Transformation == (t ? t : u""); }
    // Sys, Zone, VSys and VZone all equal.
    bool SameKeys(const CoordSys& other) const;

    dbschema::ECoordSysType GetSysType() const { return SysType; }
    // Stores the value without a range check; the text getters answer an out-of-range kind with an
    // empty text.
    void SetSysType(dbschema::ECoordSysType t) { SysType = t; }
    // Numbers outside 0 to 4 become 0: 3 stays 3, while 5 and -1 (a huge value once unsigned) both
    // end as 0.
    void SetSysType(int t) { SysType = static_cast<dbschema::ECoordSysType>(static_cast<unsigned>(t) <= 4 ? t : 0); }
    void SetSysType(const char* name);
    void SetSysType(const char16_t* name);
    const char* GetSysTypeChar() const;
    const char16_t* GetSysTypeWChar() const;

    // Replaces the four names, the definition and the kind together, or nothing at all when sys is
    // null or empty.
    DBRes SetCoordSys(const char16_t* sys, const char16_t* zone, const char16_t* vsys, const char16_t* vzone,
                      const char16_t* transformation, dbschema::ECoordSysType type);
    // A local system "CSL_NONE_xxxxxxxx" named "Unknown_xxxxxxxx" without transformation.
    DBRes SetUnknown();
    // True for a record with an id whose definition holds no usable transformation.
    bool IsUnknown() const;

private:
    // Static, because it works only on the field passed in and so can serve each UTF-8 setter.
    static DBRes SetNarrow(std::u16string& field, const char* utf8);
    // Clears just the fields declared in this class; Reset calls BaseReset first for the inherited
    // ones.
    void ClearCoordSysData();

    std::u16string Sys, Zone, VSys, VZone;
    dbschema::ECoordSysType SysType = dbschema::CoordSysUnknown;
    std::u16string Transformation;
};

}  // namespace q7kdatabase
