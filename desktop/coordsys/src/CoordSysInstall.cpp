/*
 * Connects the coordinate services to a form through callbacks that look up its databases at the
 * moment of each call, so a project opened later is seen without installing again; the form must
 * outlive the installed callbacks.
 */
#include "coordsys/CoordSysInstall.h"

#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"

#include "core/DataModule.h"

namespace qvx {

void InstallCoordSysServices(TQVX_DataForm& form) {
    form.LoadCoordinateLibrary = [] { return LoadCoordLibrary(); };
    auto& s = Services();
    s.ParamDatabase = [&form] { return form.ParamDatabase.get(); };
    s.ProjectDatabase = [&form] { return form.ProjectDatabase.get(); };
    // The project properties' reference epoch, read where they keep it.
    s.ProjectReferenceEpoch = [&form]() -> double {
        if (!form.ProjectDatabase) return 0;
        auto rs = form.ProjectDatabase->OpenRecordset("SELECT ProjectReferenceEpoch FROM Project");
        return rs->Eof() ? 0.0 : rs->GetDouble("ProjectReferenceEpoch");
    };
}

}  // namespace qvx
