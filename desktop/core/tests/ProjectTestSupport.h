// Projects for the open and upgrade tests: copies of the shipped template,
// optionally taken back to an older version by undoing the later steps, and
// a dialog service that answers with a script.
#pragma once

#include "core/Database.h"
#include "core/MessageDialog.h"
#include "core/VersionControl.h"

#include "DatabaseTestDir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

class ScriptedDialogs : public qvx::MessageDialogService {
public:
    std::vector<int> answers;  // used in order; mrOk once they run out
    std::vector<qvx::MessageDialogRequest> shown;
    int Show(const qvx::MessageDialogRequest& r) override {
        shown.push_back(r);
        if (answers.empty()) return qvx::mrOk;
        int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void ShowStandardError(const std::string& text) override { shown.push_back({qvx::MsgDlgType::Error, text}); }
    std::string Texts() const {
        std::string all;
        for (const auto& r : shown) all += r.text + "\n";
        return all;
    }
    bool Showed(const std::string& part) const {
        for (const auto& r : shown)
            if (r.text.find(part) != std::string::npos) return true;
        return false;
    }
};

class DialogScope {
public:
    explicit DialogScope(std::shared_ptr<ScriptedDialogs> d) : previous_(qvx::SetMessageDialogService(std::move(d))) {}
    ~DialogScope() { qvx::SetMessageDialogService(previous_); }

private:
    std::shared_ptr<qvx::MessageDialogService> previous_;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string CopyTemplate(const DatabaseTestDir& dir, const std::string& name) {
    const std::string path = dir.File(name);
    std::filesystem::copy_file(qvx::TQVX_VersionControl::TemplatePath(), path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
}

inline void SetVersion(dao::Database& db, int version) {
    dao::Variant p[] = {version};
    db.Execute("UPDATE Version SET num = ? WHERE ID = 1", p);
}

// Undoes the structure changes of steps version+1 .. 124 on a template copy
// (as far back as step 110), so the copy stands as a project of that version.
inline void TakeBackTo(dao::Database& db, int version) {
    auto del = [&](const char* t, const char* f) { db.DeleteField(t, f); };
    if (version < 124) del("Project", "QuaterLambda");
    if (version < 123) del("Recordset", "IsMovingBase");
    if (version < 121) del("DrawFanSettings", "Tolerance");
    if (version < 120) db.DeleteTableDef("DrawFanSettings");
    if (version < 119) del("Project", "_GUID");
    if (version < 118) {
        del("DrawFan", "ActiveC");
        del("DrawFan", "SiteID");
    }
    if (version < 117)
        for (const char* f : {"AntVO", "AntNO", "AntEO"}) del("AldoraError", f);
    if (version < 116) {
        db.DeleteRelation("ObjectAndDrawFan");
        db.DeleteTableDef("DrawFan");
    }
    if (version < 114) {
        for (const char* f : {"CommentData", "CodeNum", "Code"}) del("AldoraObject", f);
        del("AldoraComp", "OrderP");
        db.AppendField("AldoraPoint", {"OrderP", dao::dbLong});
    }
    if (version < 113) {
        db.DeleteRelation("ObjectAndComp");
        db.DeleteRelation("PointAndComp");
        db.DeleteTableDef("AldoraComp");
        for (const char* f : {"ParentID", "OrderO", "LayerID"}) del("AldoraObject", f);
        db.AppendField("AldoraPoint", {"ObjectID", dao::dbLong});
        db.AppendRelation({"ObjectAndPoint", "AldoraObject", "AldoraPoint", 4352, {{"ObjectID", "ObjectID"}}});
    }
    if (version < 112) del("Solution", "Name");
    if (version < 111) {
        db.DeleteRelation("RTKAmbig");
        db.DeleteTableDef("RTK_Ambig");
    }
    SetVersion(db, version);
}

// The repair report of a project against the template: empty when the two
// have the same structure.
inline std::vector<std::string> StructureDifferences(const DatabaseTestDir& dir, const std::string& project) {
    const std::string copy = dir.File("compare.wqa");
    std::filesystem::copy_file(project, copy, std::filesystem::copy_options::overwrite_existing);
    auto reference = qvx::TXNV_Database::Create(qvx::TQVX_VersionControl::TemplatePath(), "");
    auto target = qvx::TXNV_Database::Create(copy, "");
    std::vector<std::string> lines;
    target->ReportProc = [&](std::string_view format, qvx::FormatArgs args) {
        lines.push_back(qvx::WideFormatDotV(format, args));
    };
    target->RepairStructure(*reference, {});
    return lines;
}

}  // namespace testsupport
