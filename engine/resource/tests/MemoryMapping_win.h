// Mapped memory over bytes held in memory, standing in for a mapped resource in tests. It counts
// how often its view was released.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/resource/MappedMemory_win.h"

namespace Tk3D::Testing {

class CMemoryMapping : public JMappedMemory {
public:
    explicit CMemoryMapping(std::vector<uint8_t> bytes, std::string name = "memory")
        : m_bytes(std::move(bytes)), m_name(std::move(name))
    {
    }
    CMemoryMapping(const std::string& text, std::string name)
        : CMemoryMapping(std::vector<uint8_t>(text.begin(), text.end()), std::move(name))
    {
    }

    uint32_t getSize() const override { return uint32_t(m_bytes.size()); }
    JPtr<JMappedMemory> createChild(uint32_t, uint32_t) override { return nullptr; }
    std::string getName() const override { return m_name; }
    const uint8_t* getData() const override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    uint8_t* getData() override { return nullptr; } // read-only, as resources are
    void unmap() override { ++unmaps; }

    int unmaps = 0;

private:
    std::vector<uint8_t> m_bytes;
    std::string m_name;
};

} // namespace Tk3D::Testing
