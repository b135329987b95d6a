#include "receivers/SiteSystems.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/TextRoutines.h"
#include "platform/Credentials.h"
#include "utils/DurableReplace.h"

#include "xml/XmlEvents.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

namespace qvx {

namespace fs = std::filesystem;

namespace {

using Attributes = std::map<std::string, std::string>;

std::string Get(const Attributes& a, const char* name) {
    auto it = a.find(name);
    return it == a.end() ? std::string() : it->second;
}
bool Has(const Attributes& a, const char* name) { return a.count(name) != 0; }

std::string Text(TXNV_Recordset& rs, const char* name) {
    const dao::Variant v = rs.GetValue(name);
    return v.IsNull() ? std::string() : v.AsString();
}

// One SiteSystem element into the three tables.
void StoreSiteSystem(TXNV_Database& db, Attributes a) {
    for (const char* name : {"Name", "Host", "DirFiles", "FilesNames"})
        if (Get(a, name).empty()) return;
    if (Get(a, "HostCrd").empty()) a["HostCrd"] = Get(a, "Host");
    if (Get(a, "UserCrd").empty() && Has(a, "User")) a["UserCrd"] = Get(a, "User");
    if (Get(a, "PasswordCrd").empty() && Has(a, "Password")) a["PasswordCrd"] = Get(a, "Password");

    const std::string name = Get(a, "Name");
    dao::Variant id;
    db.QueryValueBound("SELECT SysID FROM SiteSystem WHERE SysName = ?", {name}, 0, id);
    if (id.IsNull()) {
        db.ExecuteBound("INSERT INTO SiteSystem (SysName, [hidden]) VALUES (?, FALSE)", {name});
        db.QueryValueBound("SELECT SysID FROM SiteSystem WHERE SysName = ?", {name}, 0, id);
    }
    const int sysId = id.AsInt32();
    db.ExecuteBound("UPDATE SiteSystem SET SysName = ?, host = ?, root = ?, dir = ?, fname = ? WHERE SysID = ?",
                    {name, Get(a, "Host"), Get(a, "DirRoot"), Get(a, "DirFiles"), Get(a, "FilesNames"), sysId});
    const std::pair<const char*, const char*> optional[] = {
        {"DirFilesN", "ndir"}, {"DirFilesG", "gdir"}, {"FilesNamesN", "nname"}, {"FilesNamesG", "gname"}};
    for (auto [attribute, column] : optional)
        if (!Get(a, attribute).empty())
            db.ExecuteBound(std::string("UPDATE SiteSystem SET [") + column + "] = ? WHERE SysID = ?",
                            {Get(a, attribute), sysId});
    if (Has(a, "User")) db.ExecuteBound("UPDATE SiteSystem SET [user] = ? WHERE SysID = ?", {Get(a, "User"), sysId});
    if (Has(a, "Password"))
        db.ExecuteBound("UPDATE SiteSystem SET pswd = ? WHERE SysID = ?", {ProtectSitePassword(Get(a, "Password")), sysId});

    if (Get(a, "CoordsFileName").empty()) return;
    dao::Variant rows;
    db.QueryValueBound("SELECT Count(*) FROM SiteSystemCoordinates WHERE SysId = ?", {sysId}, 0, rows);
    if (rows.AsInt32() == 0) db.ExecuteBound("INSERT INTO SiteSystemCoordinates (SysId) VALUES (?)", {sysId});
    db.ExecuteBound(
        "UPDATE SiteSystemCoordinates SET DatumStr = 'itrf2008', ftp = ?, host = ?, dir = ?, file = ?, [default] = TRUE "
        "WHERE SysId = ?",
        {Get(a, "HostCrd"), Get(a, "HostCrd"), Get(a, "DirCoords"), Get(a, "CoordsFileName"), sysId});
    if (Has(a, "UserCrd"))
        db.ExecuteBound("UPDATE SiteSystemCoordinates SET [user] = ? WHERE SysId = ?", {Get(a, "UserCrd"), sysId});
    if (Has(a, "PasswordCrd"))
        db.ExecuteBound("UPDATE SiteSystemCoordinates SET pswd = ? WHERE SysId = ?",
                        {ProtectSitePassword(Get(a, "PasswordCrd")), sysId});

    // The extension rows in their stored order.
    std::vector<std::string> exts;
    {
        auto rs = db.OpenRecordsetBound("SELECT ext FROM SiteSystemCoordinatesExt WHERE SysID = ? ORDER BY rowid", {sysId});
        for (; !rs->Eof(); rs->MoveNext()) exts.push_back(Text(*rs, "ext"));
    }
    const std::string extText = Get(a, "CoordsFileNameExt");
    if (!extText.empty()) {
        std::vector<std::string> parts;
        for (size_t from = 0;;) {
            const size_t bar = extText.find('|', from);
            parts.push_back(extText.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            if (i < exts.size()) {
                if (exts[i] == parts[i]) continue;
                db.ExecuteBound("DELETE FROM SiteSystemCoordinatesExt WHERE SysID = ? AND ext = ?", {sysId, parts[i]});
                db.ExecuteBound("UPDATE SiteSystemCoordinatesExt SET ext = ? WHERE SysID = ? AND ext = ?",
                                {parts[i], sysId, exts[i]});
            } else {
                db.ExecuteBound("DELETE FROM SiteSystemCoordinatesExt WHERE SysID = ? AND ext = ?", {sysId, parts[i]});
                db.ExecuteBound("INSERT INTO SiteSystemCoordinatesExt (SysID, ext, cext, cutil) VALUES (?, ?, '', '')",
                                {sysId, parts[i]});
            }
        }
    } else if (exts.empty()) {
        db.ExecuteBound("INSERT INTO SiteSystemCoordinatesExt (SysID, ext, cext, cutil) VALUES (?, '.txt', '', '')", {sysId});
    } else if (exts[0].empty()) {
        db.ExecuteBound("UPDATE SiteSystemCoordinatesExt SET ext = '.txt' WHERE SysID = ? AND ext = ?", {sysId, exts[0]});
    }
}

// The walk of the configuration as a pull parser sees it: an empty-element
// tag is one event, with no end tag of its own.
struct Walk {
    enum State { Outside, InParams, InSystems, Done };
    TXNV_Database& db;
    State state = Outside;
    int skip = 0;  // levels of a skipped element still open
    bool skipToListEnd = false;
    std::vector<bool> empties{};  // of the open elements
    std::string error{};

    bool stopped = false;

    void Start(const xml::Event& e) {
        const bool empty = e.empty;
        empties.push_back(empty);
        if (state == Done) return;
        if (skip > 0 || skipToListEnd) {
            if (!empty) ++skip;
            return;
        }
        const std::string tag = e.Name();
        switch (state) {
            case Outside:
                if (tag == "Parametrs") state = InParams;
                break;
            case InParams:
                if (tag == "SiteSystems")
                    state = empty ? InParams : InSystems;
                else if (!empty)
                    skip = 1;
                break;
            case InSystems:
                if (tag == "SiteSystem") {
                    Attributes a;
                    for (pugi::xml_attribute at = e.node.first_attribute(); at; at = at.next_attribute())
                        a[at.name()] = at.value();
                    try {
                        StoreSiteSystem(db, a);
                    } catch (const std::exception& ex) {
                        error = ex.what();
                        stopped = true;
                    }
                } else if (empty) {
                    // Read on to the next end tag of its level: the list's own.
                    skipToListEnd = true;
                } else {
                    skip = 1;
                }
                break;
            case Done:
                break;
        }
    }

    void End() {
        const bool empty = empties.empty() ? false : empties.back();
        if (!empties.empty()) empties.pop_back();
        if (empty || state == Done) return;  // no end tag in the pull parser's walk
        if (skip > 0) {
            --skip;
            return;
        }
        switch (state) {
            case Outside:
                state = Done;
                break;
            case InParams:
                state = Outside;
                break;
            case InSystems:
                skipToListEnd = false;
                state = InParams;
                break;
            case Done:
                break;
        }
    }
};

}  // namespace

std::string ProtectSitePassword(const std::string& clear) {
    return clear.empty() ? std::string() : platform::CredentialStore::CurrentUser().Protect(clear);
}

std::string ReadSitePassword(const std::string& stored) {
    return platform::CredentialStore::CurrentUser().Unprotect(stored).value_or("");
}

std::string StripApsPasswords(const std::string& text) {
    static const std::regex re(R"((\s)(Password|PasswordCrd)\s*=\s*("[^"]*"|'[^']*'))");
    return std::regex_replace(text, re, "");
}

bool UpdateSiteSystemsFromConfig(TXNV_Database& param, const std::string& pathIn, const std::string& commonDataDir) {
    const std::string path = pathIn.empty() ? (fs::path(commonDataDir) / "aps.cfg").string() : pathIn;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    const std::string text = buf.str();

    Walk walk{param};
    // 8-bit text as it stands (UTF-8 when it is valid UTF-8, else ISO-8859-1);
    // a prolog's encoding is not followed.
    xml::EventReader reader;
    reader.Load(text, xml::Encoding::Auto);
    for (const xml::Event& e : reader.Events()) {
        if (e.kind == xml::Event::Start)
            walk.Start(e);
        else if (e.kind == xml::Event::End)
            walk.End();
        if (walk.stopped) break;
    }
    std::string parseError;
    if (!reader.Ok() && walk.error.empty() && walk.state != Walk::Done)
        parseError = FormatText("%s: %s at line %d", path, reader.Error(), reader.ErrorLine());
    if (!walk.error.empty()) throw ExceptionQVX(path + ": " + walk.error);
    if (!parseError.empty()) throw ExceptionQVX(parseError);

    // The shared copy keeps no password.
    std::error_code ec;
    fs::create_directories(commonDataDir, ec);
    durable::ReplaceFileContents(fs::path(commonDataDir) / "aps.cfg", StripApsPasswords(text), ec);
    return true;
}

void DeleteStations(TXNV_Database& param, int sysId) {
    // The coordinates go with their stations (the relation's cascade, and
    // by hand for files made without it).
    param.ExecuteBound("DELETE FROM SiteCrd WHERE ID IN (SELECT ID FROM Sites WHERE SysId = ? OR 0 = ?)", {sysId, sysId});
    param.ExecuteBound("DELETE FROM Sites WHERE SysId = ? OR 0 = ?", {sysId, sysId});
}

}  // namespace qvx
