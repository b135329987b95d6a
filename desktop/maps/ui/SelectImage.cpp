/*
 * Shows the BMP files of a folder as a grid of checkable buttons, 42 pixels square, and returns
 * the path of the checked one. The path is kept only in the button's tooltip, from which Selected
 * reads it back, so that text must stay the plain full path.
 */
#include "SelectImage.h"

#include "core/MessageDialog.h"
#include "project/MapServices.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QDir>
#include <QImageReader>
#include <QVBoxLayout>

#include <filesystem>

namespace qvx {

TSelectImage::TSelectImage(QWidget* parent) : TQVX_MLang_Form(parent, true) {
    setObjectName("TSelectImage");
    setWindowTitle("Select block");
    auto* v = new QVBoxLayout(this);
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName("ScrollBox");
    inner_ = new QWidget;
    ScrollBox->setWidget(inner_);
    ScrollBox->setWidgetResizable(false);
    v->addWidget(ScrollBox);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    v->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        if (OkClicked()) accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(42 * 6 + 40, 42 * 4 + 60);
    FormCreated();
}

void TSelectImage::LoadFolder(const std::string& folder) {
    // Old buttons go first, so a folder that is empty or does not exist leaves an empty grid.
    for (QToolButton* b : buttons_) delete b;
    buttons_.clear();
    if (folder.empty() || !std::filesystem::is_directory(folder)) return;
    const QDir dir(QString::fromStdString(folder));
    const QFileInfoList files = dir.entryInfoList({"*.bmp"}, QDir::Files, QDir::Unsorted);
    const int width = std::max(ScrollBox->viewport()->width(), 42);
    int column = 0, row = 0;
    for (const QFileInfo& f : files) {
        // A viewport 260 wide holds six columns (252); a seventh would need 294, so it starts the
        // next row.
        if (width < (column + 1) * 42 && column > 0) column = 0, ++row;
        auto* b = new QToolButton(inner_);
        b->setCheckable(true);
        b->setAutoExclusive(false);
        b->setFixedSize(42, 42);
        b->setToolTip(f.absoluteFilePath());
        QImage picture(f.absoluteFilePath());
        if (picture.isNull()) picture = ObjectImage(1);
        b->setIcon(QPixmap::fromImage(picture));
        b->setIconSize(QSize(36, 36));
        b->move(column * 42, row * 42);
        // Checking by hand keeps one button down: a second click on the chosen button sets it
        // again instead of releasing it.
        connect(b, &QToolButton::clicked, this, [this, b] {
            for (QToolButton* o : buttons_) o->setChecked(o == b);
        });
        buttons_.push_back(b);
        ++column;
    }
    // The scroll area does not resize its content, so the grid's size is set here from the last
    // row's index.
    inner_->resize(std::max(width, 42), (row + 1) * 42);
}

std::string TSelectImage::Selected() const {
    for (const QToolButton* b : buttons_)
        if (b->isChecked()) return b->toolTip().toStdString();
    return {};
}

bool TSelectImage::OkClicked() {
    if (!Selected().empty()) return true;
    ShowMessageFmt("No select Block");
    return false;
}

}  // namespace qvx
