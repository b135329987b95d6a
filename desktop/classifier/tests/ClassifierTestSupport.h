// A parameter database of the test's own in an isolated folder, with
// helpers that add folders and codes and read them back.
#pragma once

#include "classifier/ClassifierTables.h"

#include "mztest/IsolatedFolder.h"
#include "mztest/ProjectCopy.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace classifiertest {

// QBuffer writes straight into bytes, so the returned array holds the finished PNG without a file
// on disk.
inline QByteArray Png(int w, int h, QColor c = Qt::red) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

// Reads the command's standard output in blocks until fread returns 0. Error output is included
// only when the command redirects it, and a failed popen gives an empty string.
inline std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteAll(const std::filesystem::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class ClassifierDbTest : public ::testing::Test {
protected:
    // The folder comes first because the database copy is created inside it. The columns are
    // ensured last, since Code() may write DWGSymbol.
    void SetUp() override {
        folder_ = std::make_unique<mztest::IsolatedFolder>("clsf");
        dir_ = folder_->Path();
        db_ = mztest::OpenParamsCopy(dir_ / "param.zqd");
        qvx::EnsureClassifierColumns(*db_);
    }
    // Releases the database while its folder still exists; folder_ goes later, with the fixture
    // object.
    void TearDown() override { db_.reset(); }

    int32_t Folder(int32_t parent, const std::string& name) { return qvx::AddClassifierFolderRow(*db_, parent, name); }
    int32_t Code(int32_t group, const std::string& code, int number, const std::string& description, const QByteArray& png = {},
                 const std::string& dwg = {}) {
        // The condition matches no row: the recordset serves only to append one.
        auto rs = db_->OpenRecordset("SELECT * FROM ClassifierRecognize WHERE 1=0");
        rs->AddNew();
        // The ID is read between AddNew and Update, so the new row's key is known without a second
        // query.
        const int32_t id = rs->GetInteger("ID");
        rs->SetValue("Group", group);
        // An empty code, picture or drawing leaves its column unset instead of storing an empty
        // value, which lets tests build codes with NULL there.
        if (!code.empty()) rs->SetValue("Code", code);
        rs->SetValue("Number", number);
        rs->SetValue("Description", description);
        rs->SetValue("Scale", 500.0);
        if (!png.isEmpty()) rs->SetBlob("Image", png.constData(), static_cast<int>(png.size()));
        if (!dwg.empty()) rs->SetBlob("DWGSymbol", dwg.data(), static_cast<int>(dwg.size()));
        rs->Update();
        return id;
    }
    // A NULL result counts as 0.
    int Count(const std::string& sql) {
        dao::Variant v;
        db_->QueryValueBound(sql, {}, 0, v);
        return v.IsNull() ? 0 : static_cast<int>(v.AsInt64());
    }
    // NULL comes back as "<null>", so a test can tell it from an empty string.
    std::string Text(const std::string& sql, std::initializer_list<dao::Variant> params = {}) {
        dao::Variant v;
        db_->QueryValueBound(sql, params, 0, v);
        return v.IsNull() ? std::string("<null>") : v.AsString();
    }

    std::unique_ptr<mztest::IsolatedFolder> folder_;
    std::filesystem::path dir_;
    std::unique_ptr<qvx::TXNV_Database> db_;
};

}  // namespace classifiertest
