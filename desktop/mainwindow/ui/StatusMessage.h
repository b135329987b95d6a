// The main window's message line. A message that does not fit (too wide for
// the line, or of more than one line) shows its start and "...", its whole
// text as the tooltip, and a click on it opens it in full in a window whose
// text can be selected and copied: nothing the program says is cut off.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

class QDialog;

namespace qvx {

class TQVX_StatusMessage : public QLabel {
    Q_OBJECT
public:
    explicit TQVX_StatusMessage(QWidget* parent);

    void SetMessage(const QString& text);
    const QString& Message() const { return full_; }
    // The line shows less than the whole message.
    bool Cut() const { return cut_; }
    // The window of the whole message (a click on a cut message opens it).
    QDialog* ShowWhole();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void Fit();

    QString full_;
    bool cut_ = false;
    QPointer<QDialog> window_;
};

}  // namespace qvx
