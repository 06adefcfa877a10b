/*
 * Serialises a generator mesh into the bytes of a model-group block. Both public overloads check
 * their input and then share one writer, which packs the vertices in the order the format expects,
 * copies the indices and adds the material table.
 */
#include "data/generator/ModelBlocks.h"

#include <stdexcept>

#include "engine/bytes/ByteWriter.h"
#include "engine/modelgroup/tests/BlockBuilder.h"

namespace Tk3D::PoolData {

namespace {

std::vector<uint8_t> blockOfMesh(const CMesh& mesh, uint32_t fvf, const std::vector<uint32_t>* colours,
                                 uint32_t materialSlots)
{
    Testing::TestBlock block;
    block.meshes.resize(1);
    Testing::TestMesh& m = block.meshes[0];
    m.fvf = fvf;
    CByteWriter vertices;
    for (const CMeshVertex& v : mesh.vertices) {
        vertices.f32(v.position.x).f32(v.position.y).f32(v.position.z);
        vertices.f32(v.normal.x).f32(v.normal.y).f32(v.normal.z);
        // The colour goes between normal and texture pair. The index comes from the address of v,
        // so v must stay a reference into mesh.vertices.
        if (colours)
            vertices.u32((*colours)[size_t(&v - mesh.vertices.data())]);
        if (fvf != kPositionNormal)
            vertices.f32(v.u).f32(v.v);
    }
    m.vertexBytes = vertices.take();
    m.indices = mesh.indices;
    for (uint32_t material : mesh.materials) {
        if (material >= materialSlots)
            throw std::out_of_range("PoolData: a triangle's material slot is out of range");
        m.attributeIds.push_back(material);
    }
    // Unused slots get an attribute too, so that a triangle's slot number matches its attribute's
    // position.
    for (uint32_t slot = 0; slot < materialSlots; ++slot)
        block.attributes.push_back({0, int32_t(slot), -1});
    return block.build();
}

} // namespace

std::vector<uint8_t> modelGroupBlock(const CMesh& mesh, uint32_t fvf, uint32_t materialSlots)
{
    // The coloured format is refused here, because without colours the vertices would come out
    // shorter than it declares.
    if (fvf != kPositionNormal && fvf != kPositionNormalTexture)
        throw std::invalid_argument("PoolData: unknown vertex format");
    return blockOfMesh(mesh, fvf, nullptr, materialSlots);
}

std::vector<uint8_t> modelGroupBlock(const CMesh& mesh, const std::vector<uint32_t>& colours, uint32_t materialSlots)
{
    if (colours.size() != mesh.vertices.size())
        throw std::invalid_argument("PoolData: one colour per vertex is needed");
    return blockOfMesh(mesh, kPositionNormalColourTexture, &colours, materialSlots);
}

} // namespace Tk3D::PoolData
