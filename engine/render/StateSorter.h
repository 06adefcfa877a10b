// Collects the frame's opaque work as batches, each preceded by the states it needs, and at flush
// regroups them so that a state shared by several batches is applied once for all of them.
#pragma once

#include <cstdint>
#include <vector>

namespace Tk3D {

class CStateSorter {
public:
    struct CMLE;

    // A device state (a texture on a stage, a shader, ...). The four bookkeeping fields belong to
    // the sorter; a state object may be filed many times per frame and is never owned by it.
    class CState {
    public:
        virtual ~CState() = default;
        virtual void apply() = 0;

    private:
        friend class CStateSorter;
        int32_t count = 0;     // further occurrences after the first, in the current pass
        float weight = 0.0f;   // accumulated weight in the current pass
        CMLE* group = nullptr; // the node heading this state's group in the current pass
        uint32_t stamp = 0;    // the pass that last counted this state (0: none)
    };

    // Something that draws, relying on the states filed before it.
    class IBatch {
    public:
        virtual ~IBatch() = default;
        virtual void draw() = 0;
    };

    enum Kind : uint32_t { State = 0, GroupHead = 2, Batch = 3 };

    struct CMLE {
        uint32_t kind;
        CMLE* next; // valid only during a flush
        union {
            CState* state; // kinds 0 and 2 (null for the root)
            IBatch* batch; // kind 3
        };
    };

    CStateSorter();
    CStateSorter(const CStateSorter&) = delete;
    CStateSorter& operator=(const CStateSorter&) = delete;

    // For each batch, first add every state it needs, then the batch. Neither is owned; both must
    // stay alive until the next flush.
    void addState(CState* state);
    void addBatch(IBatch* batch);
    bool isEmpty() const { return m_nodes.size() <= 1; }

    // Applies every filed state and draws every filed batch, then starts over with an empty root.
    void flush();

    // Completed flushes; batches that gather several items per frame compare it to file
    // themselves once per flush cycle.
    int32_t flushCount() const { return m_flushCount; }

    // Shared by all sorters: every grouping pass gets a value no earlier pass had.
    static uint32_t passGeneration;

private:
    void reset();
    static void sortPass(CMLE* head);

    std::vector<CMLE> m_nodes;
    int32_t m_flushCount = -1;
};

} // namespace Tk3D
