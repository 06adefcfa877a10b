/*
 * Feeds a package writer from one of two sources: the files of a folder tree or the merged items
 * of existing packages. Both paths ask shouldPack first, then open an entry, write its bytes and
 * close it before the next one starts. packDirectory also passes effect files through
 * compileEffectFile and stores the result in place of the text. The source bytes are views into
 * mappings, so their owners must live until the write is done.
 */
#include "tools/tpker/Packing_win.h"

#include <cstdio>
#include <exception>

#include "engine/core/ComPtr.h"
#include "engine/effect/EffectValue_win.h"
#include "engine/resource/PlainMappedFile_win.h"
#include "platform/d3dx_effect/CompiledEffect.h"
#include "platform/d3dx_effect/D3DXEffect_win.h"
#include "tools/tpker/Files_win.h"

namespace TPKer {

bool compileEffectFile(Tk3D::JMappedMemory& source, std::vector<uint8_t>& compiled)
{
    const Tk3D::JMappedMemory& readOnly = source;
    const uint8_t* text = readOnly.getData();
    if (!text || source.getSize() == 0)
        return false;
    Tk3D::ComPtr<ID3DXBuffer> result;
    Tk3D::ComPtr<ID3DXBuffer> errors; // the messages are not shown
    if (FAILED(Tk3D::Fx::compileEffect(text, source.getSize(), nullptr, &Tk3D::shaderInclude(), 0, result.put(),
                                       errors.put())) ||
        !result)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(result->GetBufferPointer());
    const std::size_t size = result->GetBufferSize();
    try {
        // The compiled bytes are parsed back to count techniques; a parse error is treated like a
        // failed compile, so it does not stop the packing run.
        if (Tk3D::Fx::readCompiledEffect(bytes, size).techniques.empty())
            return false;
    } catch (const std::exception&) {
        return false;
    }
    // The bytes are copied because the compiler's buffer is released when result goes out of
    // scope. On the failing paths above, compiled keeps its former contents.
    compiled.assign(bytes, bytes + size);
    return true;
}

void packDirectory(const std::string& root, const std::string& relative, const CFolderPacking& packing)
{
    std::vector<CListedEntry> entries = listMatches(root + "\\" + relative + "*.*", MissingFolder::Fails);
    orderListing(entries);
    // One buffer serves all effect files of this folder; each recursion level has its own, so a
    // sub-folder cannot overwrite it.
    std::vector<uint8_t> compiled;
    for (const CListedEntry& entry : entries) {
        if (isHiddenName(entry.name))
            continue;
        const std::string name = relative + entry.name;
        if (entry.isFolder) {
            if (packing.recurse)
                packDirectory(root, name + "\\", packing);
            continue;
        }
        if (isPackageFile(entry.name) ||
            !shouldPack(packing.command, *packing.existing, name, entry.time, entry.size == 0))
            continue;
        const std::string path = root + "\\" + name;
        // data may point into this mapping, so file has to stay in scope until the write below.
        Tk3D::JPtr<Tk3D::JMappedMemory> file = openFileBytes(path);
        const Tk3D::JMappedMemory& readOnly = *file;
        const uint8_t* data = readOnly.getData();
        std::size_t size = file->getSize();
        if (isEffectFile(entry.name)) {
            // Skipping happens before addPackageName, so an effect that fails leaves no name
            // without data in the package.
            if (!compileEffectFile(*file, compiled))
                continue;
            data = compiled.data();
            size = compiled.size();
        }
        Tk3D::CFolderPackageWriter& writer = *packing.writer;
        const uint32_t id = writer.addPackageName(name);
        printText(name + "...");
        writer.setEntryTime(id, entry.time);
        writer.beginEntryIO2(id);
        writer.write(data, size);
        writer.endEntryIO2();
        printText("Ok\n");
    }
}

void copyPackageItems(const CPackageSet& input, const CPackageSet& existing, Command command,
                      Tk3D::CCopyPackageWriter& writer)
{
    for (const auto& [name, item] : input.items()) {
        const bool hasData = item.package->hasData(item.id);
        if (!shouldPack(command, existing, name, item.time, !hasData))
            continue;
        // The name goes on byte for byte as the package stores it.
        if (!writer.beginEntry(item.storedName, item.time))
            continue;
        printText(item.storedName + "...");
        // An item without data still gets its entry, which keeps the name; openItem would throw
        // for it.
        if (hasData) {
            // bytes.holder keeps the view mapped while the writer reads from it.
            const CItemBytes bytes = item.package->openItem(item.id);
            writer.write(bytes.data, bytes.size);
        }
        writer.endEntry();
        printText("Ok\n");
    }
}

} // namespace TPKer
