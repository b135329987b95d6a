// The two frames of the RINEX export window in their least form: the
// satellites of a record set grouped by system (the marked ones are left
// out) and the observation codes a version writes for each system (the
// unchecked ones are left out; codes of items the file lacks are disabled).
#pragma once

#include "gnss/Satellites.h"
#include "rawfiles/RinexFiles.h"

#include <QWidget>

#include <array>

class QTreeWidget;
class QTreeWidgetItem;

namespace qvx {

class TQVX_SatsForm : public QWidget {
    Q_OBJECT
public:
    explicit TQVX_SatsForm(QWidget* parent);
    // Shows the satellites of the systems word (bit i = system i).
    void Show(uint16_t systems, const SatSet& satellites);
    SatSet GetCheckedSats() const;
    QTreeWidget* Tree() const { return tree_; }

private:
    QTreeWidget* tree_;
};

class TFrmQVX_RnxObs : public QWidget {
    Q_OBJECT
public:
    explicit TFrmQVX_RnxObs(QWidget* parent);
    // One group a system with one box a code of the version for its items.
    void Rebuild(int versionCode, uint16_t systems, bool caPhase, const std::array<ObsSet, 9>& itemSets);
    // By system index 1..8: the codes whose box is not checked.
    std::array<ObsCodeSet, 9> UncheckedCodes() const;
    QTreeWidget* Tree() const { return tree_; }

private:
    QTreeWidget* tree_;
};

}  // namespace qvx
