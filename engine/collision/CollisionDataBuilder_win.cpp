/*
 * Builds the mesh's collision block as bytes, copies them into a memory stream block and hands
 * that to new collision data, which parses it only when it validates.
 */
#include "engine/collision/CollisionDataBuilder_win.h"

#include "engine/collision/CollisionBuilder.h"
#include "engine/resource/MemoryStreamBlock_win.h"

namespace Tk3D {

JPtr<JCollisionObject::JData> buildCollisionData(const std::vector<CVector3f>& vertices,
                                                 const std::vector<int32_t>& polygons,
                                                 const std::vector<uint32_t>& flags)
{
    const std::vector<uint8_t> bytes = buildCollisionBlock(vertices, polygons, flags);
    // No bytes means an empty polygon list; a malformed mesh has already thrown above.
    if (bytes.empty())
        return nullptr;
    JPtr<JMemoryStreamBlock> block = makeJ<JMemoryStreamBlock>();
    block->stream().write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    JPtr<JCollisionObject::JData> data = makeJ<JCollisionObject::JData>();
    data->setDataBlock(block->complete().get());
    return data;
}

} // namespace Tk3D
