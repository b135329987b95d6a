/*
 * Turns a column list and a point record into a ready INSERT or UPDATE, and splits the combined
 * system text found in some rows. The same list drives the statement's column names and the bound
 * values, and both passes skip the same columns, so placeholders and values stay in step.
 * Statement texts are kept per thread and reused for later points; the values are collected afresh
 * for each point.
 */
#include "PointColumns.h"

#include "Sql.h"

#include <vector>

namespace storage {

namespace detail {

void SplitSystemText(const std::u16string& text, CS::CSVSIDs& ids) {
    if (text.empty()) {
        ids.cs = CS::kWGS84;
        ids.vs = CS::CSID();
        return;
    }
    // "A|B" gives cs A and vs B; "A" alone gives cs A and an empty vs, because substr up to npos
    // takes the whole text.
    const size_t bar = text.find(u'|');
    ids.cs = text.substr(0, bar);
    ids.vs = bar == std::u16string::npos ? std::u16string() : text.substr(bar + 1);
}

}  // namespace detail

namespace {

// Appends exactly one value whatever the field, since the statement has one placeholder for each
// column kept. A new PointField needs a case here, or the values after it would shift by one
// place.
void BindColumn(const ColumnWrite& c, const CDBPoint& p, SqlCommand& cmd) {
    switch (c.field) {
        case PointField::Id:
            cmd.Int(p.id);
            break;
        case PointField::Name:
            cmd.Text(p.name);
            break;
        case PointField::Comment:
            cmd.Text(p.comment);
            break;
        case PointField::Code:
            cmd.Text(p.code);
            break;
        case PointField::SpecCode:
            cmd.Text(p.speccode);
            break;
        case PointField::CoordSystem:
            cmd.Text(p.coord.ids.cs.Text());
            break;
        case PointField::HeightSystem:
            cmd.Text(p.coord.ids.vs.Text());
            break;
        case PointField::SystemText:
            // NULL still fills the placeholder, so the values behind it keep their positions.
            cmd.Null();
            break;  // mobile-app rows are only read
        case PointField::North:
            cmd.Real(p.coord.n, c.decimals);
            break;
        case PointField::East:
            cmd.Real(p.coord.e, c.decimals);
            break;
        case PointField::Height:
            cmd.Real(p.coord.h, c.decimals);
            break;
        case PointField::SigmaH:
            cmd.Real(p.sigmah, c.decimals);
            break;
        case PointField::SigmaV:
            cmd.Real(p.sigmav, c.decimals);
            break;
        case PointField::Sigma3:
            cmd.Real(p.sigma3, c.decimals);
            break;
        case PointField::Parent:
            cmd.Int(p.parentid);
            break;
        case PointField::SurveyInfo:
            cmd.Int(p.surveyinfo);
            break;
        case PointField::Representation:
            cmd.Int(p.representation);
            break;
        case PointField::Subtype:
            cmd.Int(p.subtype);
            break;
        case PointField::ObjectType:
            cmd.Int(p.objecttype);
            break;
        case PointField::AntennaModel:
            cmd.Text(p.antenna.model);
            break;
        case PointField::AntennaHeight:
            cmd.Real(p.antenna.height, c.decimals);
            break;
        case PointField::AntennaHeightType:
            cmd.Int(p.antenna.heighttype);
            break;
        case PointField::FixedInt:
            cmd.Int(c.fixedInt);
            break;
        case PointField::FixedReal:
            cmd.Real(c.fixedReal);
            break;
        case PointField::FixedText:
            cmd.Text(c.fixedText);
            break;
    }
}

}  // namespace

void FormPointWrite(const std::string& table, std::span<const ColumnWrite> columns, const CDBPoint& p, int version, bool update,
                    SqlCommand& cmd) {
    // Point after point of a set writes the same statement: its text is made
    // once a table, column list, file version and kind of write.
    struct Text {
        // The list is recognised by its address, not its content, so column lists must be
        // constants that outlive the thread's cache. A list built on the stack could be taken for
        // an earlier one at the same address.
        const ColumnWrite* columns;
        size_t count;
        int version;
        bool update;
        std::string table, text;
    };
    thread_local std::vector<Text> texts;
    const Text* known = nullptr;
    for (const Text& t : texts)
        if (t.columns == columns.data() && t.count == columns.size() && t.version == version && t.update == update &&
            t.table == table) {
            known = &t;
            break;
        }
    if (!known) {
        std::vector<const char*> names;
        names.reserve(columns.size());
        // Leaves out columns the job's version lacks and, on update, the insert-only ones. With a
        // column marked Since(26), a job of version 25 gets neither its name here nor its value
        // below.
        for (const ColumnWrite& c : columns)
            if (version >= c.fromVersion && !(update && c.insertOnly)) names.push_back(c.name);
        // Bounds the cache. Clearing is harmless at this point: known is still null and is set
        // only after the push_back, which may itself move the entries.
        if (texts.size() >= 64) texts.clear();
        texts.push_back({columns.data(), columns.size(), version, update, table, WriteStatement(table, names, update)});
        known = &texts.back();
    }
    cmd.values.reserve(cmd.values.size() + columns.size() + 1);
    for (const ColumnWrite& c : columns) {
        // Must stay the same test as the one that chose the names, or values would land in the
        // wrong columns.
        if (version < c.fromVersion || (update && c.insertOnly)) continue;
        BindColumn(c, p, cmd);
    }
    cmd.text = known->text;
    // The id goes last because the placeholder of the WHERE clause follows those of the columns.
    if (update) cmd.Int(p.id);
}

}  // namespace storage
