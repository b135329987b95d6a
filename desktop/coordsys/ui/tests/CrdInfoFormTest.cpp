// The coordinates clipboard: picks listed in the map's system, and saved as
// new project layers named Layer0, Layer1.
#include "CoordSysUiTestSupport.h"

#include "CrdInfoForm.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Wgs84Definitions.h"
#include "maps/DinLayers.h"
#include "maps/DynamicLayers.h"

#include <QPlainTextEdit>

namespace qvx {
namespace {

class Clipboard : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        geo_ = std::make_unique<TQVX_YQVCoordSys>();
        geo_->LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
        group_ = std::make_unique<TQMV_DinLayers>(project_.get());
        auto& link = TfrmCrdInfo::MapLink();
        link.MapCoordSys = [this] { return geo_.get(); };
        link.ProjectDatabase = [this] { return project_.get(); };
        link.DinLayers = [this] { return group_.get(); };
    }
    void TearDown() override {
        TfrmCrdInfo::MapLink() = {};
        group_.reset();
        geo_.reset();
        UiFixture::TearDown();
    }
    std::unique_ptr<TQVX_YQVCoordSys> geo_;
    std::unique_ptr<TQMV_DinLayers> group_;
};

TEST_F(Clipboard, PicksAreListedAndSavedAsNewLayers) {
    params_->DecimalDegrees = true;
    TfrmCrdInfo w;
    w.AddPoint(9.25, 48.5);
    w.AddPoint(9.5, 48.75);
    const QStringList lines = w.TntMemo1->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("1,")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("2,")) << lines[1].toStdString();
    const auto texts = geo_->FormatCoordinates(48.5 * M_PI / 180, 9.25 * M_PI / 180, 0, true, "0.0000");
    EXPECT_EQ(lines[0].toStdString(), "1," + texts[0] + "," + texts[1] + "," + texts[2]);
    ASSERT_NE(w.TemporaryLayer(), nullptr);
    EXPECT_EQ(w.TemporaryLayer()->Objects.size(), 2u);

    w.SaveToNewLayer();
    EXPECT_EQ(w.TemporaryLayer(), nullptr);
    EXPECT_TRUE(w.TntMemo1->toPlainText().isEmpty());
    ASSERT_NE(group_->FindLayer("Layer0"), nullptr);
    EXPECT_EQ(group_->FindLayer("Layer0")->Objects.size(), 2u);

    w.AddPoint(10, 49);
    EXPECT_TRUE(w.TntMemo1->toPlainText().startsWith("1,")) << "a new layer numbers from 1 again";
    w.SaveToNewLayer();
    EXPECT_NE(group_->FindLayer("Layer1"), nullptr);
    auto rs = project_->OpenRecordset("SELECT * FROM Layers WHERE LayerName = 'Layer1'");
    EXPECT_FALSE(rs->Eof());
    test::Shot(w, "coordsys-clipboard.png");
}

TEST_F(Clipboard, WithoutAMapSystemPicksAreIgnored) {
    TfrmCrdInfo::MapLink().MapCoordSys = [] { return nullptr; };
    TfrmCrdInfo w;
    w.AddPoint(9, 48);
    EXPECT_TRUE(w.TntMemo1->toPlainText().isEmpty());
    EXPECT_EQ(w.TemporaryLayer()->Objects.size(), 0u);
}

}  // namespace
}  // namespace qvx
