#include "tools/tpker/Reports_win.h"

#include <cstdio>
#include <vector>

#include "engine/core/ClassName.h"
#include "engine/scene/Scene.h"
#include "engine/scenefile/ReferenceNames.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/scenefile/SceneKindsRender_win.h"
#include "engine/scenefile/SceneKindsTexture_win.h"
#include "engine/skin/SkinSceneKind_win.h"
#include "tools/tpker/CommandLine.h"
#include "tools/tpker/Files_win.h"
#include "tools/tpker/PackingRules.h"
#include "tools/tpker/SceneReferences.h"

namespace TPKer {

namespace {

constexpr const char* kRule = "----------------------------------------------------------";

// The report file: text lines ended by "\r\n" whatever the console uses. Closed with the object.
class CReportFile {
public:
    explicit CReportFile(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {}
    ~CReportFile()
    {
        if (m_file)
            std::fclose(m_file);
    }
    CReportFile(const CReportFile&) = delete;
    CReportFile& operator=(const CReportFile&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    // Text as it stands; "\n" becomes "\r\n".
    void write(std::string_view text)
    {
        if (!m_file)
            return;
        for (char c : text) {
            if (c == '\n')
                std::fputc('\r', m_file);
            std::fputc(c, m_file);
        }
    }
    void line(std::string_view text = {})
    {
        write(text);
        write("\n");
    }
    void heading(std::string_view title)
    {
        line(kRule);
        line(title);
        line(kRule);
        line();
    }

private:
    std::FILE* m_file;
};

std::string cannotOpen(const std::string& path)
{
    return "ERROR : cannot open " + path + "\n";
}

// Calls `onFile(relative name)` for every file of the folder `relative` under `root` (and of its
// sub-folders with `recurse`), in listing order; entries whose names begin with '.' are skipped.
template <class OnFile>
void walkFiles(const std::string& root, const std::string& relative, bool recurse, OnFile&& onFile)
{
    for (const CListedEntry& entry : listMatches(root + "\\" + relative + "*.*", MissingFolder::Fails)) {
        if (isHiddenName(entry.name))
            continue;
        if (!entry.isFolder)
            onFile(relative + entry.name);
        else if (recurse)
            walkFiles(root, relative + entry.name + "\\", recurse, onFile);
    }
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    const Tk3D::JPtr<Tk3D::JMappedMemory> file = openFileBytes(path);
    const Tk3D::JMappedMemory& readOnly = *file;
    const uint8_t* data = readOnly.getData();
    return data ? std::vector<uint8_t>(data, data + file->getSize()) : std::vector<uint8_t>();
}

std::string sceneClassName(const Tk3D::JClass& object)
{
    return "class " + Tk3D::classNameOf(object);
}

// A time in the stream's default form (%g).
std::string timeText(float time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(time));
    return text;
}

// Every line of the scene report goes to the report file and to the console.
class CSceneReport {
public:
    explicit CSceneReport(CReportFile& file) : m_file(file) {}
    void line(const std::string& text = {})
    {
        m_file.line(text);
        printText(text + "\n");
    }
    void heading(std::string_view title)
    {
        line(kRule);
        line(std::string(title));
        line(kRule);
    }

private:
    CReportFile& m_file;
};

// The references report of one folder: the folder's files, the names its scenes refer to, and the
// report file.
class CReferencesReport {
public:
    CReferencesReport(std::string root, bool recurse) : m_root(std::move(root)), m_recurse(recurse) {}

    // Adds every file of the folder to the collected files.
    void collectFiles(const std::string& relative)
    {
        walkFiles(m_root, relative, m_recurse, [&](const std::string& name) { m_collected.insert(name); });
    }

    // The first part: each scene file's path, then the names of its external-reference block, each
    // resolved against the collected files or marked unsolved.
    void reportSceneReferences(CReportFile& report, const std::string& relative)
    {
        walkFiles(m_root, relative, m_recurse, [&](const std::string& name) {
            if (fileExtension(name) != "scn")
                return;
            const std::string path = m_root + "\\" + name;
            printText(path + "...");
            report.line(path + " ->");
            report.line();
            for (const std::string& reference :
                 Tk3D::SceneFile::readReferenceNames(fileBytes(path), kMaxReferenceNameLength)) {
                const std::optional<std::string> resolved = resolveReference(reference, m_collected);
                report.write(reference);
                report.line(resolved ? "" : "    - UNSOLVED!");
                m_referenced.insert(resolved ? *resolved : reference);
            }
            report.line();
            report.line();
            printText("Ok\n");
        });
    }

    // The second part: every file no scene refers to.
    void reportUnreferencedFiles(CReportFile& report, const std::string& relative)
    {
        walkFiles(m_root, relative, m_recurse, [&](const std::string& name) {
            if (!m_referenced.count(name))
                report.line(name);
        });
    }

private:
    std::string m_root;
    bool m_recurse;
    CFileNameSet m_collected;
    CFileNameSet m_referenced;
};

// The node's line, then those of its descendants when it is a group, two spaces further in.
void printHierarchy(CSceneReport& report, const Tk3D::JNode& node, const std::string& indent)
{
    report.line(indent + node.getName() + " -> (" + sceneClassName(node) + ")");
    if (const auto* group = dynamic_cast<const Tk3D::JGroup*>(&node))
        for (std::size_t i = 0; i < group->getNumChildren(); ++i)
            printHierarchy(report, *group->getChild(i), indent + "  ");
}

} // namespace

bool writeReferencesReport(const std::string& root, const std::string& reportPath, bool recurse)
{
    CReferencesReport references(root, recurse);
    references.collectFiles("");
    CReportFile report(reportPath);
    if (!report.isOpen()) {
        printText(cannotOpen(reportPath));
        return false;
    }
    report.heading("  External refereces of SCN-files");
    references.reportSceneReferences(report, "");
    report.heading("  Files that are not external refereces of SCNs");
    references.reportUnreferencedFiles(report, "");
    return true;
}

bool writeSceneReport(const std::string& reportPath, const std::string& sceneName)
{
    // A report file that cannot be opened is said at once; the console copy is still written in
    // full, but the command does not end with "Done.".
    CReportFile file(reportPath);
    if (!file.isOpen())
        printText(cannotOpen(reportPath));
    // Every kind the game's scenes hold, as the game installs them.
    Tk3D::installRenderSceneKinds();
    Tk3D::installTextureSceneKinds();
    Tk3D::installSkinSceneKind();
    const Tk3D::JPtr<Tk3D::JScene> scene = Tk3D::openScene(sceneName);
    CSceneReport report(file);
    if (!scene->namedNodes.empty()) {
        report.heading("  Named nodes");
        for (const auto& [name, node] : scene->namedNodes)
            report.line(name + " -> " + (node ? sceneClassName(*node) : std::string("null")));
        report.line();
    }
    if (!scene->namedTextureMaps.empty()) {
        report.heading("  Named textures");
        for (const auto& [name, texture] : scene->namedTextureMaps)
            report.line(name + " -> " + (texture ? sceneClassName(*texture) : std::string("null")));
        report.line();
    }
    if (!scene->namedAnimations.empty()) {
        report.heading("  Named animations");
        for (const auto& [name, animation] : scene->namedAnimations)
            report.line(name + " -> (begin=" + timeText(animation.begin) + " end=" + timeText(animation.end) + ")");
        report.line();
    }
    report.heading("  Hierarchy");
    printHierarchy(report, *scene, "");
    report.line();
    return file.isOpen();
}

} // namespace TPKer
