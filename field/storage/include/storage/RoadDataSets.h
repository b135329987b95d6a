// The ten road tables of a job, one data set each, and the road set that
// stores, reads and deletes a whole road with all its parts.
#pragma once

#include "storage/PointDataSet.h"
#include "storage/RoadObjects.h"

// Maps typed road records to table rows on top of CPointDataSet. Each set keeps one working
// record: EncodeColumns turns it into the columns of an INSERT or UPDATE, while DecodeRow fills
// whatever record it is given, so that the road set can read rows straight into its chains. The
// sub-object hooks take no record either and have to work from the shared one. Cross-section
// templates and roads override hooks because they own rows in other tables; the remaining sets
// only supply their columns.
template <class T>
class CRoadObject : public CPointDataSet {
public:
    std::u16string GetDataSetName() const override;
    EObjectType GetDataSetType() const override { return m_dataSetType; }
    // The reference points at the shared working record, so its content changes with later work on
    // this set. Copy the record to keep it.
    const T& GetWorkingRecord() const { return record_; }

    // Row codec shared with the road set's chain readers.
    virtual bool DecodeRow(sqlite3_stmt* stmt, T& rec) const = 0;

protected:
    CRoadObject(std::string table, std::u16string nameId, EObjectType type)
        : CPointDataSet(std::move(table)), m_dataSetName(std::move(nameId)), m_dataSetType(type) {}

    bool GetRoadObject(int id, T& out);
    bool GetRoadObject(const std::u16string& name, T& out);
    // The record is not const, so a caller must expect its own copy to be changed by storing it.
    bool SetRoadObject(T& rec, IMsgBox* msgBox, EAddPointCheckPointExistance check);
    bool DeleteRoadObject(const T& rec);

    // The four hooks succeed by default, so a table without dependent rows needs no override.
    // Dependent rows refer to their parent by number (roadid, xsectiontemplateid), so the parent
    // must have its id before they are stored.
    virtual bool GetRoadObjectSubObjects() { return true; }
    virtual bool PreSetRoadObjectSubObjects(IMsgBox*, EAddPointCheckPointExistance) { return true; }
    virtual bool PostSetRoadObjectSubObjects(IMsgBox*, EAddPointCheckPointExistance) { return true; }
    virtual bool DeleteRoadObjectSubObjects() { return true; }
    // Columns and values of the working record for INSERT and UPDATE.
    virtual void EncodeColumns(std::vector<std::string>& columns, SqlCommand& cmd) = 0;

    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    bool FormSQLInsert(const CDBPoint& point, SqlCommand& cmd) override;
    bool FormSQLUpdate(const CDBPoint& point, SqlCommand& cmd) override;
    // The translated "<none>" becomes an empty text.
    std::u16string NoneRule(std::u16string& text) const;

    // Mutable so that const members such as ExtractPoint can write to it. There is one per data
    // set, so nested work on the same set would overwrite the outer record.
    mutable T record_;
    std::u16string m_dataSetName;
    EObjectType m_dataSetType;
};

// Declares a data set whose public methods forward to the protected ones of CRoadObject under
// names of their own; the first use below yields GetHAlignLine, SetHAlignLine and DeleteHAlignLine
// for TRoadHAlignLine. MZ_ROAD_SET_EXTRA is looked up where the macro is used, not here, so it
// must be defined before each use.
#define MZ_ROAD_SET(Class, Rec, Get, Set, Del)                                                                          \
    class Class : public CRoadObject<Rec> {                                                                             \
    public:                                                                                                             \
        static const char* const TABLE_NAME;                                                                            \
        Class();                                                                                                        \
        bool Get(int id, Rec& out) { return GetRoadObject(id, out); }                                                   \
        bool Set(Rec& rec, IMsgBox* box, EAddPointCheckPointExistance check) { return SetRoadObject(rec, box, check); } \
        bool Del(const Rec& rec) { return DeleteRoadObject(rec); }                                                      \
        bool DecodeRow(sqlite3_stmt* stmt, Rec& rec) const override;                                                    \
                                                                                                                        \
    protected:                                                                                                          \
        void EncodeColumns(std::vector<std::string>& columns, SqlCommand& cmd) override;                                \
        MZ_ROAD_SET_EXTRA                                                                                               \
    };

