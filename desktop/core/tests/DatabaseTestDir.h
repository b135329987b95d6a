// A temporary folder for one database test, removed afterwards.
#pragma once

#include "mztest/IsolatedFolder.h"

#include <string>

class DatabaseTestDir {
public:
    std::string File(const std::string& name) const { return (folder_.Path() / name).string(); }

private:
    mztest::IsolatedFolder folder_{"core-db-"};
};
