// "Hold at known coordinates...": one dialog that holds a site at the
// coordinates the surveyor knows for it. The point's name (the site's),
// its group of the project's reference points (a new one added in place,
// the name typed kept), its coordinates in the system they are known in
// (the project's systems, grid, geodetic or earth-centred) with their
// sigmas, and its type; OK makes it a reference point of the project and
// ties the site to it, so that an adjustment holds the site there.
#pragma once

#include "MLangForm.h"

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QPushButton;

namespace qvx {

class TQVX_FiducialPropsForm;
class TQVX_ProcessManager;
class TQVX_Site;
class TQVX_YQVCoordSys;

class TQVX_HoldSiteForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // system: the one the coordinates are first shown in (the project's), or null.
    TQVX_HoldSiteForm(TQVX_ProcessManager& manager, TQVX_Site& site, TQVX_YQVCoordSys* system, QWidget* parent = nullptr);
    ~TQVX_HoldSiteForm() override;

    // Adds a group of the name to the project and chooses it; the point's
    // fields stay as typed. False (the message shown) for a name refused.
    bool AddGroup(const std::string& name);

    TQVX_FiducialPropsForm* Props;
    QComboBox* cbGroup;
    QPushButton *btAddGroup, *OKBtn, *CancelBtn;
    // The new group's name (tests answer it); none when cancelled.
    std::function<std::optional<std::string>()> AskGroupName;

    // OK: the point stored and the site tied to it, or the message shown and the dialog left open.
    void accept() override;

private:
    void FillGroups(int32_t select);

    TQVX_ProcessManager& manager_;
    TQVX_Site& site_;
};

}  // namespace qvx
