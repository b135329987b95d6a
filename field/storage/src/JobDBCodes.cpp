// Feature codes, code groups, attribute domains and values, and the map
// styles (representations) of codes and layers.
#include "storage/JobDB.h"

#include "Sql.h"
#include "Utf16Text.h"

#include <algorithm>
#include <cctype>

using namespace storage;

namespace {

// The only clauses a caller may give: an ordering by one column of tab_Codes.
bool ParseClause(const std::u16string& clause, std::string& sql) {
    // Cleared first, so a blank or refused clause leaves no ordering in the caller's string. The
    // text is then cut at white space and lowered: "Order BY Name DESC" gives the words order, by,
    // name, desc and ends as " ORDER BY name desc".
    sql.clear();
    std::string s = ToUtf8(clause);
    std::vector<std::string> words;
    std::string w;
    for (char c : s) {
        // isspace and tolower are defined only for unsigned char values and EOF. Bytes of a
        // multi-byte UTF-8 character can be negative as plain char, hence the casts.
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!w.empty()) words.push_back(w), w.clear();
        } else
            w += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The last word has no blank after it, so the loop has not pushed it yet.
    if (!w.empty()) words.push_back(w);
    // A blank clause is accepted with sql left empty, so the rows come in no promised order.
    if (words.empty()) return true;
    // A column name cannot be bound like a value, so it becomes part of the statement text. Only
    // the words in this list get that far. A new sortable column must be added here in lower case,
    // because the words are already lowered.
    static const char* const columns[] = {"name",      "description", "representation", "usecount",   "lastusetime",
                                          "codegroup", "codenumber",  "polyline",       "polyline3d", "layerid"};
    // Three words mean no direction, four mean one is given. "order by name, usecount" also has
    // four words but is refused below, since "name," with its comma is not in the list.
    if ((words.size() != 3 && words.size() != 4) || words[0] != "order" || words[1] != "by") return false;
    if (std::none_of(std::begin(columns), std::end(columns), [&](const char* c) { return words[2] == c; })) return false;
    if (words.size() == 4 && words[3] != "asc" && words[3] != "desc") return false;
    // The leading blank matters: ListCodes appends this text directly to a select that ends
    // without one.
    sql = " ORDER BY " + words[2] + (words.size() == 4 ? " " + words[3] : "");
    return true;
}

}  // namespace

std::u16string CJobDB::GetCurCodeLibraryName() { return GetSetting(u"CodeLibrary", u""); }
void CJobDB::SetCurCodeLibraryName(const std::u16string& name) {
    // Raised before the write and whatever its outcome, as in DeleteCode and SetCode.
    codeTabChanged_ = true;
    SetSetting(u"CodeLibrary", name);
}
std::u16string CJobDB::GetCurCodeName() { return GetSetting(u"CurCode", u""); }
void CJobDB::SetCurCodeName(const std::u16string& name) { SetSetting(u"CurCode", name); }

// form: 0 name, 1 name(description), 2 number,name(description)
bool CJobDB::ListCodes(std::vector<std::u16string>& list, const std::string& select, const std::u16string& clause,
                       const std::vector<SqlValue>& values, int form) const {
    // Shared reader of the GetCodeNames methods. The select must carry no ordering or final
    // semicolon, as the checked clause is appended to it, and values must follow the order of its
    // question marks.
    if (!IsOpen()) return false;
    std::string order;
    if (!ParseClause(clause, order)) return false;
    Stmt st(db_, select + order);
    if (!st.Bind(values)) return false;
    // The list is emptied only once the clause is accepted and the values are bound. A false
    // return before this point leaves the caller's list as it was.
    list.clear();
    while (st.Row()) {
        sqlite3_stmt* s = st.Get();
        // Form 2 selects the number first, which moves the name to column 1. In the forms that use
        // a description, it is the column right after the name.
        const int nameCol = form == 2 ? 1 : 0;
        if (IsNull(s, nameCol)) continue;
        std::u16string entry;
        // Number 12, name TREE and description Oak give "12,TREE(Oak)". With number 0 and an empty
        // description the entry is just "TREE", so no stray comma or brackets appear.
        if (form == 2 && ColInt(s, 0) > 0) entry = IntW(ColInt(s, 0)) + u",";
        entry += ColText(s, nameCol);
        // The form is tested first because form 0 selects a single column, and nameCol + 1 would
        // lie outside the row.
        if (form >= 1 && !IsNull(s, nameCol + 1) && !ColText(s, nameCol + 1).empty())
            entry += u"(" + ColText(s, nameCol + 1) + u")";
        list.push_back(entry);
    }
    return true;
}

