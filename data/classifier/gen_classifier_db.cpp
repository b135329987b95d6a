// Writes the empty handheld classifier database from its schema file:
// gen_classifier_db schema.sql output.sqlitedb
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s schema.sql output.sqlitedb\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream sql;
    sql << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "can't read %s\n", argv[1]);
        return 1;
    }
    const std::string part = std::string(argv[2]) + ".part";
    std::remove(part.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(part.c_str(), &db) != SQLITE_OK) return 1;
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &err);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", err ? err : "sqlite error");
        return 1;
    }
    return std::rename(part.c_str(), argv[2]) == 0 ? 0 : 1;
}
