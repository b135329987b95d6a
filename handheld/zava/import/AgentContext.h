// The host of the handheld-side imports: the maps facade they work on and
// the progress dialog with its four texts (1002 title, 1003 operation, 1004
// object, 1005 counter). The dialog is a sink the host chooses: none, a
// log, or a recorder in tests.
#pragma once

#include "ImportProgress.h"

#include "base/DBRes.h"
#include "facade/Maps.h"

#include <string>

namespace zava {

using q7kdatabase::DBRes;

class IProgressDialog {
public:
    virtual ~IProgressDialog() = default;
    virtual void SetItemText(int item, const std::u16string& text) = 0;
    // Repaints the dialog with its children at once.
    virtual void Redraw() = 0;
};

constexpr int kItemTitle = 1002, kItemOperation = 1003, kItemObject = 1004, kItemCounter = 1005;

class AgentContext {
public:
    q7kdatabase::Maps maps;
    // Null: no progress display.
    IProgressDialog* progressDialog = nullptr;

    // A given title becomes the progress title; texts not given show empty.
    void ShowProgress(const char16_t* title, const char16_t* operation, const char16_t* object, const char16_t* counter);
    const std::u16string& GetProgressTitle() const { return progressTitle_; }

private:
    std::u16string progressTitle_;
};

// The XML importer's callback; the context is the AgentContext.
void agentProgressCallback(void* context, const char16_t* title, const char16_t* operation, const char16_t* object,
                           const char16_t* counter);

// Points of a UTF-8 text file "key,R1,R2,R3,name" into the layer at that
// index among the map's ordinary layers.
DBRes importPointTextFile(int layerIndex, AgentContext& host, q7kdatabase::FieldMapDB* map, const char16_t* path, int totalCount);

// Localization pairs "name;local R1;R2;R3;WGS 84 R1;R2;R3" into two layers
// of the named map, the local layer on a new local system of its own.
DBRes agentInitLayersAndCoordSystems(AgentContext& host, const char16_t* mapName, int localLayer, int wgsLayer,
                                     const char16_t* path);

}  // namespace zava
