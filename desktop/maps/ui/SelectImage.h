// "Select block": the BMP pictures of a folder as picture buttons; the
// chosen button's file is the result.
#pragma once

#include "MLangForm.h"

#include <QScrollArea>
#include <QToolButton>

#include <string>
#include <vector>

namespace qvx {

class TSelectImage : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TSelectImage(QWidget* parent = nullptr);
    void LoadFolder(const std::string& folder);
    // The chosen file's full path, or empty.
    std::string Selected() const;
    // OK: refused with "No select Block" while no button is down.
    bool OkClicked();
    const std::vector<QToolButton*>& Buttons() const { return buttons_; }
    QScrollArea* ScrollBox;

private:
    QWidget* inner_;
    std::vector<QToolButton*> buttons_;
};

}  // namespace qvx
