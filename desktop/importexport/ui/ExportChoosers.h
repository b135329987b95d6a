// The coordinate-system choosers of the exports: the "Export to" dialog with
// the four-tab chooser of the project's systems in its tree panel, with up
// to two options, a subset of the tabs, or the drawing parameters of the
// DXF exports. The chosen system is the processing manager's (not owned);
// none when the dialog is cancelled or the project has no system.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace qvx {

class TQVX_YQVCoordSys;

TQVX_YQVCoordSys* ChooseExportCoordSys(const std::string& caption, TQVX_YQVCoordSys* preset, QWidget* owner = nullptr);
// The same choice under "Select a coordinate system", as a system of the
// caller's own (template and import windows may outlive the chooser's
// list); none when cancelled or when the copy fails (its error shown).
std::shared_ptr<TQVX_YQVCoordSys> ChooseCoordSysCopy(QWidget* owner = nullptr);
// The option's final state is written back whether or not OK was pressed.
TQVX_YQVCoordSys* ChooseExportCoordSysOption(bool& option, const std::string& caption, const std::string& optionCaption,
                                             TQVX_YQVCoordSys* preset = nullptr, QWidget* owner = nullptr);
TQVX_YQVCoordSys* ChooseExportCoordSysOptions(bool& option1, bool& option2, const std::string& caption,
                                              const std::string& option1Caption, const std::string& option2Caption,
                                              TQVX_YQVCoordSys* preset = nullptr, QWidget* owner = nullptr);
// Bit 0 keeps the XYZ tab, bit 1 BLH, bit 2 Grid, bit 3 Local.
TQVX_YQVCoordSys* ChooseExportCoordSysTabs(const std::string& caption, int tabMask, TQVX_YQVCoordSys* preset = nullptr,
                                           QWidget* owner = nullptr);

// Installs the DXF options dialog (ChooseDXFParams) for the program.
void InstallExportChoosers();

}  // namespace qvx