#define MZ_ROAD_SET_EXTRA
// These sets expand with an empty MZ_ROAD_SET_EXTRA and so keep the default hooks. Only the
// template set, after the redefinition, declares overrides.
MZ_ROAD_SET(CRoadHAlignLinesEx, TRoadHAlignLine, GetHAlignLine, SetHAlignLine, DeleteHAlignLine)
MZ_ROAD_SET(CRoadHAlignArcsEx, TRoadHAlignArc, GetHAlignArc, SetHAlignArc, DeleteHAlignArc)
MZ_ROAD_SET(CRoadHAlignSpiralsEx, TRoadHAlignSpiral, GetHAlignSpiral, SetHAlignSpiral, DeleteHAlignSpiral)
MZ_ROAD_SET(CRoadVAlignGradesEx, TRoadVAlignGrade, GetVAlignGrade, SetVAlignGrade, DeleteVAlignGrade)
MZ_ROAD_SET(CRoadVAlignParabolsEx, TRoadVAlignParabola, GetVAlignParabola, SetVAlignParabola, DeleteVAlignParabola)
MZ_ROAD_SET(CRoadXSectionsEx, TRoadXSection, GetXSection, SetXSection, DeleteXSection)
MZ_ROAD_SET(CRoadXSectionTemplateSegmentsEx, TRoadXSectionTemplateSegment, GetXSectionTemplateSegment, SetXSectionTemplateSegment,
            DeleteXSectionTemplateSegment)
#undef MZ_ROAD_SET_EXTRA
#define MZ_ROAD_SET_EXTRA                                                                        \
    bool GetRoadObjectSubObjects() override;                                                     \
    bool PostSetRoadObjectSubObjects(IMsgBox* box, EAddPointCheckPointExistance check) override; \
    bool DeleteRoadObjectSubObjects() override;
MZ_ROAD_SET(CRoadXSectionTemplatesEx, TRoadXSectionTemplate, GetXSectionTemplate, SetXSectionTemplate, DeleteXSectionTemplate)
#undef MZ_ROAD_SET_EXTRA
#undef MZ_ROAD_SET

class CRoadStartPointsEx : public CRoadObject<TRoadStartPoint> {
public:
    CRoadStartPointsEx();
    bool GetStartPoint(int id, TRoadStartPoint& out) { return GetRoadObject(id, out); }
    bool GetStartPoint(const std::u16string& name, TRoadStartPoint& out) { return GetRoadObject(name, out); }
    bool SetStartPoint(TRoadStartPoint& rec, IMsgBox* box, EAddPointCheckPointExistance check) {
        return SetRoadObject(rec, box, check);
    }
    bool DeleteStartPoint(const TRoadStartPoint& rec) { return DeleteRoadObject(rec); }
    bool DecodeRow(sqlite3_stmt* stmt, TRoadStartPoint& rec) const override;

protected:
    // Overridden because a start point's record carries a coordinate of its own, which the
    // elements of an alignment lack.
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    void EncodeColumns(std::vector<std::string>& columns, SqlCommand& cmd) override;
};

class CRoadsEx : public CRoadObject<TRoad> {
public:
    CRoadsEx();
    bool GetRoad(int id, TRoad& out) { return GetRoadObject(id, out); }
    bool GetRoad(const std::u16string& name, TRoad& out) { return GetRoadObject(name, out); }
    // Stores the road with its start point and all parts, as one change.
    bool SetRoad(TRoad& rec, IMsgBox* box, EAddPointCheckPointExistance check);
    bool DeleteRoad(const TRoad& rec);
    bool FillRoadXSectionTemplateSegments(TRoadXSectionTemplate& tpl);
    // Virtual, so a deletion through a plain CPointDataSet pointer also arrives here and not only
    // one made through DeleteRoad.
    bool DeletePoint(const CDBPoint& point) override;
    bool DecodeRow(sqlite3_stmt* stmt, TRoad& rec) const override;

protected:
    bool ExtractPoint(sqlite3_stmt* stmt, CDBPoint& point) const override;
    void EncodeColumns(std::vector<std::string>& columns, SqlCommand& cmd) override;
    bool GetRoadObjectSubObjects() override;
    bool PreSetRoadObjectSubObjects(IMsgBox* box, EAddPointCheckPointExistance check) override;
    bool PostSetRoadObjectSubObjects(IMsgBox* box, EAddPointCheckPointExistance check) override;
    bool DeleteRoadObjectSubObjects() override;

private:
    // One alignment mixes element kinds that lie in separate tables, such as lines, arcs and
    // spirals; the list of types says which of them belong to this chain.
    bool ReadChain(int roadId, TRoadAlign& chain, std::initializer_list<EObjectType> types);
    bool StoreChain(TRoadAlign& chain, std::initializer_list<EObjectType> types, IMsgBox* box);
    // Table names cannot be bound as SQL values, so pass only fixed names such as the TABLE_NAME
    // constants.
    bool DeleteRows(int roadId, std::initializer_list<const char*> tables);
    static void Reorder(TRoadAlign& chain);
};