bool CJobDB::GetCodeNames(std::vector<std::u16string>& list, const std::u16string& clause) const {
    return ListCodes(list, "SELECT name FROM tab_Codes", clause, {}, 0);
}

bool CJobDB::GetCodeNamesForGroup(std::vector<std::u16string>& list, const std::u16string& group,
                                  const std::u16string& clause) const {
    // An empty group here matches only codes whose codegroup is an empty text. It does not mean
    // all groups, as it does in the two methods with descriptions.
    return ListCodes(list, "SELECT name FROM tab_Codes WHERE codegroup=?", clause, {group}, 0);
}

bool CJobDB::GetCodeNamesWithDescriptions(std::vector<std::u16string>& list, const std::u16string& clause,
                                          const std::u16string& group) const {
    // An empty group drops the condition, so the codes of all groups are listed.
    if (group.empty()) return ListCodes(list, "SELECT name, description FROM tab_Codes", clause, {}, 1);
    return ListCodes(list, "SELECT name, description FROM tab_Codes WHERE codegroup=?", clause, {group}, 1);
}

bool CJobDB::GetCodeNamesWithDescriptionsAndNumbers(std::vector<std::u16string>& list, const std::u16string& clause,
                                                    const std::u16string& group) const {
    // Form 2 reads by position, so the select must keep the order number, name, description.
    if (group.empty()) return ListCodes(list, "SELECT codenumber, name, description FROM tab_Codes", clause, {}, 2);
    return ListCodes(list, "SELECT codenumber, name, description FROM tab_Codes WHERE codegroup=?", clause, {group}, 2);
}

bool CJobDB::GetCodeNamesForLayer(std::vector<std::u16string>& list, int layer) const {
    // A table name cannot be bound, so it is chosen from the fixed names below and joined to the
    // statement. Layers are matched as exact values, not as a mask: 1 and 2 have tables, but 3
    // returns false and leaves the list untouched.
    const char* table = nullptr;
    switch (layer) {
        case 1:
            table = "tab_SurveyPoints";
            break;
        case 2:
            table = "tab_ControlPoints";
            break;
        case 4:
            table = "tab_DesignPoints";
            break;
        case 8:
            table = "tab_RTKBases";
            break;
        case 16:
            table = "tab_ComplexObjects";
            break;
        case 512:
            table = "tab_BackgroundMapPoints";
            break;
        case 16384:
            table = "tab_IsolinePoints";
            break;
        case 65536:
            table = "tab_TotalStationPoints";
            break;
        default:
            return false;
    }
    // Each code once, however many points carry it.
    return ListCodes(list, std::string("SELECT name FROM tab_Codes WHERE name IN (SELECT Code FROM ") + table + ")", u"", {}, 0);
}

bool CJobDB::GetCodeGroups(std::vector<std::u16string>& list, const std::u16string& parent) const {
    if (!IsOpen()) return false;
    // One level is read: the groups directly under parent. Walking the whole tree takes a call for
    // each group found. A NULL parent equals nothing in SQL, so an empty parent finds only groups
    // stored with an empty text.
    Stmt st(db_, "SELECT codegroup FROM tab_CodeGroups WHERE parent=?");
    if (!st.Bind({parent})) return false;
    list.clear();
    while (st.Row())
        if (!IsNull(st.Get(), 0)) list.push_back(ColText(st.Get(), 0));
    return true;
}

bool CJobDB::AddCodeGroup(const std::u16string& group, const std::u16string& description, const std::u16string& parent) {
    SqlCommand cmd{"INSERT OR REPLACE INTO tab_CodeGroups (codegroup, description, parent) VALUES (?, ?, ?);", {}};
    // The texts are added in the order of the question marks, and a result above zero from the
    // insert counts as success.
    cmd.Text(group).Text(description).Text(parent);
    return ExecuteInsertSQL(cmd) > 0;
}

