// The Storage folder beside the program, where the game keeps its settings and saved games and
// writes its error log.
#pragma once

namespace Tk3D {

// Creates the folder "Storage" in the current folder unless it exists, and sends standard error,
// appending, to "Storage\errorlog.txt". Raises std::runtime_error when the folder cannot be
// created ("Cannot create \"Storage\" directory"), when something other than a folder has its
// name ("Storage is not a folder"), or when the log cannot be opened; standard error is then left
// as it was.
void openStorage();

} // namespace Tk3D
