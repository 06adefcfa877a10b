/*
 * Turns one command line into a job and reports the outcome as text. runTool is the outer frame:
 * it catches what a job raises and makes it the exit status. runCommandLine decodes the arguments,
 * checks the input and calls a command function or runBatch, which calls runCommandLine again for
 * the lines of its file. Relative names are joined to a base folder read from the current
 * directory when a command line starts; jobs move that directory later, so the base must be taken
 * first. A rejected command line is printed and returns normally, which leaves the exit status at
 * 0.
 */
#include "tools/tpker/Tool_win.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "engine/resource/ResourceSearch_win.h"
#include "tools/tpker/CommandLine.h"
#include "tools/tpker/Files_win.h"
#include "tools/tpker/PackageNames.h"
#include "tools/tpker/Packing_win.h"
#include "tools/tpker/Reports_win.h"
#include "tools/tpker/ToolPackage_win.h"

namespace TPKer {

namespace {

void printUsage()
{
    printText(Text::usage());
}

// A command-line error: "Error: ", the message, then the usage text.
void printError(const std::string& message)
{
    printText(Text::error(message));
}

void printDone()
{
    printText(std::string(Text::kDone) + "\n");
}

// The name made absolute against the base folder; on a path too long the command-line error is
// printed and nothing is returned.
std::optional<std::string> absolute(const std::string& base, const std::string& name)
{
    std::optional<std::string> path = makeAbsolute(base, name);
    if (!path)
        printError(Text::pathTooLong(base + name));
    return path;
}

// A report command's output and input made absolute.
struct CReportPaths {
    std::string output, input;
};
std::optional<CReportPaths> reportPaths(const CCommandLine& line, const std::string& base)
{
    std::optional<std::string> output = absolute(base, line.output);
    // The input is resolved only after the output succeeded, so a line with two overlong names
    // prints one error, not two.
    std::optional<std::string> input = output ? absolute(base, line.input) : std::nullopt;
    if (!input)
        return std::nullopt;
    return CReportPaths{std::move(*output), withoutTrailingSeparators(*input)};
}

void packCommand(const CCommandLine& line, const std::string& base)
{
    const std::optional<std::string> packageTemplate = makePackageTemplate(line.output);
    if (!packageTemplate) {
        printError(Text::kInvalidOutputArchive);
        return;
    }
    const std::optional<std::string> outputTemplate = absolute(base, *packageTemplate);
    if (!outputTemplate)
        return;
    std::optional<std::string> input = absolute(base, line.input);
    if (!input)
        return;
    // The name is tested as typed, relative to the current directory, so this must come before
    // setCurrentDirectory below.
    const bool fromFolder = isDirectory(line.input);
    if (fromFolder)
        input = withoutTrailingSeparators(*input);

    // Everything that is read is read before the new package is begun: a damaged package stops
    // the command before anything is created.
    const CPackageSet existing = openPackageSet(*outputTemplate);
    printText(Text::packingFrame(*input, *outputTemplate));
    if (fromFolder) {
        // Effect files may include other files of the folder.
        Tk3D::mountResources(input->c_str());
        setCurrentDirectory(*input);
        CNewPackage package = beginPackage(*outputTemplate);
        Tk3D::CFolderPackageWriter writer(*package.output);
        packDirectory(*input, "", CFolderPacking{line.command, line.recurse, &existing, &writer});
        // Reached only when packing raised nothing. Without this call the file reads back as a
        // package that holds no names.
        writer.finishPackage();
    } else {
        // Opened after the frame is printed but before beginPackage, so a damaged source shows the
        // frame and its error and leaves no new file.
        const CPackageSet packages = openPackageSet(*input);
        CNewPackage package = beginPackage(*outputTemplate);
        Tk3D::CCopyPackageWriter writer(*package.output);
        copyPackageItems(packages, existing, line.command, writer);
        writer.finishPackage();
    }
    printDone();
}

void referencesCommand(const CCommandLine& line, const std::string& base)
{
    const std::optional<CReportPaths> paths = reportPaths(line, base);
    if (!paths)
        return;
    if (!isDirectory(line.input)) {
        printError(Text::kInvalidTemplate);
        return;
    }
    Tk3D::mountResources(paths->input.c_str());
    setCurrentDirectory(paths->input);
    if (writeReferencesReport(paths->input, paths->output, line.recurse))
        printDone();
}

void sceneReportCommand(const CCommandLine& line, const std::string& base)
{
    const std::optional<CReportPaths> paths = reportPaths(line, base);
    if (!paths)
        return;
    Tk3D::mountResources(paths->input.c_str());
    // The scene is looked up among the mounted resources, so the mount comes first. A missing
    // scene still ends with the Done line; a report that could not be written does not.
    if (!Tk3D::resourceExists(line.input2))
        printText(Text::sceneMissing(line.input2));
    else if (!writeSceneReport(paths->output, line.input2))
        return;
    printDone();
}

void runBatch(const std::string& name, int depth)
{
    if (!fileExists(name)) {
        printText(Text::batchFileMissing(name));
        return;
    }
    // The process's own line has depth 0 and the first batch depth 1, so with a limit of 16 the
    // seventeenth nested file raises.
    if (depth > kMaxBatchDepth)
        throw std::runtime_error(Text::batchTooDeep(name));
    const std::string folder = splitPath(name).folder;
    // Made a full path before the first line runs, because the jobs change the current directory
    // that a relative folder depends on.
    const std::string batchFolder = fullPath(folder.empty() ? "." : folder);
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw std::runtime_error("Can not open the batch file \"" + name + "\"");
    std::string text;
    for (std::size_t number = 1; std::getline(in, text); ++number) {
        // The file is read in binary mode, so a Windows line end leaves its '\r' here; it must go
        // before the length is checked.
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (text.size() > kMaxPathLength)
            throw std::runtime_error(Text::batchLineTooLong(name, number));
        const std::vector<std::string> args = splitCommandLine(text, "TPKer");
        // Set again before each line, since the previous job may have left the process in its
        // input folder; runCommandLine takes its base from here.
        setCurrentDirectory(batchFolder);
        runCommandLine(args, depth);
    }
}

std::string baseFolder()
{
    std::string base = currentDirectory();
    if (base.empty() || base.back() != '\\')
        base += '\\';
    return base;
}

} // namespace

void runCommandLine(const std::vector<std::string>& args, int batchDepth)
{
    const std::string base = baseFolder();
    const CCommandLine line = parseArguments(args);
    switch (line.kind) {
    case CCommandLine::Kind::Usage:
        printUsage();
        return;
    case CCommandLine::Kind::Error:
        printError(line.error);
        return;
    case CCommandLine::Kind::Batch:
        runBatch(line.input, batchDepth + 1);
        return;
    case CCommandLine::Kind::Run:
        break;
    }
    if (!fileExists(line.input)) {
        printError(Text::kInputMissing);
        return;
    }
    switch (line.command) {
    case Command::New:
    case Command::Update:
        packCommand(line, base);
        break;
    case Command::References:
        referencesCommand(line, base);
        break;
    case Command::SceneReport:
        sceneReportCommand(line, base);
        break;
    case Command::None:
        break;
    }
}

int runTool(const std::vector<std::string>& args)
{
    int status = 0;
    try {
        runCommandLine(args, 0);
    } catch (const std::exception& e) {
        printText(std::string(e.what()) + "\n");
        status = 1;
    } catch (...) {
        printText("Unknown error\n");
        status = 1;
    }
    std::fflush(stdout);
    return status;
}

} // namespace TPKer