bool CJobDB::RenameCodeGroup(const std::u16string& oldName, const std::u16string& newName) {
    if (!IsOpen()) return false;
    // A group's name is its link, held in its own row, in the parent field of its subgroups and in
    // its codes. Renaming Road to Street must therefore also move a subgroup Kerb from parent Road
    // to parent Street. The three statements all run, and the commit is reached only if each
    // succeeded.
    Savepoint sp(db_);
    const bool a = ExecuteSQL("UPDATE tab_CodeGroups SET codegroup=? WHERE codegroup=?;", u"", {newName, oldName});
    const bool b = ExecuteSQL("UPDATE tab_CodeGroups SET parent=? WHERE parent=?;", u"", {newName, oldName});
    const bool c = ExecuteSQL("UPDATE tab_Codes SET codegroup=? WHERE codegroup=?;", u"", {newName, oldName});
    return a && b && c && sp.Commit();
}

bool CJobDB::DeleteCodeGroup(const std::u16string& group) {
    // Only the group's own row is addressed. Codes and subgroups that carry the name are not
    // touched by this statement.
    return ExecuteSQL("DELETE FROM tab_CodeGroups WHERE codegroup=?;", u"", {group});
}

// SQLite's datetime('now') is UTC, written as year, month, day and time, so sorting lastusetime as
// text also sorts it by time. A name that is not in the table changes no row.
bool CJobDB::SetUseCode(const std::u16string& code) {
    // The first use counts one.
    return ExecuteSQL("UPDATE tab_Codes SET usecount=COALESCE(usecount,0)+1, lastusetime=datetime('now') WHERE name=?;", u"",
                      {code});
}

bool CJobDB::IsCodeExist(const std::u16string& name) {
    if (!IsOpen()) return false;
    Stmt st(db_, "SELECT name FROM tab_Codes WHERE name=?");
    return st.Bind({name}) && st.Row();
}

// True means the database was open, not that the code was found. For an unknown name the fields
// other than name and features keep what the caller passed in, so hand in a fresh TCode and use
// IsCodeExist to test for presence.
bool CJobDB::GetCode(const std::u16string& name, TCode& code) {
    if (!IsOpen()) return false;
    code.name = name;
    {
        // Below version 41 only the description and style are read. The five further fields are
        // then left as the caller had them.
        Stmt st(db_, version_ < 41 ? "SELECT description, representation FROM tab_Codes WHERE name=?"
                                   : "SELECT description, representation, codegroup, codenumber, polyline, "
                                     "polyline3d, layerid FROM tab_Codes WHERE name=?");
        if (st.Bind({name}) && st.Row() && (Columns(st.Get()) == 2 || Columns(st.Get()) == 7)) {
            sqlite3_stmt* s = st.Get();
            code.description = ColText(s, 0);
            code.representation = ColInt(s, 1);
            if (Columns(s) == 7) {
                code.codegroup = ColText(s, 2);
                code.codenumber = ColInt(s, 3);
                code.polyline = ColInt(s, 4) != 0;
                code.polyline3D = ColInt(s, 5) != 0;
                code.layerid = ColInt(s, 6) != 0;
            }
        }
    }
    // A read writes nothing: a code without a style simply has none yet.
    code.features.clear();
    // The columns are read by position: 2 name, 3 type, 4 domain, 5 default value. A row that does
    // not have six columns, or has no name, is passed over.
    Stmt st(db_, "SELECT * FROM tab_Features WHERE code=?");
    if (st.Bind({name}))
        while (st.Row()) {
            sqlite3_stmt* s = st.Get();
            if (Columns(s) != 6 || IsNull(s, 2)) continue;
            TFeature f;
            f.name = ColText(s, 2);
            f.type = ColInt(s, 3);
            // This runs further queries while the feature statement is still on its row. An
            // unknown domain id gives a default TDomain, and the feature is kept.
            f.domain = GetDomain(ColInt(s, 4));
            if (!IsNull(s, 5)) f.defvalue = ColText(s, 5);
            code.features.push_back(std::move(f));
        }
    return true;
}

