// Kinds, descriptions and localized names of coordinate systems, with the
// ellipsoid and projection parameters of a description.
#include "crsexchange/CSCommunicator.h"

#include "crsexchange/CSDataBase.h"
#include "crsstore/LocalizedNames.h"
#include "crsstore/Transformations.h"

namespace CoordinateSystemCommunication {
namespace {

// Pairs a type with the text stored for it. Both conversions below search the one table, so a type
// without a row there turns into ECEF in either direction.
struct TypeText {
    CS::ECoordinateType type;
    const char16_t* text;
};
constexpr TypeText kTypeTexts[] = {
    {CS::ECEF, u"ECEF"}, {CS::GEODETIC, u"GEODETIC"}, {CS::GRID, u"GRID"}, {CS::LOCAL, u"LOCAL"}, {CS::VERTICAL, u"VERTICAL"}};

// Opens the database on first use through the process-wide holder. The reference ends with
// CloseCSDataBase, so each method asks for it anew instead of keeping it.
Database& Db() { return *GetCSDataBase()->GetDB(); }

// The zone may be empty but has to be present: ReadSystem indexes both ids without a check of its
// own.
bool IsSystemLine(const CSTableLineKey& key) { return key.kind == 1 && key.ids.size() == 2; }

// The row of the system of a coordinate-system line.
bool ReadSystem(Database& db, const CSTableLineKey& key, crsstore::CoordinateSystemsExt& row) {
    crsstore::CoordinateSystemsExt first(&db);  // makes select_string
    // Ids go in through text() and are not joined into the statement, so a quote in an id stays
    // part of the value.
    BoundSql sql;
    sql.sql(crsstore::CoordinateSystemsExt::select_string + u" where CoordinateSystemID = ")
        .text(key.ids[0])
        .sql(u" and CoordinateSystemZN = ")
        .text(key.ids[1]);
    Query q(db);
    q.get_result(sql);
    const bool found = q.fetch_row();
    // Assigned only on a hit; on a miss the caller's row stays as it was.
    if (found) row = crsstore::CoordinateSystemsExt(&db, &q, 0);
    q.free_result();
    return found;
}

// A null language asks for the en-US row. The result is empty both when no row exists and when the
// stored name is empty, so FindLocalizedNames falls back in either case.
std::u16string StoredName(Database& db, const std::u16string& objectId, const std::u16string* language) {
    crsstore::LocalizedNames first(&db);  // makes select_string
    BoundSql sql;
    sql.sql(crsstore::LocalizedNames::select_string + u" where ObjectID = ").text(objectId);
    if (language)
        sql.sql(u" and LanguageID = ").text(*language);
    else
        sql.sql(u" and LanguageID = 'en-US'");
    Query q(db);
    q.get_result(sql);
    std::u16string name;
    if (q.fetch_row()) name = crsstore::LocalizedNames(&db, &q, 0).LocalizedName;
    q.free_result();
    return name;
}

}  // namespace

// A value that matches no row gives ECEF instead of an error.
std::u16string CSCommunicator::CSTypeToString(CS::ECoordinateType type) {
    for (const auto& t : kTypeTexts)
        if (t.type == type) return t.text;
    return u"ECEF";
}

// The match is exact and case-sensitive: "geodetic", like an empty text, gives ECEF. A caller
// cannot tell an unknown text from a stored ECEF.
CS::ECoordinateType CSCommunicator::StringToCSType(const std::u16string& text) {
    for (const auto& t : kTypeTexts)
        if (text == t.text) return t.type;
    return CS::ECEF;
}

// Builds the part of a condition that follows the column name: an empty value gives ISNULL, O'B
// gives = 'O''B' with its quote doubled.
std::u16string CSCommunicator::GetConditionOfEquality(std::u16string value) {
    if (value.empty()) return u"ISNULL";
    BoundSql literal;
    literal.text(value);
    return u"= " + literal.literal();
}

// ECEF is also the answer for a key that is no system line and for a system not found, so it
// proves nothing about existence; the result of GetCS does.
CS::ECoordinateType CSCommunicator::GetCSType(CSTableLineKey& key) {
    if (!IsSystemLine(key)) return CS::ECEF;
    crsstore::CoordinateSystemsExt row;
    if (!ReadSystem(Db(), key, row)) return CS::ECEF;
    return StringToCSType(row.CoordinateSystemType);
}

// A key that is no system line leaves cs untouched; a system not found leaves only the new id in
// it. The results of the two Fill calls are not passed on, so a system without an ellipsoid or
// projection still gives true.
bool CSCommunicator::GetCS(CSTableLineKey& key, CS::TCS& cs, std::u16string language) {
    if (!IsSystemLine(key)) return false;
    cs.id = CS::CSID(key.ids[0], key.ids[1]);
    // The row, names, ellipsoid and projection of one state of the catalogue.
    Database::ReadScope read(Db());
    crsstore::CoordinateSystemsExt row;
    if (!ReadSystem(Db(), key, row)) return false;
    const std::u16string a = FindLocalizedNames(key.ids[0], language);
    const std::u16string b = FindLocalizedNames(key.ids[1], language);
    cs.name = !a.empty() && !b.empty() ? a + u" / " + b : a + b;
    // Type and base id have to be set before FillEllipsoidParameters, which chooses by them the
    // system whose ellipsoid it reads.
    cs.type = StringToCSType(row.CoordinateSystemType);
    cs.baseId = CS::CSID(row.BaseSystemID, row.BaseSystemZN);
    cs.groupId = row.GroupID;
    // The row's own ellipsoid id holds unless the next call finds one; for a grid that is the
    // ellipsoid of its base system.
    cs.ellipsoidId = row.EllipsoidID;
    FillEllipsoidParameters(cs);
    cs.projectionId = row.ProjectionID;
    FillProjectionParameters(cs);
    cs.remarks = row.Remarks;
    cs.informationSource = row.InformationSource;
    cs.bounds = row.bounds;  // normalised on reading: no area is the whole world
    return true;
}

// Tries the wanted language, then en-US, and no other: an object named only in German gives an
// empty text to a request for en-US.
std::u16string CSCommunicator::FindLocalizedNames(std::u16string objectId, std::u16string language) {
    Database& db = Db();
    std::u16string name = StoredName(db, objectId, &language);
    if (name.empty()) name = StoredName(db, objectId, nullptr);
    return name;
}

// The separator depends on the later name alone, unlike in GetCS: an unnamed system in a named
// zone gives " / Named zone", with the slash in front.
std::u16string CSCommunicator::FormLineName(const CSTableLineKey& key, std::u16string language) {
    std::u16string line;
    Database::ReadScope read(Db());
    for (size_t i = 0; i < key.ids.size(); ++i) {
        const std::u16string name = FindLocalizedNames(key.ids[i], language);
        if (i > 0 && !name.empty()) line += u" / ";
        line += name;
    }
    return line;
}

// Works in two steps: it finds the geodetic system under the given one, then reads that system's
// ellipsoid and prime meridian. Only axis, flattening and longitude are written, and only on
// success; SystemType is the caller's. A vertical system gives false.
bool CSCommunicator::GetCatalogueDatum(const std::u16string& id, const std::u16string& zone,
                                       SpacialReferencing::DatumInfo& info) {
    Database& db = Db();
    Database::ReadScope read(db);
    crsstore::CoordinateSystemsExt row;
    if (!ReadSystem(db, {1, {id, zone}}, row)) return false;
    std::u16string geodetic;
    switch (StringToCSType(row.CoordinateSystemType)) {
        case CS::GEODETIC:
            geodetic = row.CoordinateSystemID;
            break;
        case CS::ECEF:
            // An Earth-centred system finds its geodetic partner by prefix: CSE_DHDN loses its
            // first four characters and becomes CSG_DHDN.
            if (!row.CoordinateSystemID.starts_with(u"CSE_")) return false;
            geodetic = u"CSG_" + row.CoordinateSystemID.substr(4);
            break;
        case CS::GRID:
        case CS::LOCAL:
            // A grid may stand on another grid: its geodetic system is at most two levels down.
            for (int level = 0; level < 2 && geodetic.empty(); ++level) {
                // For a grid on a grid on a geodetic system, round 0 reads the middle grid and
                // moves row to it, and round 1 reads the geodetic system. A base that is not
                // stored ends the search.
                crsstore::CoordinateSystemsExt base;
                if (!ReadSystem(db, {1, {row.BaseSystemID, row.BaseSystemZN}}, base)) return false;
                if (StringToCSType(base.CoordinateSystemType) == CS::GEODETIC)
                    geodetic = base.CoordinateSystemID;
                else
                    row = base;
            }
            if (geodetic.empty()) return false;
            break;
        default:
            return false;
    }
    // The inner join makes a system without a stored ellipsoid count as not found, while the left
    // join keeps one whose meridian has no row.
    BoundSql sql;
    sql.sql(
           u"SELECT Ellipsoids.SemiMajorAxis, Ellipsoids.Flattening, PrimeMeridians.GreenwichLongitude "
           u"FROM CoordinateSystems JOIN Ellipsoids ON Ellipsoids.EllipsoidID = CoordinateSystems.EllipsoidID "
           u"LEFT JOIN PrimeMeridians ON PrimeMeridians.PrimeMeridianID = CoordinateSystems.PrimeMeridianID "
           u"WHERE CoordinateSystems.CoordinateSystemID = ")
        .text(geodetic);
    Query q(db);
    q.get_result(sql);
    const bool found = q.fetch_row();
    if (found) {
        info.SemiMajorAxis = q.getnum(u"SemiMajorAxis");
        info.Flattening = q.getnum(u"Flattening");
        info.GreenwichLongitude = q.getnum(u"GreenwichLongitude");  // 0 when the system names no meridian
    }
    q.free_result();
    return found;
}

// A grid takes the ellipsoid of its base system, a geodetic system its own. For other types, and
// when no row is found, the values already in cs stay.
bool CSCommunicator::FillEllipsoidParameters(CS::TCS& cs) {
    const CS::CSID* system = cs.type == CS::GRID ? &cs.baseId : cs.type == CS::GEODETIC ? &cs.id : nullptr;
    if (!system) return false;
    Database& db = Db();
    BoundSql sql;
    sql.sql(
           u"SELECT Ellipsoids.EllipsoidID, Ellipsoids.SemiMajorAxis, Ellipsoids.Flattening "
           u"FROM Ellipsoids, CoordinateSystems WHERE Ellipsoids.EllipsoidID = CoordinateSystems.EllipsoidID "
           u"AND CoordinateSystems.CoordinateSystemID = ")
        .text(system->GetID());
    Query q(db);
    q.get_result(sql);
    const bool found = q.fetch_row();
    if (found) {
        cs.ellipsoidId = q.getstr(u"EllipsoidID");
        cs.semiMajorAxis = q.getnum(u"SemiMajorAxis");
        cs.flattening = q.getnum(u"Flattening");
    }
    q.free_result();
    return found;
}

// Model id and parameter list are cleared before they are read, so a reused record carries nothing
// over. A projection id without rows leaves both empty, and the result is true all the same.
bool CSCommunicator::FillProjectionParameters(CS::TCS& cs) {
    Database& db = Db();
    cs.projectionModelId.clear();
    crsstore::Transformations first(&db);  // makes select_string
    BoundSql model;
    model.sql(crsstore::Transformations::select_string + u" where TransformationID = ").text(cs.projectionId);
    Query q(db);
    q.get_result(model);
    if (q.fetch_row()) cs.projectionModelId = crsstore::Transformations(&db, &q, 0).TransformationModelID;
    // Released here because the same Query runs the second statement below.
    q.free_result();

    cs.projectionParameters.clear();
    // A parameter id is matched together with its model. Without the ORDER BY the parameters could
    // arrive in any order; the list keeps the order of the rows.
    BoundSql values;
    values
        .sql(
            u"SELECT TransformationValues.DoubleValue, TransformationParameters.ParameterOrder, "
            u"TransformationParameters.TransformationParameterID, TransformationParameters.UnitType "
            u"FROM TransformationValues, TransformationParameters "
            u"WHERE TransformationValues.TransformationModelID = TransformationParameters.TransformationModelID "
            u"AND TransformationValues.TransformationParameterID = TransformationParameters.TransformationParameterID "
            u"AND TransformationValues.TransformationID = ")
        .text(cs.projectionId)
        .sql(u" ORDER BY TransformationParameters.ParameterOrder");
    q.get_result(values);
    while (q.fetch_row()) {
        // Each text is copied before the next column is read: the cursor reuses its buffer.
        std::u16string id = q.getstr(u"TransformationParameterID");
        std::u16string unit = q.getstr(u"UnitType");
        cs.projectionParameters.emplace_back(std::move(id), q.getnum(u"DoubleValue"), std::move(unit));
    }
    q.free_result();
    return true;
}

}  // namespace CoordinateSystemCommunication
