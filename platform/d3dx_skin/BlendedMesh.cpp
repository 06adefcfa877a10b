/*
 * Rebuilds a skinned mesh so that each vertex carries its own blend weights. Both public functions
 * run convert, which checks the input, collects the bones of vertices and faces, fixes the slot
 * count and vertex layout, groups the sorted faces, numbers vertices per group and finally writes
 * the bytes. The order is binding: grouping needs the slot count, which in plain blending comes
 * from the largest face, and weights can be written only once a group's slots are settled. Input
 * that does not fit ends in std::invalid_argument, with no partial result.
 */
#include "platform/d3dx_skin/BlendedMesh.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>

#include "engine/core/VertexFormat.h"

namespace Tk3D {
namespace {

using Bones = std::vector<uint32_t>; // ascending

// Three floats. The blend values are inserted at this offset, between the position and the rest of
// the vertex.
constexpr uint32_t kPositionSize = 12;

[[noreturn]] void refuse(const std::string& what)
{
    throw std::invalid_argument("blended mesh: " + what);
}

void checkInput(const CSkinInfo& info, const CMeshArrays& mesh, uint32_t vertexSize)
{
    if ((info.fvf() & Fvf::PositionMask) != Fvf::XYZ || vertexSize == 0)
        refuse("the vertices need an untransformed xyz position");
    if (mesh.vertices.size() != size_t(info.vertexCount()) * vertexSize)
        refuse("the vertex bytes do not hold " + std::to_string(info.vertexCount()) + " vertices");
    // The remainder is tested as well because the division hides it: 10 indices and 3 attribute
    // ids would otherwise match.
    if (mesh.indices.size() % 3 != 0 || mesh.attributeIds.size() != mesh.indices.size() / 3)
        refuse("the index and attribute arrays do not describe the same faces");
    // convert uses the indices as subscripts without further checks, so they have to be proven in
    // range here.
    for (uint32_t index : mesh.indices)
        if (index >= info.vertexCount())
            refuse("an index names vertex " + std::to_string(index) + " of " + std::to_string(info.vertexCount()));
}

// The union of the bones of a face's three vertices.
Bones faceBones(const std::vector<std::vector<CSkinInfo::CBoneWeight>>& kept, const uint32_t* corners)
{
    Bones bones;
    for (int c = 0; c < 3; ++c)
        for (const CSkinInfo::CBoneWeight& w : kept[corners[c]])
            bones.push_back(w.bone);
    // Sorted and free of duplicates, as set_union in unite and the size comparisons with the slot
    // count need it. Corners with bones {2,5}, {5} and {1,2} give {1,2,5}.
    std::sort(bones.begin(), bones.end());
    bones.erase(std::unique(bones.begin(), bones.end()), bones.end());
    return bones;
}

Bones unite(const Bones& a, const Bones& b)
{
    Bones both;
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
}

// 0 is a normal answer: in plain blending a vertex meets slots whose bones belong only to other
// vertices of its combination.
float weightOf(const std::vector<CSkinInfo::CBoneWeight>& weights, uint32_t bone)
{
    for (const CSkinInfo::CBoneWeight& w : weights)
        if (w.bone == bone)
            return w.weight;
    return 0.0f;
}

// Gives slots.size() for a bone that is not there; the caller asks only for bones that its
// combination contains.
uint32_t slotOf(const std::vector<uint32_t>& slots, uint32_t bone)
{
    return uint32_t(std::find(slots.begin(), slots.end(), bone) - slots.begin());
}

CBlendedMesh convert(const CSkinInfo& info, const CMeshArrays& mesh, bool indexed, uint32_t paletteSize)
{
    const uint32_t inSize = fvfVertexSize(info.fvf());
    checkInput(info, mesh, inSize);
    const uint32_t faceCount = uint32_t(mesh.attributeIds.size());

    std::vector<std::vector<CSkinInfo::CBoneWeight>> kept(info.vertexCount());
    std::vector<uint8_t> used(info.vertexCount(), 0);
    for (uint32_t index : mesh.indices)
        used[index] = 1;
    // Vertices that no face uses keep an empty list, so their influences can neither raise
    // maxInfluences nor cause a refusal.
    for (uint32_t v = 0; v < info.vertexCount(); ++v)
        if (used[v])
            kept[v] = info.strongInfluencesOf(v);

    std::vector<Bones> bonesOfFace(faceCount);
    CBlendedMesh out;
    for (uint32_t f = 0; f < faceCount; ++f) {
        bonesOfFace[f] = faceBones(kept, mesh.indices.data() + 3 * size_t(f));
        // Without a palette, the matrices set for a draw are the ones every vertex blends, so the
        // bones of a whole face count. With a palette each vertex picks its own, and the loop
        // below counts per vertex.
        if (!indexed)
            out.maxInfluences = std::max(out.maxInfluences, uint32_t(bonesOfFace[f].size()));
    }
    if (indexed)
        for (uint32_t v = 0; v < info.vertexCount(); ++v)
            out.maxInfluences = std::max(out.maxInfluences, uint32_t(kept[v].size()));
    // This limit also keeps the later writes in bounds: the weights array has kMaxBlendMatrices
    // entries and the packed word four bytes.
    if (out.maxInfluences > kMaxBlendMatrices)
        refuse(std::to_string(out.maxInfluences) + (indexed ? " bones on one vertex" : " bones on one face") +
               " are more than the device blends");

    // Slots per combination and the blend values stored after the position.
    uint32_t slots, storedWeights, betas;
    if (indexed) {
        if (paletteSize == 0)
            refuse("a palette of 0 matrices");
        slots = paletteSize;
        // The last weight is left to the device. The max keeps 0 influences from wrapping around:
        // it gives 0 stored weights, as 1 influence does.
        storedWeights = std::max(out.maxInfluences, 1u) - 1;
        // The packed slot word counts as one more beta: 3 influences store 2 weights and the word,
        // hence 3 betas.
        betas = storedWeights + 1;
        // Once every face fits an empty combination, grouping can place each of them. Plain
        // blending needs no such test, as its slot count is the largest face's.
        for (uint32_t f = 0; f < faceCount; ++f)
            if (bonesOfFace[f].size() > slots)
                refuse("face " + std::to_string(f) + " uses " + std::to_string(bonesOfFace[f].size()) +
                       " bones, more than the palette's " + std::to_string(slots));
    } else {
        slots = out.maxInfluences;
        storedWeights = std::max(out.maxInfluences, 1u) - 1;
        betas = storedWeights;
    }
    out.fvf = (info.fvf() & ~Fvf::PositionMask) | (betas ? Fvf::xyzb(betas) : Fvf::XYZ) |
              (indexed ? Fvf::LastBetaUByte4 : 0);
    // Each beta takes 4 bytes, so a 32-byte vertex with 3 betas grows to 44.
    out.vertexSize = inSize + 4 * betas;

    // Faces by attribute id, then grouped into combinations.
    std::vector<uint32_t> order(faceCount);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return mesh.attributeIds[a] < mesh.attributeIds[b]; });
    std::vector<Bones> combinationBones;
    for (uint32_t position = 0; position < faceCount; ++position) {
        const uint32_t f = order[position];
        const uint32_t attribute = mesh.attributeIds[f];
        // Only the latest combination is tried, which keeps the faces of each one contiguous. With
        // 4 slots, faces {0,1} and {1,2,3} share {0,1,2,3}; a face with bone 4 would make 5 and
        // starts the next.
        if (!out.combinations.empty() && out.combinations.back().attributeId == attribute) {
            Bones both = unite(combinationBones.back(), bonesOfFace[f]);
            if (both.size() <= slots) {
                combinationBones.back() = std::move(both);
                ++out.combinations.back().faceCount;
                continue;
            }
        }
        CBoneCombination next;
        next.attributeId = attribute;
        next.faceStart = position;
        next.faceCount = 1;
        out.combinations.push_back(next);
        combinationBones.push_back(bonesOfFace[f]);
    }

