// The observation-code frame of the RINEX export window in its least form:
// the codes a version writes for each system (the unchecked ones are left
// out; codes of items the file lacks are disabled). The satellites are the
// satellite selection frame's (SatsForm.h).
#pragma once

#include "gnss/SatelliteSlots.h"
#include "rawfiles/RinexFiles.h"

#include <QWidget>

#include <array>

class QTreeWidget;
class QTreeWidgetItem;

namespace qvx {

class TFrmQVX_RnxObs : public QWidget {
    Q_OBJECT
public:
    explicit TFrmQVX_RnxObs(QWidget* parent);
    // One group a system with one box a code of the version for its items,
    // each code on the item the writer takes for it (setsKnown false: the
    // record kept no item set a system, the file's items stand for each).
    void Rebuild(int versionCode, uint16_t systems, bool caPhase, const std::array<gnss::models::ObsSet, 9>& itemSets,
                 bool setsKnown);
    // By system index 1..8: the codes whose box is not checked.
    std::array<ObsCodeSet, 9> UncheckedCodes() const;
    QTreeWidget* Tree() const { return tree_; }

private:
    QTreeWidget* tree_;
};

}  // namespace qvx
