/*
 * Defines the export macro exactly as DbschemaExport.h does, so both can be included.
 */
#pragma once
#define DBSCHEMA_API __attribute__((visibility("default")))
