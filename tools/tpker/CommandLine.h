// The package tool's command line: commands, the one switch, argument positions, the package
// template of an output name, batch lines, and every text the tool prints about them.
//
//   TPKer /<command> [-s] <output archive | report file> [<input>] [<input2>]
//   TPKer <batch file>
//
// Decoding is pure: what the file system says about the names (whether the input exists, is a
// folder) is the caller's part.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TPKer {

enum class Command : int {
    None = 0,
    Update = 1,      // "/u": an update package of what is new or changed
    New = 2,         // "/n": a new package of everything
    References = 3,  // "/r": the references report of a folder of scenes
    SceneReport = 4, // "/sr": the report of one scene
};

// Exact, case-sensitive: "/u", "/n", "/r", "/sr"; anything else is Command::None.
Command parseCommand(std::string_view word);
// Exactly "-s" (include sub-folders).
bool isRecurseSwitch(std::string_view word);

// The template of a package output name: the name must end in ".tpk" (case-sensitive) with four
// characters before that dot that are each a digit or '?'; those become "????" ("out\data0003.tpk"
// and "out\data????.tpk" both give "out\data????.tpk"). Nothing when the name does not qualify.
std::optional<std::string> makePackageTemplate(std::string_view outputName);

// Paths (and batch lines) hold at most this many characters.
constexpr std::size_t kMaxPathLength = 259;
// A batch file may name another batch file, to this depth; the first batch file is level 1.
constexpr int kMaxBatchDepth = 16;
// A batch line holds at most this many words after the program's own name.
constexpr std::size_t kMaxBatchWords = 130;

// What the command line asks for.
struct CCommandLine {
    enum class Kind {
        Usage, // print the usage text
        Error, // print `error` with printError
        Batch, // run the batch file `input`
        Run,   // run `command`
    };
    Kind kind = Kind::Usage;
    std::string error;
    Command command = Command::None;
    bool recurse = false;
    std::string output, input, input2; // as written; input2 only for Command::SceneReport
};

// Decodes an argument table whose entry 0 is the program's name.
CCommandLine parseArguments(const std::vector<std::string>& args);

// Splits a batch line at single spaces (runs of spaces are one separator; no quoting) into an
// argument table whose entry 0 is `programName`; words past kMaxBatchWords are dropped.
std::vector<std::string> splitCommandLine(std::string_view line, const std::string& programName);

// `name` made absolute: the base folder's text (ending with a backslash) in front of it, unless it
// is absolute already (a drive, or a leading "\" or "/"). Nothing when the result would be longer
// than kMaxPathLength.
std::optional<std::string> makeAbsolute(const std::string& baseFolder, const std::string& name);

// Writes to the console (standard output).
void printText(std::string_view text);

// The texts of the tool.
namespace Text {
constexpr char kUnknownCommand[] = "Unknown command";
constexpr char kInvalidCommand[] = "Invalide command";
constexpr char kUnknownSwitch[] = "Unknown switch";
constexpr char kTooFewArguments[] = "Too few arguments";
constexpr char kInputMissing[] = "Input directory of archive does not exists";
constexpr char kInvalidOutputArchive[] = "Invalid output archive";
constexpr char kInvalidTemplate[] = "Invalid package file template";
constexpr char kDone[] = "Done.";
constexpr char kFrameTop[] = "==========================================";
constexpr char kFrameBottom[] = "------------------------------------------";

// Every line ends with "\n".
std::string usage();
// "Error: <message>\n" followed by the usage text.
std::string error(std::string_view message);
// The framing of a packing job, up to its bottom rule.
std::string packingFrame(std::string_view absoluteInput, std::string_view absoluteTemplate);
std::string batchFileMissing(std::string_view name);
std::string sceneMissing(std::string_view name);
std::string pathTooLong(std::string_view name);
std::string batchLineTooLong(std::string_view batchFile, std::size_t lineNumber);
std::string batchTooDeep(std::string_view batchFile);
} // namespace Text

} // namespace TPKer
