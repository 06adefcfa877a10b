// The scene reports of the tool: the references report of a folder of scene files ("/r") and the
// report of one scene ("/sr"). The command line checks the arguments, mounts the input and makes
// a folder input current before calling these.
#pragma once

#include <string>

namespace TPKer {

// Writes the references report of the scene files of `root` to `reportPath`. False when the report
// file could not be opened (the reason is on the console and the command ends without "Done.").
bool writeReferencesReport(const std::string& root, const std::string& reportPath, bool recurse);

// Writes the report of the scene resource `sceneName` to `reportPath` and to the console. False
// when the report file could not be opened: that is said on the console before the report, whose
// console copy is still written in full, and the command ends without "Done.". A scene the engine
// cannot load throws the reader's error.
bool writeSceneReport(const std::string& reportPath, const std::string& sceneName);

} // namespace TPKer
