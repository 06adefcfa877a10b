// Resolving resource names, and the rule that keeps a name from data inside its source.
#pragma once

#include <string>

namespace Tk3D {

// "\" becomes "/"; a leading "/" takes the name from the root (it is removed); otherwise a
// referring folder, when given, is put in front ("folder/name"). Nothing else is normalised.
std::string makeResourcePath(const std::string& name, const char* folder = nullptr);

// Whether a resolved name stays inside the folder or package it is looked up in and names a file:
// not empty, not absolute, no drive or stream (":"), no wildcard of the platform's file search
// ("*", "?", "<", ">", "\""), no segment of dots and blanks only other than "." (the platform
// trims ".. " to ".."), and no segment that is a device name ("CON", "nul.txt", "COM1 .dds").
bool isSafeResourceName(const std::string& resolved);

} // namespace Tk3D