TDomain CJobDB::GetDomain(int id) const {
    // Returned as built when the database is closed or the id has no usable row, so the caller
    // cannot tell these cases from the result.
    TDomain d;
    if (!IsOpen()) return d;
    Stmt st(db_, "SELECT * FROM tab_Domains WHERE id=?");
    // Positions 2 to 4 match the insert in SetCode, which writes the id, a constant 1, then
    // maxlength, minvalue and maxvalue.
    if (st.Bind({int64_t(id)}) && st.Row() && Columns(st.Get()) >= 5) {
        d.maxlength = ColInt(st.Get(), 2);
        d.minvalue = ColDouble(st.Get(), 3);
        d.maxvalue = ColDouble(st.Get(), 4);
        // The result is not needed: a domain without a value list simply keeps values empty.
        GetValueListForDomain(id, d.values);
    }
    return d;
}

bool CJobDB::GetValueListForDomain(int id, std::vector<std::u16string>& list) const {
    list.clear();
    if (!IsOpen()) return false;
    Stmt st(db_, "SELECT * FROM tab_ValueLists WHERE domain=?");
    if (!st.Bind({int64_t(id)})) return false;
    bool any = false;
    while (st.Row())
        if (Columns(st.Get()) == 3) {
            // Set for a row even when its value is NULL, so true can come with an empty list.
            // False means no row was found or the query could not run.
            any = true;
            if (!IsNull(st.Get(), 2)) list.push_back(ColText(st.Get(), 2));
        }
    return any;
}

bool CJobDB::DeleteCode(const std::u16string& name) {
    codeTabChanged_ = true;
    if (!IsOpen()) return false;
    // Value lists and domains are found through tab_Features, so the features must go after them.
    // Deleted first, they would leave the subqueries empty and the domains and values behind with
    // no owner.
    Savepoint sp(db_);
    bool ok =
        ExecuteSQL("DELETE FROM tab_ValueLists WHERE domain IN (SELECT domain FROM tab_Features WHERE code=?);", u"", {name});
    // The call stands left of && so that it runs even when an earlier statement failed. The commit
    // still needs all four to succeed.
    ok = ExecuteSQL("DELETE FROM tab_Domains WHERE id IN (SELECT domain FROM tab_Features WHERE code=?);", u"", {name}) && ok;
    ok = ExecuteSQL("DELETE FROM tab_Features WHERE code=?;", u"", {name}) && ok;
    ok = ExecuteSQL("DELETE FROM tab_Codes WHERE name=?;", u"", {name}) && ok;
    return ok && sp.Commit();
}

bool CJobDB::SetCode(TCode& code) {
    codeTabChanged_ = true;
    if (!IsOpen()) return false;
    // The code, its attributes, domains and value lists change together.
    Savepoint sp(db_);
    // Kept so that the style id can be put back into the caller's object if an insert fails.
    const int keep = code.representation;
    code.representation = 0;
    // Removes the old features, domains and value lists too. The REPLACE below works on tab_Codes
    // alone and would leave them in place. A feature that is absent from code.features is
    // therefore gone after this call.
    DeleteCode(code.name);
    // Zero means no style yet, so a default one is stored and its id taken. Any other id is kept,
    // and its style row is not changed here.
    code.representation = keep != 0 ? keep : SetDefaultCodeRepresentation();
    SqlCommand cmd;
    // Same version limit as in GetCode: an older table takes only name, description and style.
    if (version_ >= 41) {
        cmd.text =
            "INSERT OR REPLACE INTO tab_Codes (name, description, representation, codegroup, codenumber, "
            "polyline, polyline3d, layerid) VALUES (?, ?, ?, ?, ?, ?, ?, ?);";
        cmd.Text(code.name).Text(code.description).Int(code.representation).Text(code.codegroup);
        cmd.Int(code.codenumber).Int(code.polyline).Int(code.polyline3D).Int(code.layerid);
    } else {
        cmd.text = "INSERT OR REPLACE INTO tab_Codes (name, description, representation) VALUES (?, ?, ?);";
        cmd.Text(code.name).Text(code.description).Int(code.representation);
    }
    bool ok = ExecuteInsertSQL(cmd) > 0;
    for (const TFeature& f : code.features) {
        // The NULL id leaves the choice to SQLite, and the insert's result is used as the new id.
        // Each feature gets a domain of its own, even if two are equal, which is why DeleteCode
        // can drop the domains of one code without looking at others.
        SqlCommand dom{"INSERT OR REPLACE INTO tab_Domains VALUES (NULL,1,?,?,?);", {}};
        dom.Int(f.domain.maxlength).Real(f.domain.minvalue, 6).Real(f.domain.maxvalue, 6);
        const int domainId = ExecuteInsertSQL(dom);
        ok = ok && domainId > 0;
        for (const auto& v : f.domain.values) {
            SqlCommand val{"INSERT INTO tab_ValueLists (domain, value) VALUES (?, ?);", {}};
            val.Int(domainId).Text(v);
            ok = ExecuteInsertSQL(val) > 0 && ok;
        }
        // Written after its domain because it stores the domain id.
        SqlCommand feat{
            "INSERT INTO tab_Features (code, featurename, featuretype, domain, defvalue) "
            "VALUES (?, ?, ?, ?, ?);",
            {}};
        feat.Text(code.name).Text(f.name).Int(f.type).Int(domainId).Text(f.defvalue);
        ok = ExecuteInsertSQL(feat) > 0 && ok;
    }
    if (!ok) {
        code.representation = keep;
        return false;
    }
    return sp.Commit();
}