    // Vertices per combination, in the order the faces first use them.
    out.faceRemap = order;
    out.indices.resize(mesh.indices.size());
    out.attributes.resize(faceCount);
    std::vector<uint32_t> newIndex(info.vertexCount());
    std::vector<uint32_t> numberedIn(info.vertexCount(), UINT32_MAX); // the combination that numbered it
    for (uint32_t c = 0; c < out.combinations.size(); ++c) {
        CBoneCombination& combination = out.combinations[c];
        combination.bones = combinationBones[c];
        // Only ever pads, since grouping kept the bone count within the slots.
        combination.bones.resize(slots, kNoBone);
        combination.vertexStart = out.vertexCount();
        for (uint32_t position = combination.faceStart; position < combination.faceStart + combination.faceCount;
             ++position) {
            const uint32_t f = order[position];
            out.attributes[position] = c;
            for (int corner = 0; corner < 3; ++corner) {
                const uint32_t v = mesh.indices[3 * size_t(f) + corner];
                // The stamp tells whether newIndex[v] belongs to this combination. A vertex last
                // numbered in an earlier one gets a fresh copy, and nothing has to be cleared in
                // between.
                if (numberedIn[v] != c) {
                    numberedIn[v] = c;
                    // Taken before the push_back, because vertexCount() is the size of
                    // vertexRemap.
                    newIndex[v] = out.vertexCount();
                    out.vertexRemap.push_back(v);
                }
                out.indices[3 * size_t(position) + corner] = newIndex[v];
            }
        }
        combination.vertexCount = out.vertexCount() - combination.vertexStart;
    }

