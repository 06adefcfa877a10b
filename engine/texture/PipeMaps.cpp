/*
 * Turns alternating name and integer tokens into map records, throwing at the first bad token so
 * that the caller gets no partial list.
 */
#include "engine/texture/PipeMaps.h"

#include "engine/text/StructuredDataText.h"

namespace Tk3D {

std::vector<CPipeMap> readPipeMaps(const std::string& text)
{
    std::vector<CPipeMap> maps;
    CStructuredDataText reader;
    reader.open(text.data(), text.size());
    while (reader.state() != CStructuredDataText::kNone) {
        if (reader.state() == CStructuredDataText::kSection)
            throw CStructuredDataText::exception(reader, "Opening section while data is expected");
        CPipeMap map;
        map.name = reader.token();
        reader.nextToken();
        const int32_t stage = reader.readInt();
        // The check uses the signed value because the cast below would turn -1 into 4294967295.
        if (stage < 0 || stage > kMaxPipeMapStage)
            throw CStructuredDataText::exception(reader, "Texture stage out of range");
        map.stage = uint32_t(stage);
        maps.push_back(std::move(map));
    }
    return maps;
}

} // namespace Tk3D
