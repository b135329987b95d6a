// The satellite selection frame: one icon per satellite number, grouped by
// system, showing its status; a click excludes or includes a satellite, the
// "All" icons of a system include or exclude all of it, and "Forbidden" on
// the right button forbids an observed satellite that is not excluded.
#pragma once

#include "views/SatSelection.h"

#include <QWidget>

#include <functional>
#include <vector>

class QGroupBox;
class QToolButton;

namespace qvx {

class TQVX_SatsForm : public QWidget {
    Q_OBJECT
public:
    explicit TQVX_SatsForm(QWidget* parent = nullptr);

    void LoadSatellites(const TQVX_SatArrayNew& sats);
    void LoadDefaults();
    // Satellites seen (observed and used) of the given systems, all of them shown.
    void LoadObserved(uint16_t systems, const gnss::models::SatSet& sats);
    void LoadRecord(const RSatSelection& record);
    gnss::models::SatSet GetCheckedSats() const { return record_.CheckedSats(); }
    const RSatSelection& Record() const { return record_; }

    // The icon of a satellite number; none when the frame shows none.
    QToolButton* SatIcon(int number) const;
    // A click on a satellite icon, and on a system's "All" icons.
    void SatClick(int number);
    void AllClick(int system, bool include);
    void ToggleForbidden(int number);

    int RowCount = 7;
    // Settings: the systems imported and calculated, the program settings' (Options > Satellites) when made.
    uint16_t ImportSystems = kDefaultImportSystems, SatCalcTypes = kDefaultSatCalcTypes;
    // Sender, satellite number (0 for several) and its new status (0 for several).
    std::function<void(TQVX_SatsForm& sender, int number, uint8_t status)> OnChange;

private:
    void Rebuild();
    void Redraw(int number);
    RSatSelection record_;
    std::vector<QGroupBox*> boxes_;
    std::vector<QToolButton*> icons_ = std::vector<QToolButton*>(256, nullptr);
};

}  // namespace qvx
