// The maps repository in its older layout "110118": file and folder names,
// parameter names, the CREATE statements of the general maps database and
// of a map database, the default map style and the WGS 84 system.
#pragma once

#include "dbschema/DbschemaExport.h"

#include <boost/uuid/uuid.hpp>

#include <string>
#include <vector>

namespace dbschema {

class DBSCHEMA_API DBRepoStructures {
public:
    static std::string GetMapDBVertion_Name();   // "DBVersion"
    static std::string GetMapDBVertion_Value();  // "110118"
    static std::string GetParamInt_Name();       // "Int0x04030201"
    static int GetParamInt_Value();              // 0x01020304
    static std::string GetOrganization_Name();
    static std::string GetDivision_Name();
    static std::string GetOperator_Name();
    static std::string GetReceiverName_Name();
    static std::string GetSystemID_Name();
    static std::string GetGeneralMapDBFileName();  // "GenMapsData.db3"
    static std::string GetMapDBFileName();         // "data.db3"
    static std::vector<std::string> GetFolderList();
    static std::vector<std::string> GetMapDBStruct();         // 25 statements
    static std::vector<std::string> GetGeneralMapDBStruct();  // 8 statements

    static const std::string kCSG_WGS_84_NAME;
    static const std::string kCSG_WGS_84_SYS;
    static const std::string kCSG_WGS_84_DATUM;
    static const boost::uuids::uuid kCSG_WGS_84_UUID;
    static const unsigned int defaultMapStyle_color;
    static const std::string defaultMapStyle_font;
    static const std::string defaultMapStyle_lineData;
    static const int defaultMapStyle_lineWidth;
    static const std::string layerDefaultName;
};

}  // namespace dbschema
