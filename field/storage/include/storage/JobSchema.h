// The schema of a field job file: 46 tables with their column texts and
// versions, schema version 50, oldest readable 20.
#pragma once

#include <array>
#include <cstddef>

namespace storage {

struct SchemaEntry {
    const char* name;
    const char* columns;  // the inside of CREATE TABLE's parentheses
    int version;
    int subversion;
};

constexpr std::size_t kSchemaTableCount = 46;
const std::array<SchemaEntry, kSchemaTableCount>& JobSchema();

}  // namespace storage