bool CJobDB::AddFeatureValues(int pointId, EObjectType type, const std::vector<TFeatureValue>& values) {
    if (!IsOpen()) return false;
    // The given values replace the whole set of the object: the old ones are deleted first, so an
    // empty vector clears them.
    Savepoint sp(db_);
    // From version 29 on a row also carries the object type, so an object of another type with the
    // same id keeps its values. Before that, the id alone selects the rows.
    if (version_ >= 29)
        ExecuteSQL("DELETE FROM tab_FeatureValues WHERE id=? AND type=?;", u"", {int64_t(pointId), int64_t(type)});
    else
        ExecuteSQL("DELETE FROM tab_FeatureValues WHERE id=?;", u"", {int64_t(pointId)});
    bool ok = true;
    for (const auto& v : values) {
        // The first insert names no columns and so relies on the table order id, type, code,
        // feature, value.
        if (version_ >= 29)
            ok = ExecuteSQL("INSERT OR REPLACE INTO tab_FeatureValues VALUES (?, ?, ?, ?, ?);", u"",
                            {int64_t(pointId), int64_t(type), v.code, v.feature, v.value}) &&
                 ok;
        else
            ok = ExecuteSQL("INSERT OR REPLACE INTO tab_FeatureValues (id, code, feature, value) VALUES (?, ?, ?, ?);", u"",
                            {int64_t(pointId), v.code, v.feature, v.value}) &&
                 ok;
    }
    return ok && sp.Commit();
}

bool CJobDB::GetFeatureValues(int pointId, EObjectType type, std::vector<TFeatureValue>& values) {
    if (!IsOpen()) return false;
    values.clear();
    // The type is not stored with the value but taken from the feature's definition. The join also
    // means that a value whose code or feature name is no longer defined is left out.
    std::string sql =
        "SELECT tab_FeatureValues.code, tab_FeatureValues.feature, tab_FeatureValues.value, "
        "tab_Features.featuretype FROM tab_FeatureValues, tab_Features WHERE tab_FeatureValues.id=?";
    std::vector<SqlValue> params{int64_t(pointId)};
    if (version_ >= 29) {
        sql += " AND tab_FeatureValues.type=?";
        // Added second, to match the position of its question mark after the id.
        params.emplace_back(int64_t(type));
    }
    sql += " AND tab_Features.code = tab_FeatureValues.code AND tab_Features.featurename = tab_FeatureValues.feature;";
    Stmt st(db_, sql);
    if (!st.Bind(params)) return false;
    while (st.Row()) {
        if (Columns(st.Get()) != 4) continue;
        TFeatureValue v;
        v.code = ColText(st.Get(), 0);
        v.feature = ColText(st.Get(), 1);
        v.value = ColText(st.Get(), 2);
        v.type = ColInt(st.Get(), 3);
        values.push_back(v);
    }
    return true;
}

// Representations ------------------------------------------------------------------

