// The fan image page: a panoramic photograph on which the user clicks the
// directions of visible targets (at most 11); each direction's angle is its
// pixel offset from the first one times the scale in radians per pixel, and
// "Create Fan" makes a fan of the layer with a ray per direction.
#pragma once

#include "MLangForm.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QPushButton>

#include <functional>
#include <vector>

namespace qvx {

class TQMV_DrawLayers;
class TQMV_Fan;

class TQVX_FanMediaForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_FanMediaForm(QWidget* parent = nullptr);

    void SetLayer(TQMV_DrawLayers* layer) { layer_ = layer; }
    // Loads the picture file; false when it cannot be read.
    bool OpenPicture(const std::string& path);
    void SetPicture(const QImage& picture);
    // A click at screen x of the displayed picture.
    void Map1MouseDown(Qt::MouseButton button, int x, int y);
    // Makes the fan (two marks at least); null otherwise.
    TQMV_Fan* btCreateFanClick();
    void tbZoomPlusClick();
    void tbZoomMinClick();
    // The displayed size of the picture for the scroll box and zoom.
    void Fit();

    size_t MarkCount() const { return marks_.size(); }
    double MarkX(size_t i) const { return marks_.at(i).x(); }
    bool MarkSelected(size_t i) const { return selected_.at(i); }
    QLineEdit* AngleEdit(size_t mark) const;  // 0: edNullDirection
    double Zoom() const { return zoom_; }
    int DisplayWidth() const { return displayW_; }

    QToolButton *tbOpen, *tbZoomPlus, *tbZoomMin;
    QLineEdit *edScale, *edNullDirection;
    QPushButton* btCreateFan;
    QWidget* pDirection;
    QScrollArea* ScrollBox1;
    QLabel* Map1;
    // Shows the layer again in the fans page after a fan is made.
    std::function<void(TQMV_DrawLayers&)> FanCreated;
    // Chooses the picture file (empty: cancelled).
    std::function<std::string()> ChooseFile;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double Ratio() const;
    int ToScreen(double pictureX) const;
    void RecomputeAngles();
    void Repaint();

    TQMV_DrawLayers* layer_ = nullptr;
    QImage picture_;
    double zoom_ = 1.0;
    int displayW_ = 0, displayH_ = 0;
    std::vector<QPointF> marks_;
    std::vector<bool> selected_;
    std::vector<QWidget*> panels_;
    std::vector<QLineEdit*> edits_;
};

}  // namespace qvx
