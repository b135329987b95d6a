/*
 * Builds the XML definition and identifiers of a user-defined coordinate system.
 * BuildUserProjection loads the ellipsoid, joins the datum shift with an optional projection and
 * geoid adapter, and writes out only on success. ProjectionParamsOfType separately tells which
 * parameters a projection type uses.
 */
#include "coordsys/legacy/UserProjection.h"

#include "coordsys/DefinitionText.h"
#include "coordsys/legacy/LegacyDefinitions.h"
#include "coordsys/legacy/LegacyTables.h"

#include "shell/OtherFunction.h"
#include "utils/GccBugs.h"

#include <cctype>
#include <vector>

namespace qvx {

ProjectionParamUse ProjectionParamsOfType(int t) {
    const auto in = [t](std::initializer_list<int> list) {
        for (int v : list)
            if (v == t) return true;
        return false;
    };
    // Type 7, for example, uses the origin, scale factor, offsets and azimuth, while type 12 uses
    // the origin longitude alone.
    ProjectionParamUse u;
    u.OriginLongitude = t > 1;
    u.OriginLatitude = (t >= 2 && t <= 9) || t > 17;
    u.ScaleFactor = in({7, 8, 20, 21, 22, 23, 24, 27, 31});
    u.FalseOffsets = t == 3 || (t >= 6 && t <= 9) || (t >= 18 && t <= 25) || t == 30 || t == 31;
    u.StandardParallels = in({3, 6, 9, 19});
    u.Azimuth = t == 7;
    u.Range = in({4, 28, 29});
    return u;
}

std::string UserVerticalSystemId(const std::string& geoidName) {
    if (geoidName.empty()) return {};
    std::string id = MakeIdentifier(geoidName);
    // The cast to unsigned char matters for non-ASCII bytes, as toupper is undefined for negative
    // values other than EOF.
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "CSV_" + id;
}

bool BuildUserProjection(TXNV_Database& paramDb, const UserProjectionInput& in, UserProjectionDefinition& out) {
    // Kind later indexes KindIdPrefixes, so its range is checked first. Kinds 2 and 3 carry a
    // projection and need its type.
    if (in.Kind < 0 || in.Kind > 3 || in.EllipsoidID <= 0) return false;
    if (in.Kind >= 2 && in.ProjTypeID <= 0) return false;
    TQVX_Ellipsoid ellipsoid;
    ellipsoid.Load(&paramDb, in.EllipsoidID);
    if (ellipsoid.ID == 0) return false;

    UserProjectionDefinition r;
    r.EllipsoidID = ellipsoid.ID;
    r.SemiMajor = Number15(ellipsoid.A);
    // An inverse flattening of 0 marks a sphere.
    r.Flattening = Number15(ellipsoid.InvF != 0 ? 1 / ellipsoid.InvF : 0);
    MZ_GCC_BUG_IGNORE("-Wrestrict")  // GCC bug 105329: a short literal assigned to a std::string
    r.PrimeMeridian = "0";
    MZ_GCC_BUG_END

    std::string body =
        SevenParameterElement(in.Shift, in.Rotation, in.ScaleDifference, r.SemiMajor, r.Flattening, r.PrimeMeridian);
    if (in.Kind >= 2) {
        // The values are passed by position, without names, so their order and number per type
        // must fit ProjectionElement. Type 7 fills two places with the same azimuth.
        std::vector<double> values;
        switch (in.ProjTypeID) {
            case 7:
                values = {in.Lat0, in.L0, in.Azimuth, in.Azimuth, in.ScaleFactor, in.FalseEasting, in.FalseNorthing};
                break;
            case 19:
                values = {in.Lat0, in.L0, in.StandPar1, in.StandPar2, in.FalseEasting, in.FalseNorthing};
                break;
            case 29:
            case 30:
                values = {in.Lat0, in.L0, in.FalseEasting, in.FalseNorthing};
                break;
            default:
                values = {in.Lat0, in.L0, in.ScaleFactor, in.FalseEasting, in.FalseNorthing};
                break;
        }
        const std::string projection = ProjectionElement(in.ProjTypeID, values, r.SemiMajor, r.Flattening, r.PrimeMeridian);
        if (projection.empty()) return false;
        body += projection;
    }
    // The order in body is adapter, datum shift, then the projection for kinds 2 and 3 or the
    // geodetic element for kind 0. Kind 1 gets neither of the last two.
    if (!in.GeoidFile.empty()) body = GeoidAdapterXml(in.GeoidFile, "\t\t") + body;
    if (in.Kind == 0)
        body += "\t\t<MDL_GEODETIC PAR_SEMI_MAJOR_AXIS=\"" + r.SemiMajor + "\" PAR_FLATTENING=\"" + r.Flattening +
                "\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" forward=\"false\"/>\r\n";

    // Without a geoid file this is empty, and the definition is built with an empty vertical id.
    r.VerticalId = UserVerticalSystemId(in.GeoidFile);
    r.TargetId = std::string(KindIdPrefixes[in.Kind]) + in.Name;
    r.Definition = BuildTransformListXml(in.Name, r.TargetId, "", r.VerticalId, body);
    out = std::move(r);
    return true;
}

}  // namespace qvx
