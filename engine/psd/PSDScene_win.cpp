/*
 * Turns a mapped PSD file into a JScene: readPSDDocument() parses it, then paths become hidden
 * pick nodes and layers become picture or text sheets, added in document order under a transform
 * from pixels to the -1 to 1 range. Nodes are also entered in namedNodes, under the plain name and
 * under a prefixed one, and layers that share a name are gathered in a group. The pixels are not
 * decoded here; an image gets only a window onto its channel data in the file.
 */
#include "engine/psd/PSDScene_win.h"

#include "engine/device/Device_win.h"
#include "engine/psd/PSDFile.h"
#include "engine/psd/PSDLayerImage_win.h"
#include "engine/psd/PSDPath.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/sheets/GdiGlyphSource_win.h"
#include "engine/sheets/TextSheet_win.h"

namespace Tk3D {

namespace {

constexpr unsigned long kPickMask = 2;
constexpr int kMaskSet = 0;
constexpr unsigned kThisNode = 1;

// At 800 x 600, pixel (0, 0) maps to (-1, 1) and (800, 600) to (1, -1), so y is flipped. A size of
// 0 counts as 1 to avoid dividing by zero.
CMatrix documentTransform(uint32_t width, uint32_t height)
{
    CMatrix m;
    m(0, 0) = 2.0f / float(width ? width : 1);
    m(1, 1) = -2.0f / float(height ? height : 1);
    m(3, 0) = -1;
    m(3, 1) = 1;
    return m;
}

void addPath(JScene& scene, const CPSDPathData& data)
{
    JPtr<JPSDPath> path(new JPSDPath());
    static_cast<CPathShape&>(*path) = data.shape;
    path->setVisible(false);
    path->setMask(kPickMask, data.pickable ? 1 : 0, kMaskSet, kThisNode);
    path->setName(data.name);
    scene.namedNodes[data.name] = path;
    scene.namedNodes["Pathes\\" + data.name] = path;
    scene.addChild(path.get());
}

JPtr<JPictureSheet> makeTextSheet(const CTextLayer& text, const CPSDLayerDescription& layer)
{
    JPtr<JTextSheetImage> image(new JTextSheetImage());
    static_cast<CTextContent&>(*image) = text.content;
    JPtr<JTextSheet> sheet(new JTextSheet(image.get()));
    sheet->setImage(image.get());
    sheet->setTransform(text.transform);
    sheet->layerBox = CTextRect{layer.left, layer.top, layer.right, layer.bottom};
    return sheet;
}

// Registers the sheet under its layer's name, grouping layers of one name.
void addLayerSheet(JScene& scene, const JPtr<JPictureSheet>& sheet, const std::string& name)
{
    sheet->setName(name);
    const std::string key = "Layers\\" + name;
    auto found = scene.namedNodes.find(key);
    if (found == scene.namedNodes.end() || !found->second) {
        scene.namedNodes[name] = sheet;
        scene.namedNodes[key] = sheet;
        scene.addChild(sheet.get());
        return;
    }
    // From the third layer of a name on, the entry is already a group and the sheet just joins it.
    if (auto* group = dynamic_cast<JGroup*>(found->second.get())) {
        group->addChild(sheet.get());
        return;
    }
    // Holds a reference across the regrouping: the map entries are overwritten and the old parent
    // lets go of the sheet before the group takes it.
    const JPtr<JNode> earlier = found->second;
    JPtr<JGroup> group(new JGroup());
    group->setName(name);
    scene.namedNodes[name] = group;
    scene.namedNodes[key] = group;
    scene.addChild(group.get());
    if (auto* parent = dynamic_cast<JGroup*>(earlier->getParent()))
        parent->removeChild(earlier.get());
    group->addChild(earlier.get());
    group->addChild(sheet.get());
}

} // namespace

JPtr<JScene> loadPSDFile(JMappedMemory* file)
{
    JPtr<JMappedMemory> held(file);
    const JMappedMemory& readOnly = *file;
    const uint8_t* data = readOnly.getData();
    CPSDDocument doc;
    try {
        buildPostScriptFontMap();
        CTextLayerSource textSource;
        textSource.charset = getEngineCharset();
        doc = readPSDDocument({data, data ? file->getSize() : 0u}, file->getName(), textSource);
    } catch (const CPSDFormatError& e) {
        psdFatalError(e.what());
        // A replaced handler may return; the rethrow then keeps a scene from being built out of an
        // empty document.
        throw;
    }

    JPtr<JScene> scene(new JScene());
    scene->setTransform(documentTransform(doc.width, doc.height));
    scene->setMask(kPickMask, 1, kMaskSet, kThisNode);
    for (const CPSDPathData& path : doc.paths)
        addPath(*scene, path);

    for (const CPSDLayerData& layer : doc.layers) {
        JPtr<JPSDLayerImage> image(new JPSDLayerImage(layer.layer));
        const uint64_t size = layer.layer.channelDataSize();
        image->setChannelData(file->createChild(uint32_t(layer.channelDataOffset), uint32_t(size)).get());
        JPtr<JPictureSheet> sheet = layer.text ? makeTextSheet(*layer.text, layer.layer)
                                               : JPtr<JPictureSheet>(new JPictureSheet(image.get()));
        sheet->setVisible(!layer.hidden);
        sheet->setMask(kPickMask, 0, kMaskSet, kThisNode);
        // Layers with an empty or inverted rectangle get neither a node in the scene nor a name.
        if (layer.layer.width() <= 0 || layer.layer.height() <= 0)
            continue;
        addLayerSheet(*scene, sheet, layer.layer.name);
    }
    file->unmap();
    return scene;
}

void installPSDSceneLoader()
{
    setLayeredImageSceneLoader(&loadPSDFile);
}

} // namespace Tk3D