bool CJobDB::GetRepresentation(int id, TMapLayerSettings& s) {
    if (!IsOpen()) return false;
    // repTitleType2_ selects the form with the titletype2 column. Without that column,
    // s.titletype2 keeps the caller's value.
    Stmt st(db_, repTitleType2_ ? "SELECT visible, sign, signcolor, signsize, titletype, font, fontsize, fontcolor, "
                                  "titletype2 FROM tab_Representations WHERE id=?"
                                : "SELECT visible, sign, signcolor, signsize, titletype, font, fontsize, fontcolor "
                                  "FROM tab_Representations WHERE id=?");
    // Nothing has been written to s up to here, so a missing style leaves it unchanged.
    if (!st.Bind({int64_t(id)}) || !st.Row() || Columns(st.Get()) < 8) return false;
    sqlite3_stmt* r = st.Get();
    s.id = id;
    s.visible = ColInt(r, 0);
    s.sign = ColText(r, 1);
    // Read as 64 bits and then narrowed, because a colour such as 4278190080 (FF000000 in hex) is
    // above the signed 32-bit limit of 2147483647.
    s.signcolor = static_cast<uint32_t>(ColInt64(r, 2));
    s.signsize = ColInt(r, 3);
    s.titletype = ColInt(r, 4);
    s.font = ColText(r, 5);
    s.fontsize = ColInt(r, 6);
    s.fontcolor = static_cast<uint32_t>(ColInt64(r, 7));
    if (Columns(r) > 8) s.titletype2 = ColInt(r, 8);
    return true;
}

bool CJobDB::SetRepresentation(TMapLayerSettings& s) {
    if (!IsOpen()) return false;
    // Column names, question marks and values are built side by side. A new field must be added to
    // all three at the same position.
    SqlCommand cmd;
    std::string cols = "visible, sign, signcolor, signsize, titletype, font, fontsize, fontcolor";
    std::string q = "?, ?, ?, ?, ?, ?, ?, ?";
    // With an id of 1 or more the row is stored under that id and replaces the one there.
    // Otherwise the id is left out and SQLite assigns it.
    if (s.id >= 1) {
        cols = "id, " + cols;
        q = "?, " + q;
        cmd.Int(s.id);
    }
    cmd.Int(s.visible.Get()).Text(s.sign.Get()).Int(s.signcolor.Get()).Int(s.signsize.Get()).Int(s.titletype.Get());
    cmd.Text(s.font.Get()).Int(s.fontsize.Get()).Int(s.fontcolor.Get());
    if (repTitleType2_) {
        cols += ", titletype2";
        q += ", ?";
        cmd.Int(s.titletype2.Get());
    }
    cmd.text = "INSERT OR REPLACE INTO tab_Representations (" + cols + ") VALUES (" + q + ");";
    const int id = ExecuteInsertSQL(cmd);
    if (id <= 0) return false;
    // A style that came with id 0 learns its new id here, which SetDefaultCodeRepresentation hands
    // on.
    if (s.id == 0) s.id = id;
    return true;
}

bool CJobDB::GetRepresentationForCode(const std::u16string& codeName, TMapLayerSettings& s) {
    TCode code;
    if (!GetCode(codeName, code)) return false;
    bool ok = code.representation != 0 && GetRepresentation(code.representation, s);
    // The default stands in only for representation 0. An id whose row cannot be read gives false.
    if (!ok && code.representation == 0) {
        // A code without a style is drawn in the default code style; reading
        // it stores nothing.
        TMapLayerSettings def;
        // The same title type as in SetDefaultCodeRepresentation. Keep the two equal, so that a
        // code looks the same before and after SetCode stores its default style.
        def.titletype = 3;
        s = def;
        ok = true;
    }
    s.layer = 0;
    return ok;
}

bool CJobDB::DeleteRepresentation(int id) {
    // Codes holding this id are not changed, and GetRepresentationForCode returns false for them
    // until they get another style.
    return ExecuteSQL("DELETE FROM tab_Representations WHERE id=?;", u"", {int64_t(id)});
}

int CJobDB::SetDefaultCodeRepresentation() {
    TMapLayerSettings s;
    s.titletype = 3;
    // Each call that succeeds stores a style, so it belongs in writing paths such as SetCode. On
    // failure it returns 0, the same value that means no style.
    return SetRepresentation(s) ? s.id : 0;
}
