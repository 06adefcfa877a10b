// A winged-edge mesh over vertex, edge and face attributes: vertex, edge and face records in
// doubly linked lists (new records at the head), built from face loops and copyable whole or by a
// subset of faces.
//
//   mesh.clear();
//   for (...) mesh.addVertex(attribute);            // vertex index = order of addition
//   WEFace* f = mesh.beginFace(); f->attr = ...;    // per face: its corners in loop order
//   mesh.addFaceVertex(i0); ... mesh.endFace();
//   mesh.build();                                   // edges, wings and boundary links
//
// Contracts:
// - An edge's left face runs it from startVertex to endVertex; its right face (null on a boundary)
//   runs it the other way. leftPrev/leftNext are its neighbours in the left face's loop,
//   rightPrev/rightNext in the right face's.
// - On a boundary edge, rightNext is the next boundary edge reached by turning backward around
//   startVertex and rightPrev the one reached by turning forward around endVertex, so the right-side
//   links of boundary edges walk the holes of the mesh.
// - build() throws std::invalid_argument when a face runs an edge that a face already runs the same
//   way, when three faces share an edge, when a face has fewer than three corners or names a
//   vertex that was not added; the mesh is then left empty.
// - A subset copy takes the faces whose mark is non-zero; face records come out in reverse
//   face-list order (new records go to the head), each with its attribute and its loop starting
//   at the image of the source face's edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace Tk3D::WingedEdge {

// The attribute of a record that carries none.
struct CEmpty {};

template <class VAttr, class EAttr, class FAttr, class Base>
class WEMesh : public Base {
public:
    struct WEEdge;
    struct WEFace;

    struct WEVertex {
        VAttr attr{};
        WEEdge* edge = nullptr;
        WEVertex* prev = nullptr;
        WEVertex* next = nullptr;
        WEVertex* copy = nullptr;
    };

    struct WEEdge {
        EAttr attr{};
        WEVertex* startVertex = nullptr;
        WEVertex* endVertex = nullptr;
        WEEdge* leftPrev = nullptr;
        WEEdge* leftNext = nullptr;
        WEEdge* rightPrev = nullptr;
        WEEdge* rightNext = nullptr;
        WEFace* left = nullptr;
        WEFace* right = nullptr;
        WEEdge* prev = nullptr;
        WEEdge* next = nullptr;
        WEEdge* copy = nullptr;
    };

    struct WEFace {
        FAttr attr{};
        WEEdge* edge = nullptr;
        WEFace* prev = nullptr;
        WEFace* next = nullptr;
        // Non-zero selects the face for a subset copy.
        uintptr_t mark = 0;
    };

    WEMesh() = default;
    // A copy of the whole source, or of its faces whose mark is non-zero.
    WEMesh(const WEMesh& source, bool selectedOnly) { copyFrom(source, selectedOnly); }
    WEMesh(const WEMesh&) = delete;
    WEMesh& operator=(const WEMesh&) = delete;
    ~WEMesh() override { clear(); }

    void clear()
    {
        deleteList(m_vertices);
        deleteList(m_edges);
        deleteList(m_faces);
        m_vertexCount = m_edgeCount = m_faceCount = 0;
        clearBuildTables();
    }

    WEVertex* addVertex(const VAttr& attr)
    {
        WEVertex* v = pushHead(m_vertices, new WEVertex);
        v->attr = attr;
        ++m_vertexCount;
        m_bldVertices.push_back(v);
        return v;
    }
    WEFace* beginFace()
    {
        WEFace* f = pushHead(m_faces, new WEFace);
        ++m_faceCount;
        m_bldFaces.push_back({f, {}});
        return f;
    }
    void addFaceVertex(int index)
    {
        if (m_bldFaces.empty())
            throw std::logic_error("a face vertex outside a face");
        m_bldFaces.back().loop.push_back(index);
    }
    void endFace() {}
    void build();

