#include "PointColumns.h"

#include "Sql.h"

#include <vector>

namespace storage {

namespace {

// "grid|height" of a mobile-app row; empty means WGS 84 geodetic.
void SplitSystemText(const std::u16string& text, CS::CSVSIDs& ids)
{
    if (text.empty()) {
        ids.cs = CS::kWGS84;
        ids.vs = CS::CSID();
        return;
    }
    const size_t bar = text.find(u'|');
    ids.cs = text.substr(0, bar);
    ids.vs = bar == std::u16string::npos ? std::u16string() : text.substr(bar + 1);
}

void ReadColumn(sqlite3_stmt* s, int i, PointField field, CDBPoint& p)
{
    switch (field) {
    case PointField::Id: p.id = ColInt(s, i); break;
    case PointField::Name: p.name = ColText(s, i); break;
    case PointField::Comment: p.comment = ColText(s, i); break;
    case PointField::Code: p.code = ColText(s, i); break;
    case PointField::SpecCode: p.speccode = ColText(s, i); break;
    case PointField::CoordSystem: p.coord.ids.cs = ColText(s, i); break;
    case PointField::HeightSystem: p.coord.ids.vs = ColText(s, i); break;
    case PointField::SystemText: SplitSystemText(ColText(s, i), p.coord.ids); break;
    case PointField::North: p.coord.n = ColDouble(s, i); break;
    case PointField::East: p.coord.e = ColDouble(s, i); break;
    case PointField::Height: p.coord.h = ColDouble(s, i); break;
    case PointField::SigmaH: p.sigmah = ColDouble(s, i); break;
    case PointField::SigmaV: p.sigmav = ColDouble(s, i); break;
    case PointField::Sigma3: p.sigma3 = ColDouble(s, i); break;
    case PointField::Parent: p.parentid = ColInt(s, i); break;
    case PointField::SurveyInfo: p.surveyinfo = ColInt(s, i); break;
    case PointField::Representation: p.representation = ColInt(s, i); break;
    case PointField::Subtype: p.subtype = ColInt(s, i); break;
    case PointField::ObjectType: p.objecttype = static_cast<EObjectType>(ColInt(s, i)); break;
    case PointField::AntennaModel: p.antenna.model = ColText(s, i); break;
    case PointField::AntennaHeight: p.antenna.height = ColDouble(s, i); break;
    case PointField::AntennaHeightType: p.antenna.heighttype = ColInt(s, i); break;
    case PointField::FixedInt:
    case PointField::FixedReal:
    case PointField::FixedText: break;
    }
}

void BindColumn(const ColumnWrite& c, const CDBPoint& p, SqlCommand& cmd)
{
    switch (c.field) {
    case PointField::Id: cmd.Int(p.id); break;
    case PointField::Name: cmd.Text(p.name); break;
    case PointField::Comment: cmd.Text(p.comment); break;
    case PointField::Code: cmd.Text(p.code); break;
    case PointField::SpecCode: cmd.Text(p.speccode); break;
    case PointField::CoordSystem: cmd.Text(p.coord.ids.cs.Text()); break;
    case PointField::HeightSystem: cmd.Text(p.coord.ids.vs.Text()); break;
    case PointField::SystemText: cmd.Null(); break;   // mobile-app rows are only read
    case PointField::North: cmd.Real(p.coord.n, c.decimals); break;
    case PointField::East: cmd.Real(p.coord.e, c.decimals); break;
    case PointField::Height: cmd.Real(p.coord.h, c.decimals); break;
    case PointField::SigmaH: cmd.Real(p.sigmah, c.decimals); break;
    case PointField::SigmaV: cmd.Real(p.sigmav, c.decimals); break;
    case PointField::Sigma3: cmd.Real(p.sigma3, c.decimals); break;
    case PointField::Parent: cmd.Int(p.parentid); break;
    case PointField::SurveyInfo: cmd.Int(p.surveyinfo); break;
    case PointField::Representation: cmd.Int(p.representation); break;
    case PointField::Subtype: cmd.Int(p.subtype); break;
    case PointField::ObjectType: cmd.Int(p.objecttype); break;
    case PointField::AntennaModel: cmd.Text(p.antenna.model); break;
    case PointField::AntennaHeight: cmd.Real(p.antenna.height, c.decimals); break;
    case PointField::AntennaHeightType: cmd.Int(p.antenna.heighttype); break;
    case PointField::FixedInt: cmd.Int(c.fixedInt); break;
    case PointField::FixedReal: cmd.Real(c.fixedReal); break;
    case PointField::FixedText: cmd.Text(c.fixedText); break;
    }
}

}  // namespace

bool ReadPointRow(sqlite3_stmt* s, const PointRowLayout& layout, CDBPoint& p)
{
    const int n = Columns(s);
    if (n < layout.minColumns || (layout.nameRequired && IsNull(s, 1)))
        return false;
    for (const ColumnRead& c : layout.columns)
        if (n >= c.whenColumns)
            ReadColumn(s, c.pos, c.field, p);
    return true;
}

void FormPointWrite(const std::string& table, std::span<const ColumnWrite> columns, const CDBPoint& p, int version,
                    bool update, SqlCommand& cmd)
{
    std::vector<const char*> names;
    names.reserve(columns.size());
    for (const ColumnWrite& c : columns) {
        if (version < c.fromVersion || (update && c.insertOnly))
            continue;
        names.push_back(c.name);
        BindColumn(c, p, cmd);
    }
    cmd.text = WriteStatement(table, names, update);
    if (update)
        cmd.Int(p.id);
}

}  // namespace storage
