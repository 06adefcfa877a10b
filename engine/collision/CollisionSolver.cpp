/*
 * Keeps pairs of nodes to be tested against each other and gathers their contacts into one list
 * sorted by depth. A solver owns its encounters in a set and finds them through a map keyed by the
 * address-ordered pair, so the two must change together. solve() lends its contact list to each
 * encounter in turn, stamps the encounter's context with the pass number and runs its test. An
 * encounter has its own query context and drops the pair cache when it is invalidated.
 */
#include "engine/collision/CollisionSolver.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "engine/scene/SceneQueries.h"

namespace Tk3D {

namespace {

struct CSolverLess {
    bool operator()(const JPtr<JCollisionSolver>& a, const JPtr<JCollisionSolver>& b) const
    {
        // std::less gives a total order over unrelated pointers, which the built-in < does not
        // promise.
        return std::less<JCollisionSolver*>()(a.get(), b.get());
    }
};

// Every solver made by create() and not yet released.
std::set<JPtr<JCollisionSolver>, CSolverLess>& allSolvers()
{
    static std::set<JPtr<JCollisionSolver>, CSolverLess> solvers;
    return solvers;
}

void checkDistinct(JNode* a, JNode* b)
{
    if (!a || !b || a == b)
        throw std::invalid_argument("a collision pair needs two different nodes");
}

int compareContacts(const JCollisionObject::ColInfo& a, const JCollisionObject::ColInfo& b)
{
    return a.depth < b.depth ? -1 : a.depth > b.depth ? 1 : 0;
}

} // namespace

// --- JCollisionObject::JEncounter ------------------------------------------------------------------

JCollisionObject::JEncounter::JEncounter(JNode* p, JNode* q)
{
    checkDistinct(p, q);
    // Ordering by address makes (p, q) and (q, p) the same encounter, tested the same way round,
    // and matches pairKey.
    const bool pFirst = std::less<JNode*>()(p, q);
    m_first = pFirst ? p : q;
    m_second = pFirst ? q : p;
}

JCollisionObject::JEncounter::~JEncounter()
{
    leaveSources();
}

void JCollisionObject::JEncounter::validate()
{
    CollisionObjectSet objects;
    m_first->collectCollisionObjects(objects);
    m_second->collectCollisionObjects(objects);
    for (JCollisionObject* object : objects) {
        // Only sources for which the call returned true are noted; leaveSources later undoes the
        // link for just these.
        if (object->addStructuralDependant(this)) {
            m_sources.push_back(object);
            m_objects.push_back(object);
        }
        // New data gives the object new hulls: the cache's records would name hulls that are gone.
        if (JData* data = object->getData())
            if (data->addStructuralDependant(this))
                m_sources.push_back(data);
    }
}

void JCollisionObject::JEncounter::onInvalidate()
{
    leaveSources();
    // Cache keys hold hull addresses; a new hull could land at an old address and pick up another
    // hull's state.
    m_context.pairCache.clear();
    JNodeComponent::onInvalidate();
}

void JCollisionObject::JEncounter::leaveSources()
{
    for (const JPtr<JNodeComponent>& source : m_sources)
        source->removeStructuralDependant(this);
    m_sources.clear();
    m_objects.clear();
}

int JCollisionObject::JEncounter::test()
{
    setChanged(false);
    int result = 0;
    {
        CCollisionQueryScope scope(m_context);
        // A scene mask of 0 lets the pair through; otherwise the first node's mask must share a
        // bit with it. A scene mask of 4 against a node mask of 3 shares none, so the result stays
        // 0 without a test.
        const unsigned long mask = sceneQueries().collisionMask;
        if (mask == 0 || (m_first->getMask(2) & mask) != 0)
            result = m_first->collidesWith(m_second.get());
    }
    refreshObjects();
    return result;
}

void JCollisionObject::JEncounter::refreshObjects()
{
    if (m_context.pairCache.empty())
        return;
    std::unordered_set<uintptr_t> named;
    for (const auto& entry : m_context.pairCache) {
        named.insert(entry.first.words[2]);
        named.insert(entry.first.words[3]);
    }
    for (JCollisionObject* object : m_objects)
        if (named.count(reinterpret_cast<uintptr_t>(object)))
            object->refreshWorldMatrix();
}

// --- JCollisionSolver --------------------------------------------------------------------------------

JCollisionSolver* JCollisionSolver::create()
{
    JPtr<JCollisionSolver> solver(new JCollisionSolver);
    allSolvers().insert(solver);
    return solver.get();
}

void JCollisionSolver::release(JCollisionSolver* solver)
{
    // The set is a function-local static and is destroyed during exit, so a late release leaves it
    // alone.
    if (isExiting())
        return;
    allSolvers().erase(JPtr<JCollisionSolver>(solver));
}

std::size_t JCollisionSolver::solverCount()
{
    return allSolvers().size();
}

std::pair<JNode*, JNode*> JCollisionSolver::pairKey(JNode* a, JNode* b)
{
    return std::less<JNode*>()(a, b) ? std::make_pair(a, b) : std::make_pair(b, a);
}

void JCollisionSolver::insertEncounter(JNode* a, JNode* b)
{
    auto [it, isNew] = m_byPair.try_emplace(pairKey(a, b), nullptr);
    if (!isNew)
        return;
    JPtr<JCollisionObject::JEncounter> encounter = makeJ<JCollisionObject::JEncounter>(a, b);
    it->second = encounter.get();
    m_encounters.insert(encounter);
}

void JCollisionSolver::addObject(JNode* node, bool pairWithAll)
{
    if (!node)
        throw std::invalid_argument("a collision solver registers nodes, not null");
    // Pairing runs before the node joins the list. Nodes registered without pairing are still
    // partners for a later node that asks for it.
    if (pairWithAll)
        for (const JPtr<JNode>& other : m_nodes)
            if (other.get() != node)
                insertEncounter(node, other.get());
    m_nodes.push_back(node);
}

void JCollisionSolver::removeObject(JNode* node)
{
    auto it = std::find(m_nodes.begin(), m_nodes.end(), JPtr<JNode>(node));
    if (it != m_nodes.end())
        m_nodes.erase(it);
    for (auto e = m_encounters.begin(); e != m_encounters.end();) {
        if ((*e)->first() == node || (*e)->second() == node) {
            // The map entry goes first, because erasing from the set may destroy the encounter
            // whose nodes form the key.
            m_byPair.erase(pairKey((*e)->first(), (*e)->second()));
            e = m_encounters.erase(e);
        } else {
            ++e;
        }
    }
}

void JCollisionSolver::addPair(JNode* a, JNode* b)
{
    checkDistinct(a, b);
    insertEncounter(a, b);
}

void JCollisionSolver::removePair(JNode* a, JNode* b)
{
    checkDistinct(a, b);
    auto it = m_byPair.find(pairKey(a, b));
    if (it == m_byPair.end())
        return;
    // Keeps the encounter in hand past the erase below, which invalidates the iterator.
    JPtr<JCollisionObject::JEncounter> encounter(it->second);
    m_byPair.erase(it);
    m_encounters.erase(encounter);
}

JCollisionObject::JEncounter* JCollisionSolver::findEncounter(JNode* a, JNode* b) const
{
    auto it = m_byPair.find(pairKey(a, b));
    return it == m_byPair.end() ? nullptr : it->second;
}

int JCollisionSolver::solve()
{
    m_contacts.clear();
    m_dropped = 0;
    ++m_serial;
    int result = 0;
    // The solver's contacts are each encounter's result list while it is tested.
    for (const JPtr<JCollisionObject::JEncounter>& encounter : m_encounters) {
        collisionQueryContext& context = encounter->m_context;
        // The stamp grows by one per solve, so a contact from the preceding solve counts as
        // ongoing.
        context.queryStamp = m_serial;
        context.droppedResults = 0;
        // Swapping in the shared list makes maxResults a limit on the running total: with a limit
        // of 4096 and 4000 contacts gathered so far, this encounter can add 96.
        context.results.swap(m_contacts);
        try {
            result |= encounter->test();
        } catch (...) {
            context.results.swap(m_contacts);
            throw;
        }
        context.results.swap(m_contacts);
        m_dropped += context.droppedResults;
    }
    if (m_contacts.size() > 1)
        sortContacts(m_contacts);
    return result;
}

void sortContacts(std::vector<JCollisionObject::ColInfo>& contacts)
{
    if (contacts.size() < 2)
        return;
    using std::swap;
    struct CRange {
        std::ptrdiff_t lo, hi;
    };
    std::vector<CRange> pending;
    CRange range{0, std::ptrdiff_t(contacts.size()) - 1};
    for (;;) {
        const std::ptrdiff_t lo = range.lo, hi = range.hi;
        const std::ptrdiff_t size = hi - lo + 1;
        if (size > 8) {
            // The middle element becomes the pivot and waits at lo, which the swaps in the loop
            // below do not touch, so the reference to it stays good. i stops at a greater depth, j
            // at a smaller one. With nine equal depths i runs to 9 and j to 0, and both remaining
            // ranges are empty.
            swap(contacts[std::size_t(lo + size / 2)], contacts[std::size_t(lo)]);
            const JCollisionObject::ColInfo& pivot = contacts[std::size_t(lo)];
            std::ptrdiff_t i = lo, j = hi + 1;
            for (;;) {
                do
                    ++i;
                while (i <= hi && compareContacts(contacts[std::size_t(i)], pivot) <= 0);
                do
                    --j;
                while (j > lo && compareContacts(contacts[std::size_t(j)], pivot) >= 0);
                if (j < i)
                    break;
                swap(contacts[std::size_t(i)], contacts[std::size_t(j)]);
            }
            swap(contacts[std::size_t(lo)], contacts[std::size_t(j)]);
            // What lies between j and i equals the pivot and is already in place.
            const CRange left{lo, j - 1}, right{i, hi};
            const bool leftLarger = left.hi - left.lo > right.hi - right.lo;
            // Setting the larger part aside and going on with the smaller at least halves the
            // range in hand, which bounds pending by about log2 of the contact count.
            const CRange larger = leftLarger ? left : right, smaller = leftLarger ? right : left;
            if (larger.hi > larger.lo)
                pending.push_back(larger);
            if (smaller.hi > smaller.lo) {
                range = smaller;
                continue;
            }
        } else {
            // Short ranges use selection: the greatest depth goes to the top, then the top moves
            // down, so 3, -1, 2 becomes 2, -1, 3 and then -1, 2, 3.
            for (std::ptrdiff_t top = hi; top > lo; --top) {
                std::ptrdiff_t largest = lo;
                for (std::ptrdiff_t k = lo + 1; k <= top; ++k)
                    if (compareContacts(contacts[std::size_t(k)], contacts[std::size_t(largest)]) > 0)
                        largest = k;
                swap(contacts[std::size_t(largest)], contacts[std::size_t(top)]);
            }
        }
        if (pending.empty())
            return;
        range = pending.back();
        pending.pop_back();
    }
}

} // namespace Tk3D
