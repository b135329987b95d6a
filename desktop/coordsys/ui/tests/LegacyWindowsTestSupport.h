// The coordinate-window fixture with a few helpers for the tests of the
// legacy coordinate windows.
#pragma once

#include "CoordSysUiTestSupport.h"

#include <QSize>

namespace qvx::test {

class LegacyWindowsFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        messages = messages_;
    }
    // The first column of the first row of a query on the parameter database, 0 for Null.
    int Scalar(const std::string& sql) {
        dao::Variant v;
        param_->QueryValueBound(sql, {}, 0, v);
        return v.IsNull() ? 0 : v.AsInt32();
    }
    static void Shot(QWidget& w, const char* file, QSize size) {
        w.resize(size);
        test::Shot(w, file);
    }
    std::shared_ptr<Messages> messages;
};

}  // namespace qvx::test
