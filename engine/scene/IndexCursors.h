// Positions of walks over a vector that may change while they run. A walk keeps an index, not an
// iterator; when an entry is erased, every running walk whose index lies past it moves back by one,
// so that no entry is skipped or visited twice. Walks may nest (a walk can start another walk over
// the same vector).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Tk3D {

class CIndexCursors {
public:
    CIndexCursors() = default;
    // Running walks belong to the object they walk; a copy starts without any.
    CIndexCursors(const CIndexCursors&) {}
    CIndexCursors& operator=(const CIndexCursors&) { return *this; }

    // One walk: `index` is the position of the next entry to visit.
    class Walk {
    public:
        explicit Walk(CIndexCursors& owner, std::size_t start = 0) : index(start), m_owner(owner)
        {
            m_owner.m_active.push_back(&index);
        }
        ~Walk()
        {
            auto& a = m_owner.m_active;
            a.erase(std::find(a.begin(), a.end(), &index));
        }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

        std::size_t index;

    private:
        CIndexCursors& m_owner;
    };

    // The entry at `erasedIndex` was removed from the vector.
    void erased(std::size_t erasedIndex)
    {
        for (std::size_t* cursor : m_active)
            if (*cursor > erasedIndex)
                --*cursor;
    }

    // An entry was inserted at `insertedIndex`: walks that had passed that place move on by one, so
    // that they neither visit an entry twice nor skip one.
    void inserted(std::size_t insertedIndex)
    {
        for (std::size_t* cursor : m_active)
            if (*cursor > insertedIndex)
                ++*cursor;
    }

    bool walking() const { return !m_active.empty(); }

private:
    std::vector<std::size_t*> m_active;
};

} // namespace Tk3D