    std::size_t vertexCount() const { return m_vertexCount; }
    std::size_t edgeCount() const { return m_edgeCount; }
    std::size_t faceCount() const { return m_faceCount; }
    WEVertex* vertices() const { return m_vertices; }
    WEEdge* edges() const { return m_edges; }
    WEFace* faces() const { return m_faces; }

    // Loop navigation: f is one of e's faces.
    static WEVertex* startIn(const WEEdge* e, const WEFace* f) { return f == e->left ? e->startVertex : e->endVertex; }
    static WEVertex* endIn(const WEEdge* e, const WEFace* f) { return f == e->left ? e->endVertex : e->startVertex; }
    static WEEdge* nextIn(const WEEdge* e, const WEFace* f) { return f == e->left ? e->leftNext : e->rightNext; }
    static WEEdge* prevIn(const WEEdge* e, const WEFace* f) { return f == e->left ? e->leftPrev : e->rightPrev; }
    // Turning around v, an end of e.
    static WEEdge* turnForward(const WEEdge* e, const WEVertex* v)
    {
        checkEnd(e, v);
        return v == e->startVertex ? e->rightNext : e->leftNext;
    }
    static WEEdge* turnBackward(const WEEdge* e, const WEVertex* v)
    {
        checkEnd(e, v);
        return v == e->startVertex ? e->leftPrev : e->rightPrev;
    }

    // Calls fn(edge) for each edge of f's loop, starting at f->edge.
    template <class Fn>
    static void forEachEdge(const WEFace* f, Fn&& fn)
    {
        const WEEdge* e = f->edge;
        do {
            fn(e);
            e = nextIn(e, f);
        } while (e != f->edge);
    }

private:
    struct CBldFace {
        WEFace* face;
        std::vector<int> loop;
    };
    struct CPairHash {
        std::size_t operator()(uint64_t key) const { return std::hash<uint64_t>()(key); }
    };

    template <class R>
    static R* pushHead(R*& head, R* r)
    {
        r->next = head;
        if (head)
            head->prev = r;
        head = r;
        return r;
    }
    template <class R>
    static void deleteList(R*& head)
    {
        while (head) {
            R* next = head->next;
            delete head;
            head = next;
        }
    }
    static void checkEnd(const WEEdge* e, const WEVertex* v)
    {
        if (v != e->startVertex && v != e->endVertex)
            throw std::logic_error("turning around a vertex that is not an end of the edge");
    }
    static uint64_t pairKey(int a, int b)
    {
        const uint32_t lo = static_cast<uint32_t>(a < b ? a : b), hi = static_cast<uint32_t>(a < b ? b : a);
        return (uint64_t(hi) << 32) | lo;
    }
    void clearBuildTables()
    {
        m_bldVertices.clear();
        m_bldFaces.clear();
    }
    [[noreturn]] void failBuild(const char* why)
    {
        clear();
        throw std::invalid_argument(why);
    }
    // The first edge without two faces reached by turning around v from e.
    WEEdge* boundaryAround(WEEdge* e, WEVertex* v, bool forward) const
    {
        WEEdge* x = e;
        for (std::size_t steps = 0; steps <= m_edgeCount; ++steps) {
            x = forward ? turnForward(x, v) : turnBackward(x, v);
            if (!x || !x->left || !x->right)
                return x;
        }
        throw std::logic_error("no boundary edge around a boundary vertex");
    }
    void copyFrom(const WEMesh& source, bool selectedOnly);

    WEVertex* m_vertices = nullptr;
    WEEdge* m_edges = nullptr;
    WEFace* m_faces = nullptr;
    std::size_t m_vertexCount = 0;
    std::size_t m_edgeCount = 0;
    std::size_t m_faceCount = 0;

    std::vector<WEVertex*> m_bldVertices;
    std::vector<CBldFace> m_bldFaces;
};