    // Vertex bytes: the position, the blend values, the rest of the input vertex.
    out.vertices.resize(size_t(out.vertexCount()) * out.vertexSize);
    for (const CBoneCombination& combination : out.combinations) {
        for (uint32_t n = combination.vertexStart; n < combination.vertexStart + combination.vertexCount; ++n) {
            const uint32_t v = out.vertexRemap[n];
            const uint8_t* from = mesh.vertices.data() + size_t(v) * inSize;
            uint8_t* to = out.vertices.data() + size_t(n) * out.vertexSize;
            std::memcpy(to, from, kPositionSize);
            float weights[kMaxBlendMatrices] = {};
            uint32_t packed = 0;
            for (uint32_t k = 0; k < storedWeights; ++k) {
                // Indexed weights follow the vertex's own bone order and the packed word names
                // their slots; plain weights have to follow the slot order of the combination.
                if (indexed)
                    weights[k] = k < kept[v].size() ? kept[v][k].weight : 0.0f;
                else
                    weights[k] = combination.bones[k] == kNoBone ? 0.0f : weightOf(kept[v], combination.bones[k]);
            }
            std::memcpy(to + kPositionSize, weights, 4 * storedWeights);
            if (indexed) {
                for (size_t k = 0; k < kept[v].size(); ++k)
                    packed |= slotOf(combination.bones, kept[v][k].bone) << (8 * k);
                std::memcpy(to + kPositionSize + 4 * storedWeights, &packed, 4);
            }
            // What followed the position in the input moves back by the size of the blend values.
            std::memcpy(to + kPositionSize + 4 * betas, from + kPositionSize, inSize - kPositionSize);
        }
    }
    return out;
}

} // namespace

std::vector<uint32_t> CBoneCombination::usedBones() const
{
    std::vector<uint32_t> used;
    for (uint32_t bone : bones)
        if (bone != kNoBone)
            used.push_back(bone);
    return used;
}

CBlendedMesh convertToBlendedMesh(const CSkinInfo& info, const CMeshArrays& mesh)
{
    // The palette size is not read in plain mode.
    return convert(info, mesh, false, 0);
}

CBlendedMesh convertToIndexedBlendedMesh(const CSkinInfo& info, const CMeshArrays& mesh, uint32_t paletteSize)
{
    return convert(info, mesh, true, paletteSize);
}

} // namespace Tk3D
