/*
 * Tests how exceptions carry their texts and how these reach the user. An exception has a wide
 * message and an 8-bit one; which of them GetMessage and the application handler take depends on
 * the exception's type. The tests with dialogs put a scripted service in place of the real one, so
 * nothing waits for a click and the requests can be examined afterwards.
 */
#include "core/ExceptionHandler.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qvx;

namespace {

// Answers every dialog with a chosen result and remembers what it showed.
class ScriptedDialogs : public MessageDialogService {
public:
    int answer = mrNone;
    std::vector<MessageDialogRequest> shown;
    std::vector<std::string> standard;
    int Show(const MessageDialogRequest& r) override {
        shown.push_back(r);
        return answer;
    }
    void ShowStandardError(const std::string& text) override { standard.push_back(text); }
};

// Installs the scripted dialogs for one test and puts the earlier service back afterwards; the
// service is shared by the whole program, so later tests would otherwise still talk to this one.
class WithDialogs : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetMessageDialogService(dialogs_); }
    void TearDown() override { SetMessageDialogService(previous_); }
    std::shared_ptr<ScriptedDialogs> dialogs_ = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<MessageDialogService> previous_;
};

TEST(ExceptionWide, CreateFmtEscapesOnlyTheWideMessage) {
    auto e = ExceptionQVX::CreateFmt("line %d\\nnext", 1);
    EXPECT_EQ(e.WideMessage(), "line 1\r\nnext");
    // what() keeps the backslash and the n as two characters, while WideMessage turns them into a
    // line end.
    EXPECT_STREQ(e.what(), "line 1\\nnext");
    ExceptionQVX plain("Привет 你好");
    EXPECT_EQ(plain.WideMessage(), "Привет 你好");
    EXPECT_STREQ(plain.what(), "Привет 你好");
}

TEST(ExceptionWide, GetMessageByKind) {
    std::string r = "kept";
    // A null exception leaves the caller's text as it was.
    ExceptionWide::GetMessage(nullptr, r);
    EXPECT_EQ(r, "kept");
    auto q = ExceptionQVXFieldNotFound::CreateFmt("%s on field %s", "Bad value", "X\\tY");
    // escapes belong to format texts; in an argument they are data
    EXPECT_EQ(ExceptionWide::GetMessage(q), "Bad value on field X\\tY");
    std::runtime_error other("plain");
    EXPECT_EQ(ExceptionWide::GetMessage(other), "plain");
    // a plain ExceptionWide is not the program's own: its 8-bit message counts
    auto w = ExceptionWide(std::string("wide\r\n"), std::string("narrow"));
    EXPECT_EQ(ExceptionWide::GetMessage(w), "narrow");
    EXPECT_EQ(ExcCancelledByUser().WideMessage(), "Cancelled by user");
}

TEST_F(WithDialogs, MessageBoxFmtReturnsThePressedButton) {
    dialogs_->answer = mrNo;
    int r = MessageBoxFmt("Delete %s?\\nIt has %d rows.", {"Epochs", 12}, MsgDlgType::Confirmation,
                          {MsgDlgBtn::Yes, MsgDlgBtn::No}, 0, MsgDlgBtn::No);
    EXPECT_EQ(r, mrNo);
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    const auto& req = dialogs_->shown[0];
    EXPECT_EQ(req.text, "Delete Epochs?\r\nIt has 12 rows.");
    EXPECT_EQ(req.type, MsgDlgType::Confirmation);
    EXPECT_TRUE(req.buttons.Has(MsgDlgBtn::Yes));
    EXPECT_TRUE(req.buttons.Has(MsgDlgBtn::No));
    EXPECT_FALSE(req.buttons.Has(MsgDlgBtn::OK));
    EXPECT_EQ(req.defaultButton, MsgDlgBtn::No);

    ShowMessageFmt("Done: %.1f%%", 99.5);
    // Show keeps each request, so the second box is at index 1, after the confirmation above.
    ASSERT_EQ(dialogs_->shown.size(), 2u);
    EXPECT_EQ(dialogs_->shown[1].type, MsgDlgType::Information);
    EXPECT_EQ(dialogs_->shown[1].text, "Done: 99.5%");
}

TEST_F(WithDialogs, HandlerShowsOwnExceptionsWideAndOthersStandard) {
    TXNVExceptionHandler handler;
    HandleApplicationException(std::make_exception_ptr(ExceptionCoordSys("Система координат 坐标")));
    HandleApplicationException(std::make_exception_ptr(EConvertError("'x' is not a valid floating point value")));
    // ExceptionWide itself goes the standard way, with its 8-bit text; ExceptionCoordSys gets the
    // program's own error box. So one request is shown and two texts are standard, in the order
    // they were raised.
    HandleApplicationException(std::make_exception_ptr(ExceptionWide("wide but not ours")));
    ASSERT_EQ(dialogs_->shown.size(), 1u);
    EXPECT_EQ(dialogs_->shown[0].type, MsgDlgType::Error);
    EXPECT_EQ(dialogs_->shown[0].text, "Система координат 坐标");
    EXPECT_TRUE(dialogs_->shown[0].buttons.Has(MsgDlgBtn::OK));
    EXPECT_EQ(dialogs_->standard, (std::vector<std::string>{"'x' is not a valid floating point value", "wide but not ours"}));
}

}  // namespace
