/*
 * Turns a table of words into a decoded command, and builds the texts printed about it.
 * splitCommandLine produces the layout parseArguments expects, with the program's name at entry 0,
 * so a batch line can be decoded just like a process's own arguments. Bad input comes back as a
 * value, an Error kind or an empty optional, which the caller has to check. The functions keep no
 * state between calls, and printText is the one that writes output.
 */
#include "tools/tpker/CommandLine.h"

#include <cstdio>

namespace TPKer {

Command parseCommand(std::string_view word)
{
    if (word == "/u")
        return Command::Update;
    if (word == "/n")
        return Command::New;
    if (word == "/r")
        return Command::References;
    if (word == "/sr")
        return Command::SceneReport;
    return Command::None;
}

bool isRecurseSwitch(std::string_view word)
{
    return word == "-s";
}

std::optional<std::string> makePackageTemplate(std::string_view outputName)
{
    constexpr std::string_view extension = ".tpk";
    // The shortest name that passes has eight characters, such as "0001.tpk". The size test also
    // keeps the subtraction below from wrapping around.
    if (outputName.size() < extension.size() + 4 || !outputName.ends_with(extension))
        return std::nullopt;
    std::string result(outputName);
    // For "data0003.tpk" this is 12 - 4 - 4 = 4, so indexes 4 to 7 are tested and replaced.
    const std::size_t number = result.size() - extension.size() - 4;
    for (std::size_t i = number; i < number + 4; ++i) {
        const char c = result[i];
        if (!(c >= '0' && c <= '9') && c != '?')
            return std::nullopt;
        result[i] = '?';
    }
    return result;
}

CCommandLine parseArguments(const std::vector<std::string>& args)
{
    CCommandLine line;
    const std::size_t count = args.empty() ? 0 : args.size() - 1; // after the program's name
    // Changes `line` through the reference and returns a copy, so what was decoded before the
    // failure, such as the command, stays in the result.
    auto fail = [&](const char* message) {
        line.kind = CCommandLine::Kind::Error;
        line.error = message;
        return line;
    };
    if (count == 0)
        return line; // the usage text
    if (count == 1) {
        const std::string& word = args[1];
        // A lone "/u" is refused here too, because a command needs more words and parseCommand is
        // not asked. "/?" returns the untouched line, whose kind is Usage by default.
        if (word.starts_with('/'))
            return word == "/?" ? line : fail(Text::kUnknownCommand);
        line.kind = CCommandLine::Kind::Batch;
        line.input = word;
        return line;
    }
    line.command = parseCommand(args[1]);
    if (line.command == Command::None)
        return fail(Text::kInvalidCommand);
    const bool scene = line.command == Command::SceneReport;
    std::size_t first = 2; // position of the output name
    // Two or more words are present by now, so args[2] exists. A "-s" in a later position is taken
    // as a name.
    if (isRecurseSwitch(args[2])) {
        line.recurse = true;
        first = 3;
    } else if (args[2].starts_with('-')) {
        return fail(Text::kUnknownSwitch);
    }
    // `count` is also the index of the last word, so this guards the reads below. "/sr -s report
    // folder" has count 4 and first 3, but needs 5, and is refused. Surplus words are ignored.
    if (count < first + (scene ? 2 : 1))
        return fail(Text::kTooFewArguments);
    line.kind = CCommandLine::Kind::Run;
    line.output = args[first];
    line.input = args[first + 1];
    if (scene)
        line.input2 = args[first + 2];
    return line;
}

std::vector<std::string> splitCommandLine(std::string_view line, const std::string& programName)
{
    std::vector<std::string> args{programName};
    std::size_t pos = 0;
    // The program's name takes one entry, so the table ends with at most 131 entries for 130
    // words.
    while (pos < line.size() && args.size() <= kMaxBatchWords) {
        if (line[pos] == ' ') {
            ++pos;
            continue;
        }
        // For the last word find gives npos, which std::min cuts to the line's length.
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        args.emplace_back(line.substr(pos, end - pos));
        pos = end;
    }
    return args;
}

namespace {

bool isAbsolute(const std::string& name)
{
    if (!name.empty() && (name[0] == '\\' || name[0] == '/'))
        return true;
    // The drive prefix alone decides, so "C:data" gets no base folder either.
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

} // namespace

std::optional<std::string> makeAbsolute(const std::string& baseFolder, const std::string& name)
{
    // The two texts are joined without adding a separator. The length limit below applies to names
    // that were already absolute as well.
    std::string path = isAbsolute(name) ? name : baseFolder + name;
    if (path.size() > kMaxPathLength)
        return std::nullopt;
    return path;
}

void printText(std::string_view text)
{
    // A view need not end in a null character, so its length is passed along.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

namespace Text {

std::string usage()
{
    return "\n"
           "Usage: TPKer /<command> [-<switch> ...] <output archive | report file> [<input>] [<input2>]\n"
           "   or\n"
           "       TPKer <batch file>\n"
           "\n"
           "<input> is a path or anouther archive\n"
           "\n"
           "<Commands>\n"
           "  ? - this help\n"
           "\n"
           "  u - update archive\n"
           "\n"
           "  n - new archive\n"
           "\n"
           "  r - make external referances report to report file\n"
           "\n"
           "  sr - make report about <input2> (scn-file) in directory <input> to report file\n"
           "\n"
           "<Switches>\n"
           "  s - include sub directories\n"
           "\n";
}

std::string error(std::string_view message)
{
    // The usage text begins with a newline, which leaves a blank line after the message.
    return "Error: " + std::string(message) + "\n" + usage();
}

std::string packingFrame(std::string_view absoluteInput, std::string_view absoluteTemplate)
{
    return std::string(kFrameTop) + "\nPacking from \n  " + std::string(absoluteInput) + "\nto\n  " +
           std::string(absoluteTemplate) + "\n" + kFrameBottom + "\n";
}

std::string batchFileMissing(std::string_view name)
{
    return "Batch file " + std::string(name) + " does not exists\n";
}

std::string sceneMissing(std::string_view name)
{
    return "ERROR! file " + std::string(name) + " is not found\n";
}

std::string pathTooLong(std::string_view name)
{
    // This text and the two below end without a newline, unlike those above, so the code that
    // prints them has to supply it.
    return "The path \"" + std::string(name) + "\" is longer than " + std::to_string(kMaxPathLength) + " characters";
}

std::string batchLineTooLong(std::string_view batchFile, std::size_t lineNumber)
{
    return "Line " + std::to_string(lineNumber) + " of the batch file \"" + std::string(batchFile) +
           "\" is longer than " + std::to_string(kMaxPathLength) + " characters; the batch stops";
}

std::string batchTooDeep(std::string_view batchFile)
{
    return "The batch file \"" + std::string(batchFile) + "\" is not run: batch files may call each other only " +
           std::to_string(kMaxBatchDepth) + " levels deep; the batch stops";
}

} // namespace Text
} // namespace TPKer
