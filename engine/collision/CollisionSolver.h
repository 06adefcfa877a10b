// The collision solver: collision tests between registered scene nodes, one encounter per pair of
// nodes, and the contacts of each solve sorted by their key.
//
//   JCollisionSolver* solver = JCollisionSolver::create();
//   solver->addObject(table, false);
//   solver->addObject(ball, true);            // paired with every node registered before it
//   if (solver->solve())
//       for (const JCollisionObject::ColInfo& c : solver->contacts()) ...
//   JCollisionSolver::release(solver);
//
// Contracts:
// - An encounter owns the query context of its pair: the pair cache (one JCollisionObject::Encounter
//   per pair of hulls) lives in it, and it is made current while the pair is tested. The encounter
//   depends on the collision objects of both nodes (and their data), so a change of any of them
//   empties the cache: the pair's next contacts count as new.
// - solve() advances the solver's solve serial, which is its encounters' query stamp during that
//   solve; a hull pair in contact at two consecutive solves gets key (depth) -1 the second
//   time, a new contact its distance (0 or more). Contacts are sorted by key, ascending.
// - One solve runs at a time (main thread). Outside solve() no query context of a solver is current.
// - Nodes and pairs are kept by counted references. A pair of one node with itself is a programming
//   error (std::invalid_argument); removing what is not there does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/collision/CollisionObject.h"

namespace Tk3D {

class JCollisionObject::JEncounter : public JNodeComponent {
public:
    // The pair, lower address first.
    JEncounter(JNode* p, JNode* q);
    ~JEncounter() override;

    // Registers with the collision objects of both nodes (each node's own and its descendants').
    void validate() override;
    // Leaves the objects' dependant lists and empties the cache, then spreads the change.
    void onInvalidate() override;
    // Encounters are not cloned.
    void clone(JPtr<JSceneGraphObject>& result, CloneMap* map) override { result = nullptr; }
    using JSceneGraphObject::clone;

    // The node pair test with this encounter's context current: non-zero when the pair collided.
    // With the engine's collision mask set, a first node whose mask 2 shares no bit with it is not
    // tested. Contacts are appended to the context's results (during a solve: the solver's
    // contacts), the hull pairs' records go to its cache, stamped with its query stamp (during a
    // solve: the solver's serial).
    int test();

    JNode* first() const { return m_first.get(); }
    JNode* second() const { return m_second.get(); }
    const collisionQueryContext& context() const { return m_context; }
    // The number of contacts the context's bound dropped in the last test.
    std::size_t droppedContacts() const { return m_context.droppedResults; }

private:
    friend class JCollisionSolver;
    void leaveSources();
    // Recomputes the cached world matrices of the collision objects that the cache names.
    void refreshObjects();

    collisionQueryContext m_context;
    JPtr<JNode> m_first;
    JPtr<JNode> m_second;
    // The components this encounter registered with, and the collision objects among them.
    std::vector<JPtr<JNodeComponent>> m_sources;
    std::vector<JCollisionObject*> m_objects;
};

class JCollisionSolver : public JClass {
public:
    using JClass::release;

    // A new solver, kept in the set of all solvers until release().
    static JCollisionSolver* create();
    // Drops the set's reference (the solver ends unless someone else holds it); while the program
    // exits, does nothing: the set is going away by itself.
    static void release(JCollisionSolver* solver);
    // The solvers that create() made and release() has not dropped.
    static std::size_t solverCount();

    // Registers the node; with pairWithAll, first pairs it with every node registered so far.
    void addObject(JNode* node, bool pairWithAll);
    // Unregisters the node's first entry, then removes every encounter that names it.
    void removeObject(JNode* node);
    void addPair(JNode* a, JNode* b);
    void removePair(JNode* a, JNode* b);

    // Tests every encounter (in address order) and sorts the contacts; non-zero when any pair
    // collided.
    int solve();

    const std::vector<JCollisionObject::ColInfo>& contacts() const { return m_contacts; }
    const std::vector<JPtr<JNode>>& objects() const { return m_nodes; }
    std::size_t encounterCount() const { return m_encounters.size(); }
    // The encounter of the pair (either order), or null.
    JCollisionObject::JEncounter* findEncounter(JNode* a, JNode* b) const;
    // The serial of this solver's last solve: the query stamp of its encounters during it. The
    // first solve has serial 2, so that a pair's first contact (its record stamped 0) counts as new.
    uint32_t solveSerial() const { return m_serial; }
    // Contacts left out of the last solve because the list was full.
    std::size_t droppedContacts() const { return m_dropped; }

private:
    JCollisionSolver() = default;
    static std::pair<JNode*, JNode*> pairKey(JNode* a, JNode* b);
    void insertEncounter(JNode* a, JNode* b);

    std::vector<JPtr<JNode>> m_nodes;
    struct CByAddress {
        bool operator()(const JPtr<JCollisionObject::JEncounter>& a, const JPtr<JCollisionObject::JEncounter>& b) const
        {
            return std::less<JCollisionObject::JEncounter*>()(a.get(), b.get());
        }
    };
    std::set<JPtr<JCollisionObject::JEncounter>, CByAddress> m_encounters;
    std::map<std::pair<JNode*, JNode*>, JCollisionObject::JEncounter*> m_byPair;
    std::vector<JCollisionObject::ColInfo> m_contacts;
    uint32_t m_serial = 1;
    std::size_t m_dropped = 0;
};

// Sorts contacts by key, ascending: ranges of more than eight by a quicksort on an explicit stack
// (middle element as pivot, the smaller part first), smaller ranges by a selection sort from the
// end. Not stable.
void sortContacts(std::vector<JCollisionObject::ColInfo>& contacts);

} // namespace Tk3D
