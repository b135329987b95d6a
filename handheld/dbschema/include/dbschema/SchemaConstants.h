// Fixed identifiers and names shared by the maps engine and the handheld
// link: the predefined coordinate systems (Windows GUIDs and uuids), the
// predefined geodetic point types, and the parameter and survey-setting
// names kept in the maps databases. The values are stored data: never change them.
#pragma once

#include "dbschema/DbschemaExport.h"
#include "utils/WindowsGuid.h"

#include <boost/uuid/uuid.hpp>

namespace dbschema {

DBSCHEMA_API extern const GUID UUID_CSG_WGS_84;
DBSCHEMA_API extern const GUID UUID_CSE_WGS_84;
DBSCHEMA_API extern const GUID UUID_CSG_NAD83_2011;
DBSCHEMA_API extern const GUID UUID_CSG_NAD83_CSRS;
DBSCHEMA_API extern const GUID UUID_CSG_NAD83_MA11;
DBSCHEMA_API extern const GUID UUID_CSG_NAD83_PA11;
DBSCHEMA_API extern const GUID UUID_CSG_ETRS89;
DBSCHEMA_API extern const GUID UUID_NULL;

DBSCHEMA_API extern const boost::uuids::uuid IdNull;
DBSCHEMA_API extern const boost::uuids::uuid IdCsgWgs84;
DBSCHEMA_API extern const boost::uuids::uuid IdCseWgs84;
DBSCHEMA_API extern const boost::uuids::uuid IdGeodeticTypeMisc;

DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_POINT;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_STAKE;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_REF_POINT;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_BASE_STATION;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_FID_POINT;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_GEODETIC_POINT;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_MAN_HOLE;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_TREE;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_HOUSE;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_BUILDING;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_STORE;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_TRAFFIC_LIGHT;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_BRIDGE;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_1;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_2;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_3;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_4;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_5;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_STRUCTURE_6;
DBSCHEMA_API extern const boost::uuids::uuid GEODETIC_TYPE_MISC;

DBSCHEMA_API extern const char* const ch_Organization;
DBSCHEMA_API extern const char* const ch_Division;
DBSCHEMA_API extern const char* const ch_Operator;
DBSCHEMA_API extern const char* const ch_ReceiverName;
DBSCHEMA_API extern const char* const ch_ReceiverCode;
DBSCHEMA_API extern const char* const ch_SystemID;

struct DBSCHEMA_API SurveySettingNames {
    static const char* const pointName;
    static const char* const pointDescription;
    static const char* const pageID;
    static const char* const antennaHeight;
    static const char* const antennaHeightOffset;
    static const char* const antennaHeightMeasureMethod;
};

// True for the ids of the seven predefined coordinate systems.
DBSCHEMA_API bool IsCSDefault(const GUID& id);

}  // namespace dbschema
