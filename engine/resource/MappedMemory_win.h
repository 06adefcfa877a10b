// A counted, named block of mapped bytes: every resource and every structured text is read from
// one. Views are mapped on the first request for the data and can be unmapped and mapped again.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/JComClass_win.h"

namespace Tk3D {

class JMappedMemory : public JComClass {
public:
    virtual uint32_t getSize() const = 0;
    // A window (offset, size) of this memory; it must lie inside it.
    virtual JPtr<JMappedMemory> createChild(uint32_t offset, uint32_t size) = 0;
    virtual std::string getName() const = 0;
    // The first byte, read-only; null for empty memory.
    virtual const uint8_t* getData() const = 0;
    // The first byte, for writing; fails on memory opened read-only.
    virtual uint8_t* getData() = 0;
    virtual void unmap() {}
    // Maps the view at a requested base address, where supported.
    virtual void mapAt(void* base) {}
};

// Releases the memory's view at the end of a read, also when the read fails.
class CViewRelease {
public:
    explicit CViewRelease(JMappedMemory& memory) : m_memory(memory) {}
    ~CViewRelease() { m_memory.unmap(); }
    CViewRelease(const CViewRelease&) = delete;
    CViewRelease& operator=(const CViewRelease&) = delete;

private:
    JMappedMemory& m_memory;
};

} // namespace Tk3D
