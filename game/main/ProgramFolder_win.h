// The program's own folder as the current directory, so that its data, its Storage folder and its
// error log are found beside it from wherever it was started.
#pragma once

#include <string>

namespace Tk3D {

// Makes the folder of the file `path` (everything up to its last "\" or "/") the current
// directory. Raises std::runtime_error "Cannot enter the program's folder \"<folder>\"" when the
// folder cannot be entered (it does not exist, or its path is too long for the system).
void enterFolderOf(const std::string& path);

// enterFolderOf the program's own path; raises std::runtime_error "The program's path is too long"
// when the system cannot give it whole.
void enterProgramFolder();

} // namespace Tk3D
