// Read-only access to the CRS database (CoordinateSystemDB.db3): a shared
// connection with a cache of sqlbridge statements, and one query class per
// fixed statement, each copying its rows into a plain record. Areas of use
// are in radians, normalised on reading.
#pragma once

#include <memory>
#include <string>

struct sqlite3;

namespace sqdb {

class Statement {
public:
    Statement() = default;
    // An empty statement when preparing fails; it yields no row.
    bool empty() const noexcept { return !stmt_; }
    // True only when the step produced a row; errors end the rows.
    bool step();
    // Resets a stepped statement and clears its bindings; false on failure.
    bool rewind();
    bool bindText(int index, const std::string& text);

    std::string getText(int column) const;
    int getInt(int column) const;
    bool getBool(int column) const { return getInt(column) != 0; }
    double getDouble(int column) const;
    bool isNull(int column) const;

private:
    friend class Db;
    struct Handle;
    std::shared_ptr<Handle> stmt_;
    bool stepped_ = false;
};

// One read-only connection; copies share it and the last one closes it.
// Statements are kept prepared once used: a statement given up returns to
// the connection and the next prepare of the same text takes it again.
class Db {
public:
    explicit Db(const std::string& pathUtf8);
    bool isOpen() const noexcept { return static_cast<bool>(db_); }
    // sql is a literal that outlives the connection (it keys the cache).
    Statement prepare(const char* sql) const;

    struct Cache;

private:
    std::shared_ptr<sqlite3> db_;
    std::shared_ptr<Cache> cache_;
};

}  // namespace sqdb

