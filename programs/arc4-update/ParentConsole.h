// Where a windowed Windows program's text goes. Such a program gets no console of its own: its
// output reaches a person only through the handles that its starter gave it (a pipe, a file) or
// through the console of the terminal that started it.
#pragma once

// Points standard output and error that the starter did not give at the console of the parent
// process, when it has one (AttachConsole(ATTACH_PARENT_PROCESS)). True when both reach someone:
// handles given, or the parent's console; false when started from a menu or the file manager.
bool UseParentConsole();