template <class VA, class EA, class FA, class B>
void WEMesh<VA, EA, FA, B>::build()
{
    std::unordered_map<uint64_t, WEEdge*, CPairHash> edgeOf;
    edgeOf.reserve(m_bldFaces.size() * 2);
    const int vertexCount = static_cast<int>(m_bldVertices.size());
    for (const CBldFace& bf : m_bldFaces) {
        WEFace* f = bf.face;
        if (bf.loop.size() < 3)
            failBuild("a face has fewer than three corners");
        int previousIndex = bf.loop.back();
        WEEdge* previous = nullptr;
        WEEdge* first = nullptr;
        for (int i : bf.loop) {
            if (i < 0 || i >= vertexCount || previousIndex < 0 || previousIndex >= vertexCount)
                failBuild("a face names a vertex that was not added");
            if (i == previousIndex)
                failBuild("a face runs an edge from a vertex to itself");
            WEEdge* e;
            auto [it, isNew] = edgeOf.try_emplace(pairKey(previousIndex, i), nullptr);
            if (isNew) {
                e = pushHead(m_edges, new WEEdge);
                ++m_edgeCount;
                e->startVertex = m_bldVertices[previousIndex];
                e->endVertex = m_bldVertices[i];
                e->left = f;
                if (!e->startVertex->edge)
                    e->startVertex->edge = e;
                if (!e->endVertex->edge)
                    e->endVertex->edge = e;
                it->second = e;
            } else {
                e = it->second;
                if (e->startVertex == m_bldVertices[previousIndex])
                    failBuild("two faces run an edge the same way");
                if (e->right)
                    failBuild("more than two faces share an edge");
                if (e->left == f)
                    failBuild("a face runs an edge twice");
                e->right = f;
            }
            if (!f->edge)
                f->edge = e;
            if (previous) {
                WEEdge*& succ = (f == previous->left ? previous->leftNext : previous->rightNext);
                if (succ)
                    failBuild("a face runs an edge twice");
                succ = e;
                (f == e->left ? e->leftPrev : e->rightPrev) = previous;
            } else {
                first = e;
            }
            previousIndex = i;
            previous = e;
        }
        WEEdge*& firstPrev = (f == first->left ? first->leftPrev : first->rightPrev);
        WEEdge*& lastNext = (f == previous->left ? previous->leftNext : previous->rightNext);
        if (firstPrev || lastNext)
            failBuild("a face runs an edge twice");
        firstPrev = previous;
        lastNext = first;
    }
    // The loops above fill every wing of an edge's faces; boundary edges get their hole links.
    for (WEEdge* e = m_edges; e; e = e->next)
        if (!e->right) {
            e->rightNext = boundaryAround(e, e->startVertex, false);
            e->rightPrev = boundaryAround(e, e->endVertex, true);
        }
    clearBuildTables();
}

template <class VA, class EA, class FA, class B>
void WEMesh<VA, EA, FA, B>::copyFrom(const WEMesh& source, bool selectedOnly)
{
    // The copy is built from the selected faces' loops in face-list order, each loop starting at
    // its face's edge, so the image of a face's edge is the image face's edge. Vertices get their
    // images in the order the loops reach them.
    std::vector<const WEFace*> selected;
    for (const WEFace* f = source.m_faces; f; f = f->next)
        if (!selectedOnly || f->mark)
            selected.push_back(f);
    std::unordered_map<const WEVertex*, int> indexOf;
    std::vector<std::vector<int>> loops(selected.size());
    for (std::size_t k = 0; k < selected.size(); ++k) {
        const WEFace* f = selected[k];
        forEachEdge(f, [&](const WEEdge* e) {
            const WEVertex* v = endIn(e, f);
            auto [it, isNew] = indexOf.try_emplace(v, static_cast<int>(m_bldVertices.size()));
            if (isNew)
                addVertex(v->attr);
            loops[k].push_back(it->second);
        });
    }
    if (selected.empty())
        throw std::logic_error("copy of a mesh without selected faces");
    for (std::size_t k = 0; k < selected.size(); ++k) {
        WEFace* f = beginFace();
        f->attr = selected[k]->attr;
        // The loop runs from the end of the source face's edge round to its start, so build()
        // makes the edge from the last corner to the first, that edge's image, the face's edge.
        for (int index : loops[k])
            addFaceVertex(index);
        endFace();
    }
    build();
}

} // namespace Tk3D::WingedEdge
