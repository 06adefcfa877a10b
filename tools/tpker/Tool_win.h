// The tool's main road: one command line, or a batch file of them.
//
// Console output goes to standard output. A command-line error prints "Error: ", the message and
// the usage text, and the command returns (a batch goes on with its next line). An error while a
// job runs is raised to runTool, which prints its message and returns 1: a batch stops there.
#pragma once

#include <string>
#include <vector>

namespace TPKer {

// Runs one command line (entry 0 is the program's name). Returns the process's exit status: 0, or
// 1 after an error inside a job.
int runTool(const std::vector<std::string>& args);

// Runs one command line inside a batch of the given depth (0: the process's own command line);
// errors inside a job are raised.
void runCommandLine(const std::vector<std::string>& args, int batchDepth);

} // namespace TPKer
