// Where a windowed Windows program's text goes. Such a program gets no console of its own: its
// text reaches a person through the handles that its starter gave it (a pipe, a file), or, when a
// terminal started it with none, through that terminal's console.
#pragma once

#include <cstdio>
#include <string>

// Points the standard output and error that the starter did not give at the console of the parent
// process, when it has one (AttachConsole(ATTACH_PARENT_PROCESS)). True when both reach someone:
// handles given, or the parent's console; false when started from a menu or the file manager.
bool UseParentConsole();

// Writes text to stdout or stderr: through the C runtime's stream when it has a descriptor, else
// through the system's standard handle, which UseParentConsole may have pointed at the console.
void Print(std::FILE* stream, const std::string& text);
