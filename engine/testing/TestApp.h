// CTestApp: a console application object that stands in for the program's own in the engine
// tests: it counts the verified updates that the engine reports.
#pragma once

#include <wx/app.h>

#include "engine/UpdateDone.h"

class CTestApp : public wxAppConsole, public IUpdateDone {
public:
    void OnUpdateDone() override { ++updatesDone; }
    int updatesDone = 0;

    static CTestApp& Get() { return *static_cast<CTestApp*>(wxAppConsole::GetInstance()); }
};
