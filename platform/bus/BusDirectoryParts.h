// What the bus directory's two forms (linux/, windows/) share with BusDirectory.cpp: each gives
// the directory to use when no variable names one, and both tell a failure's reason alike.
#pragma once

#include <string>

namespace Platform::Bus {

// The system's usual place for the bus directory.
std::string DefaultBusDirectory();

// Puts the text in why when given.
void Tell(std::string* why, const std::string& text);

} // namespace Platform::Bus
