// A temporary folder for one test, removed with its contents afterwards.
#pragma once

#include "mztest/TestFolder.h"

class TestDir : public mztest::TempFolder {
public:
    TestDir() : TempFolder("jet-test-") {}
};