namespace CrsAdapters {

struct AreaBounds {
    double south = 0, north = 0, west = 0, east = 0;
};

struct CoordinateSystemRow {
    std::string CoordinateSystemID, CoordinateSystemZN, BaseSystemID, BaseSystemZN, CoordinateSystemType, CoordinateAxesName,
        ProjectionID, EllipsoidID, PrimeMeridianID, GroupID, AreaID;
    bool Editable = false;
    std::string InformationSource, RevisionDate, Remarks;
    AreaBounds bounds;
};

struct TransformationRow {
    std::string TransformationID, TransformationModelID, SourceCoordinateSystemID, SourceCoordinateSystemZN,
        SourceVerticalSystemID, SourceVerticalSystemZN, TargetCoordinateSystemID, TargetCoordinateSystemZN,
        TargetVerticalSystemID, TargetVerticalSystemZN, AreaID;
    bool Editable = false, Preferable = false;
    std::string InformationSource, Remarks, RevisionDate;
    AreaBounds bounds;
};

struct EllipsoidRow {
    std::string EllipsoidID;
    double SemiMajorAxis = 0, Flattening = 0;
    bool Editable = false;
    std::string InformationSource, Remarks, RevisionDate;
};

struct PrimeMeridianRow {
    std::string PrimeMeridianID;
    double GreenwichLongitude = 0;
    bool Editable = false;
    std::string InformationSource, RevisionDate, Remarks;
};

struct TransformationParameterRow {
    std::string TransformationModelID, TransformationParameterID, UnitType;
    bool Editable = false;
    int ParameterOrder = 0;
};

struct TransformationValueRow {
    std::string TransformationID, TransformationModelID, TransformationParameterID;
    double DoubleValue = 0;
    std::string StringValue;
    bool Editable = false;
    double EpochYear = 0, RatePerYear = 0;
};

struct LocalizedNameRow {
    std::string ObjectID, LanguageID, LocalizedName;
};

using Connection = std::shared_ptr<sqdb::Db>;

// Shared frame of the query classes: the connection share and the statement.
class Query {
public:
    virtual ~Query() = default;

protected:
    Query(Connection db, const char* sql);
    // Readies the statement and binds the texts to ?1, ?2 ...
    template <class... Texts>
    bool bindTexts(const Texts&... texts) {
        if (!statement_.rewind()) return false;
        int index = 0;
        return (statement_.bindText(++index, texts) && ...);
    }
    Connection db_;
    sqdb::Statement statement_;
};

class CoordinateSystemByID : public Query {
public:
    explicit CoordinateSystemByID(Connection db);
    bool bind(const std::string& id, const std::string& zone) { return bindTexts(id, zone); }
    bool next(CoordinateSystemRow& row);
};

class EllipsoidByID : public Query {
public:
    explicit EllipsoidByID(Connection db);
    bool bind(const std::string& id) { return bindTexts(id); }
    bool next(EllipsoidRow& row);
};

class PrimeMeridianByID : public Query {
public:
    explicit PrimeMeridianByID(Connection db);
    bool bind(const std::string& id) { return bindTexts(id); }
    bool next(PrimeMeridianRow& row);
};

class TransformationParametersByTransformationModelID : public Query {
public:
    explicit TransformationParametersByTransformationModelID(Connection db);
    bool bind(const std::string& modelId) { return bindTexts(modelId); }
    bool next(TransformationParameterRow& row);
};

class TransformationValueByParameterID : public Query {
public:
    explicit TransformationValueByParameterID(Connection db);
    bool bind(const std::string& transformationId, const std::string& modelId, const std::string& parameterId) {
        return bindTexts(transformationId, modelId, parameterId);
    }
    bool next(TransformationValueRow& row);
};

// The queries of Transformations share their columns and their record.
class TransformationQuery : public Query {
public:
    bool next(TransformationRow& row);

protected:
    TransformationQuery(Connection db, const char* sql) : Query(std::move(db), sql) {}
};

class TransformationByID : public TransformationQuery {
public:
    explicit TransformationByID(Connection db);
    bool bind(const std::string& id) { return bindTexts(id); }
};

class TransformationFrom : public TransformationQuery {
public:
    explicit TransformationFrom(Connection db);
    bool bind(const std::string& id, const std::string& zone, const std::string& verticalId, const std::string& verticalZone) {
        return bindTexts(id, zone, verticalId, verticalZone);
    }
};

class TransformationTo : public TransformationQuery {
public:
    explicit TransformationTo(Connection db);
    bool bind(const std::string& id, const std::string& zone, const std::string& verticalId, const std::string& verticalZone) {
        return bindTexts(id, zone, verticalId, verticalZone);
    }
};

class TransformationFromTo : public TransformationQuery {
public:
    explicit TransformationFromTo(Connection db);
    bool bind(const std::string& sId, const std::string& sZone, const std::string& sVId, const std::string& sVZone,
              const std::string& tId, const std::string& tZone, const std::string& tVId, const std::string& tVZone) {
        return bindTexts(sId, sZone, sVId, sVZone, tId, tZone, tVId, tVZone);
    }
};

class GeoidsByVerticalSystem : public TransformationQuery {
public:
    explicit GeoidsByVerticalSystem(Connection db);
    bool bind(const std::string& verticalId, const std::string& verticalZone) { return bindTexts(verticalId, verticalZone); }
};

class GeoidsAll : public TransformationQuery {
public:
    explicit GeoidsAll(Connection db);
    bool bind() { return bindTexts(); }
};

class LocalizedNames : public Query {
public:
    explicit LocalizedNames(Connection db);
    bool bind(const std::string& objectId, const std::string& languageId) { return bindTexts(objectId, languageId); }
    bool next(LocalizedNameRow& row);
    // The name in the language, else in "en-US", else the id itself.
    std::string lookup(const std::string& objectId, const std::string& languageId);
};

// Whole world for an empty or degenerate box; longitudes taken modulo 2π with
// the west in [−π, π] and the east past it, across 180°. A box that is no
// area (a bound not finite, a longitude beyond ±4π, a latitude beyond ±π/2)
// is refused: false, the box emptied and the reason in why.
bool normalizeBounds(AreaBounds& bounds, std::string* why = nullptr);

// The areas refused since the last clearAreaErrors on this thread, one
// "area ID: reason" a line, each once.
const std::string& lastAreaErrors();
void clearAreaErrors();

}  // namespace CrsAdapters
