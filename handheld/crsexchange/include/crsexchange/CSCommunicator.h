// The catalogue of the CRS database: the kind and full description of a
// coordinate system, display names in the user's language with English as
// the fallback, group and coordinate-system lines in the regional group
// order, the vertical systems, and the geoid models that serve an area.
// Every value goes into the statements bound; nothing is thrown.
#pragma once

#include "crsexchange/CSRecords.h"
#include "crsexchange/ScriptElement.h"

#include "crsstore/CoordinateSystemGroups.h"
#include "crsstore/CoordinateSystemsExt.h"

#include <string>
#include <vector>

namespace CoordinateSystemCommunication {

struct CSCommunicatorAccess;

class CRSEXCHANGE_API CSCommunicator {
public:
    CSCommunicator& operator=(const CSCommunicator&) { return *this; }

    static std::u16string CSTypeToString(CS::ECoordinateType type);

    // The kind of the system of a coordinate-system line; 1 (ECEF) when the
    // key is no such line or the system is not found.
    static CS::ECoordinateType GetCSType(CSTableLineKey& key);
    // Fills the record; false when the key is no coordinate-system line or the
    // system is not found (the record's id is set all the same).
    static bool GetCS(CSTableLineKey& key, CS::TCS& cs, std::u16string language);
    // The ellipsoid and prime meridian of the geodetic system a system is on
    // (itself; its base, or its base's base, for a grid or local system; its
    // CSG_ twin for an Earth-centred CSE_ system), the radians of the
    // catalogue; false, leaving info alone, when the catalogue holds none.
    // Given to ScriptElement::GetDatumInfo, it names the ellipsoid of a side
    // whose chain does not (a datum reached by a grid shift).
    static bool GetCatalogueDatum(const std::u16string& id, const std::u16string& zone, SpacialReferencing::DatumInfo& info);
    // The object's name in the language, else in en-US, else empty.
    static std::u16string FindLocalizedNames(std::u16string objectId, std::u16string language);
    // The names of the key's ids joined by " / ".
    static std::u16string FormLineName(const CSTableLineKey& key, std::u16string language);

    // Group lines of the child groups in the regional order and
    // coordinate-system lines of the rows, for a group line parent.
    static void GetGroupContent(std::vector<CSTableLineKey>& groups, std::vector<CSTableLineKey>& systems,
                                const CSTableLineKey& parent, const std::vector<crsstore::CoordinateSystemsExt>& systemRows,
                                const std::vector<crsstore::CoordinateSystemGroups>& groupRows);
    // Every vertical system of the database; always true.
    static bool GetVerticalCSs(std::vector<CSTableLineKey>& systems);
    // The geoid models whose area meets the box (radians), one record each,
    // named in the language, else in en-US, else in any stored language; always true.
    static bool GetGeoids(std::vector<CS::TGeoidInfo>& geoids, const GeoRect& area, std::u16string language);

private:
    friend struct CSCommunicatorAccess;

    static CS::ECoordinateType StringToCSType(const std::u16string& text);
    static std::u16string GetConditionOfEquality(std::u16string value);
    static bool FillEllipsoidParameters(CS::TCS& cs);
    static bool FillProjectionParameters(CS::TCS& cs);
    static bool GroupsSortComparisonCriterion(CSTableLineKey a, CSTableLineKey b);
};

}  // namespace CoordinateSystemCommunication
