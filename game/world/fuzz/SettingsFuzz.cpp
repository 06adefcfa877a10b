// Feeds arbitrary bytes to the settings file's reader (the Controls lines, the Game section and
// the engine section) and to the text table's loader: each reads or raises the reader's exception,
// and whatever the settings reader accepted is written and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/app/AppSettings.h"
#include "engine/text/StructuredDataText.h"
#include "engine/text/TextTable.h"
#include "game/input/Actions.h"
#include "game/world/Settings.h"
#include "game/pool/World.h"

using namespace Tk3D;

namespace {

struct Settings {
    JPtr<JWorld> world = makeJ<JWorld>();
    CActionMapState controls;
    AppSettings app;
    EngineTextureConfig textures;
    TerraSettings terra;

    void read(const void* data, size_t size)
    {
        CStructuredDataText r;
        r.open(data, size);
        readSettingsText(r, *world, controls,
                         [this](CStructuredDataText& e) { readEngineConfig(e, app, textures, terra); });
    }
    std::string text() const { return formatSettings(*world, controls, app, textures); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        Settings first;
        first.read(data, size);
        const std::string text = first.text();
        Settings second;
        second.read(text.data(), text.size());
        if (second.text() != text)
            std::abort();
    } catch (const CStructuredDataText::exception&) {
    }
    try {
        CStructuredDataText r;
        r.open(data, size);
        JTextTable table;
        loadTextTable(table, r);
    } catch (const CStructuredDataText::exception&) {
    }
    JWorld::releaseInstance();
    return 0;
}
