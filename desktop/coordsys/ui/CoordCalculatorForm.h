// The coordinate calculator: a point converted between two freely chosen
// systems, one entry frame on each side, and whole text files of points
// converted from the left system into the right one ("Batch processing").
// One calculator at a time; each side remembers the last seven systems.
#pragma once

#include "MLangForm.h"
#include "coordsys/BatchConversion.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QPushButton;
class QToolButton;

namespace qvx {

class TQVX_YQVCoordSys;
class TQVX_YQVCoordinatesForm;

class TQVX_CoordCalculatorForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_CoordCalculatorForm(QWidget* owner = nullptr);
    ~TQVX_CoordCalculatorForm() override;

    // The open calculator, made and shown on the first call; later calls do nothing more.
    static TQVX_CoordCalculatorForm* ShowCalculator(QWidget* owner = nullptr);
    static TQVX_CoordCalculatorForm* Instance();

    // Puts a system on a side (0 left, 1 right) as "Select..." does; null clears the side.
    void AddSystem(int side, std::unique_ptr<TQVX_YQVCoordSys> system);
    // The side's list changed to item index.
    void ListChanged(int side, int index);
    // The arrow buttons: 1 left to right, 0 right to left.
    void Transfer(int toSide);
    void Batch();
    TQVX_YQVCoordSys* SystemOf(int side) const;

    TQVX_YQVCoordinatesForm* Frames[2]{};
    QComboBox* Lists[2]{};  // cbLeftWGSCSList, cbRightWGSCSList
    QToolButton* sbLeft;
    QToolButton* sbRight;
    QPushButton* sbBatch;
    QPushButton* sbClose;

    // The system-choice dialog of "Select..." (tests answer it).
    std::function<std::unique_ptr<TQVX_YQVCoordSys>()> ChooseSystem;
    std::function<std::string(const std::string& filter)> SelectOpenFileName;
    // Opens the written log; xdg-open by default, never through a shell.
    std::function<bool(const std::string& path)> OpenLog;
    // The coordinate text template of a batch for the left system and input
    // file; nothing when the user cancels. Set where the template dialog is
    // built; without it the batch button is off.
    using TemplateChooser = std::function<std::optional<RBatchTemplate>(const TQVX_YQVCoordSys& left, const std::string& input)>;
    static TemplateChooser& BatchTemplateHook();
    // The last batch's result and log path (empty when no log was written).
    RBatchResult LastBatch;
    std::string LastLogPath;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void ValidatePending();
    std::vector<std::unique_ptr<TQVX_YQVCoordSys>> systems_[2];
};

}  // namespace qvx
