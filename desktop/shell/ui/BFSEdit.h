// A numeric edit that accepts its text on Enter or when it loses the focus:
// a number becomes the value (and OnChangeValue fires), anything else
// returns to the last accepted text; an empty text shows EmtyText.
#pragma once

#include <QLineEdit>

#include <functional>
#include <string>

namespace qvx {

class TBFSEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TBFSEdit(QWidget* parent = nullptr);
    double Value() const { return value_; }
    void SetValue(double v);
    // "0.000"-style number pattern; empty writes the shortest exact text.
    std::string DisplayFormat;
    std::string EmtyText;
    std::string OldValue;
    std::function<void(TBFSEdit*)> OnChangeValue;
    void Commit();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    double value_ = 0;
};

}  // namespace qvx
