// A label that sticks to a control: it keeps its place beside the control
// (one of twelve positions at a margin), follows its visibility and enabled
// state, turns bold while the control has the focus, focuses it on a click
// and decorates its caption with a colon on the control's side. A control
// bound to a field (properties DataField and DataSource, the latter a
// recordset model) gives the label the field's display label.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPointer>

#include <string>

namespace qvx {

enum TZelqLockPos : int {
    lpsLeftTop,
    lpsLeftCenter,
    lpsLeftBottom,
    lpsBottomLeft,
    lpsBottomCenter,
    lpsBottomRight,
    lpsRightBottom,
    lpsRightCenter,
    lpsRightTop,
    lpsTopRight,
    lpsTopCenter,
    lpsTopLeft,
    lpsCustom
};

// The label's place for a control's geometry (lpsCustom: the label's own).
QPoint LockPosition(TZelqLockPos Position, const QRect& Control, const QSize& Label, int Margin, const QPoint& Current);
// Removes every ":" and, with AddColon, puts one after the text (positions
// 0 to 2 and 9 to 12) or before it (3 to 8).
std::string DecorateCaption(const std::string& Text, bool AddColon, TZelqLockPos Position);
// The caption of the field a control is bound to: the display label of the
// field named by its DataField property in the recordset model its
// DataSource property holds, else the field name; empty without a binding,
// with a source gone or closed, or with an unknown field. Property names
// are matched without regard to case.
std::string BoundFieldCaption(const QObject& Control);

class TZelqLockLabel : public QLabel {
    Q_OBJECT
public:
    explicit TZelqLockLabel(QWidget* parent = nullptr);
    ~TZelqLockLabel() override;

    void SetFocusControl(QWidget* Control);
    QWidget* FocusControl() const { return control_; }
    void SetCaption(const std::string& Caption);
    void SetAddColon(bool on);
    void SetLockPosition(TZelqLockPos p);
    void SetLocked(bool on);
    void SetLockMargin(int m);
    void SetUseDisplayLabel(bool on);
    void SetFocused(bool focused);
    virtual void Reposition();
    virtual void UpdateCaption();

    bool AddColon = false;
    bool FocusOnClick = true;
    bool Locked = true;
    TZelqLockPos LockPos = lpsLeftCenter;
    int LockMargin = 5;
    bool UseDisplayLabel = true;
    QFont FocusFont;
    QFont NormalFont;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QPointer<QWidget> control_;
    std::string pending_;
    std::string plain_;
    bool focused_ = false;
    bool swapping_ = false;
};

}  // namespace qvx
