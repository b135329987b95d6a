// The frame shared by the CRS row classes: each class holds one row of one
// table of the CRS database (CoordinateSystemDB.db3, crs.db3 on devices),
// loads it by key, by a SELECT text or from a cursor, and writes it back by
// bound statements; texts are UTF-16, reals keep every digit.
#pragma once

#include "sqlbridge/CrsDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

#define CRSSTORE_API __attribute__((visibility("default")))

namespace crsstore {
namespace detail {
template <class Row>
class Rows;
}  // namespace detail
}  // namespace crsstore

// Operations every table class has; the by-key constructor, which takes one
// text per key column, is declared by each class.
#define CRSSTORE_ROW_OPERATIONS(Class)                                                 \
public:                                                                                \
    explicit Class(Database* db = nullptr);                                            \
    Class(Database* db, const std::u16string& sql);                                    \
    Class(Database* db, Query* cursor, int offset);                                    \
    Class(const Class&) = default;                                                     \
    Class& operator=(const Class&) = default;                                          \
    ~Class() = default;                                                                \
    Database& GetDatabase() const;                                                     \
    uint64_t insert();                                                                 \
    uint64_t insert(Database& other);                                                  \
    void update();                                                                     \
    void save();                                                                       \
    void erase();                                                                      \
    std::u16string xml() const;                                                        \
    std::u16string xml(const std::u16string& name, const std::u16string& value) const; \
    unsigned int num_cols() const;                                                     \
    bool IsNewRow() const { return is_new_row != 0; }                                  \
    static std::u16string select_string;                                               \
                                                                                       \
private:                                                                               \
    Database* bound_db = nullptr;                                                      \
    int16_t is_new_row = 1;                                                            \
    void update(const std::vector<std::u16string>& oldKeys);                           \
    void select(const std::u16string& sql);                                            \
    void spawn(const std::u16string& sql);                                             \
    void spawn(Query* cursor, int offset);                                             \
    void clear();                                                                      \
    friend class detail::Rows<Class>;                                                  \
                                                                                       \
public:
