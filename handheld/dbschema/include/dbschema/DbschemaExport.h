// Marks what the dbschema shared library exports; everything else stays
// inside it.
#pragma once
#define DBSCHEMA_API __attribute__((visibility("default")))
