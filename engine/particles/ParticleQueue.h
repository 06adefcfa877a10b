// The particles of a system in birth order: a ring buffer that appends at the new end, removes at
// the old end and keeps its room, so that a system at a steady rate allocates nothing once its
// buffer has grown (a std::deque allocates and frees blocks as it moves).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "engine/particles/Particle.h"

namespace Tk3D {

class CParticleQueue {
public:
    template <class Queue, class Value>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CParticle;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Iterator(Queue* queue, std::size_t index) : m_queue(queue), m_index(index) {}
        reference operator*() const { return (*m_queue)[m_index]; }
        pointer operator->() const { return &(*m_queue)[m_index]; }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_index == o.m_index; }
        bool operator!=(const Iterator& o) const { return m_index != o.m_index; }

    private:
        Queue* m_queue;
        std::size_t m_index;
    };
    using iterator = Iterator<CParticleQueue, CParticle>;
    using const_iterator = Iterator<const CParticleQueue, const CParticle>;

    CParticleQueue() = default;
    CParticleQueue(std::initializer_list<CParticle> particles)
    {
        for (const CParticle& p : particles)
            push_back(p);
    }

    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_slots.size(); }

    // Oldest first: index 0 is the oldest.
    CParticle& operator[](std::size_t i) { return m_slots[slot(i)]; }
    const CParticle& operator[](std::size_t i) const { return m_slots[slot(i)]; }
    CParticle& front() { return (*this)[0]; }
    const CParticle& front() const { return (*this)[0]; }
    CParticle& back() { return (*this)[m_size - 1]; }
    const CParticle& back() const { return (*this)[m_size - 1]; }

    // A default particle at the new end; the room doubles when it is full.
    CParticle& emplace_back()
    {
        if (m_size == m_slots.size())
            grow();
        CParticle& p = m_slots[slot(m_size)];
        p = CParticle();
        ++m_size;
        return p;
    }
    void push_back(const CParticle& p) { emplace_back() = p; }
    // Removes the oldest (the queue must not be empty).
    void pop_front()
    {
        m_head = slot(1);
        --m_size;
    }
    // Empties the queue; the room stays.
    void clear()
    {
        m_head = 0;
        m_size = 0;
    }

    iterator begin() { return {this, 0}; }
    iterator end() { return {this, m_size}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_size}; }

private:
    std::size_t slot(std::size_t i) const
    {
        const std::size_t s = m_head + i;
        return s < m_slots.size() ? s : s - m_slots.size();
    }
    void grow()
    {
        std::vector<CParticle> bigger(m_slots.empty() ? 64 : 2 * m_slots.size());
        for (std::size_t i = 0; i < m_size; ++i)
            bigger[i] = (*this)[i];
        m_slots.swap(bigger);
        m_head = 0;
    }

    std::vector<CParticle> m_slots;
    std::size_t m_head = 0;
    std::size_t m_size = 0;
};

} // namespace Tk3D
