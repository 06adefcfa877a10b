#include "engine/render/StateSorter.h"

#include <cassert>
#include <cstddef>

namespace Tk3D {

uint32_t CStateSorter::passGeneration = 1;

CStateSorter::CStateSorter()
{
    reset();
}

void CStateSorter::reset()
{
    m_nodes.resize(1); // keeps the capacity for the next frame
    m_nodes[0].kind = GroupHead;
    m_nodes[0].next = nullptr;
    m_nodes[0].state = nullptr;
    ++m_flushCount;
}

void CStateSorter::addState(CState* state)
{
    CMLE node{State, nullptr, {}};
    node.state = state;
    m_nodes.push_back(node);
}

void CStateSorter::addBatch(IBatch* batch)
{
    CMLE node{Batch, nullptr, {}};
    node.batch = batch;
    m_nodes.push_back(node);
}

void CStateSorter::flush()
{
    // Links are made only now: the array may have moved while items were added.
    for (std::size_t i = 0; i + 1 < m_nodes.size(); ++i)
        m_nodes[i].next = &m_nodes[i + 1];
    m_nodes.back().next = nullptr;

    sortPass(&m_nodes[0]);

    for (CMLE* n = m_nodes[0].next; n; n = n->next) {
        if (n->kind == Batch) {
            n->batch->draw();
        } else {
            n->state->apply();
            if (n->kind == GroupHead)
                sortPass(n); // regroups the runs under this head; n->next may change
        }
    }
    reset();
}

// Groups the runs of the segment after `head` (up to the next group head) under their heaviest
// shared state. A run is a sequence of state nodes closed by one batch node.
void CStateSorter::sortPass(CMLE* head)
{
    const uint32_t generation = ++passGeneration;

    // Count the occurrences of each state in the segment.
    for (CMLE* n = head->next; n && n->kind != GroupHead; n = n->next) {
        if (n->kind != State)
            continue;
        CState* s = n->state;
        if (s->stamp == generation) {
            ++s->count;
        } else {
            s->count = 0;
            s->weight = 0.0f;
            s->group = nullptr;
            s->stamp = generation;
        }
    }

    // Weigh: each run shares one unit among its states in proportion to how often they recur.
    for (CMLE* n = head->next; n && n->kind != GroupHead;) {
        CMLE* first = n;
        int32_t sum = 0;
        while (n && n->kind == State) {
            sum += n->state->count;
            n = n->next;
        }
        if (sum > 0)
            for (CMLE* s = first; s != n; s = s->next)
                s->state->weight += static_cast<float>(s->state->count) / static_cast<float>(sum);
        if (n && n->kind == Batch)
            n = n->next;
    }

    // Group the runs.
    CMLE* p = head; // the node before the current run
    while (p->next && p->next->kind != GroupHead) {
        CMLE* first = p->next;
        if (first->kind == Batch) { // a run without states stays in place
            p = first;
            continue;
        }
        // Find the run's closing batch and its heaviest state (first strict maximum above 0).
        CMLE* best = nullptr;
        CMLE* beforeBest = nullptr;
        float bestWeight = 0.0f;
        CMLE* before = p;
        CMLE* e = first;
        for (; e && e->kind == State; before = e, e = e->next) {
            if (e->state->weight > bestWeight) {
                best = e;
                beforeBest = before;
                bestWeight = e->state->weight;
            }
        }
        if (!e || e->kind != Batch) {
            assert(!"a run of states must be closed by a batch");
            return; // leave the unclosed states in place: they are applied by the walk
        }
        if (!best) {
            p = e;
            continue;
        }
        beforeBest->next = best->next; // unlink the heaviest state from its run
        if (CMLE* h = best->state->group) {
            // Join the existing group: the rest of the run moves to directly after its head, and
            // the unlinked state node is dropped (the head applies the same state).
            CMLE* rest = p->next;
            CMLE* afterRun = e->next;
            e->next = h->next;
            h->next = rest;
            p->next = afterRun;
        } else {
            // Found a group headed by the unlinked state, placed directly before the run.
            best->kind = GroupHead;
            best->next = p->next;
            p->next = best;
            best->state->group = best;
            p = e;
        }
    }
}

} // namespace Tk3D
