// The system's headers as the Windows backend includes them: windows.h names some of its
// functions through macros (CreateEvent, CreateFile, ...) that would rename the platform layer's
// own, so those the layer declares are taken away again; the backend calls the system's by their
// wide names.
#pragma once

#include <windows.h>

#undef CreateEvent
