// Mapped memory over bytes held in memory, standing in for a mapped resource in tests. Like a
// resource it is read-only. Its child views share the bytes and two counts with it: how often the
// data was read and how often a view was released.
//
//   auto file = makeJ<Testing::CMemoryMapping>(bytes, "ball.tga");
//   ... code under test maps and reads it ...
//   EXPECT_EQ(file->unmaps(), 1);
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/resource/MappedMemory_win.h"

namespace Tk3D::Testing {

class CMemoryMapping : public JMappedMemory {
public:
    explicit CMemoryMapping(std::vector<uint8_t> bytes, std::string name = "memory")
        : m_shared(std::make_shared<Shared>(Shared{std::move(bytes)})), m_size(uint32_t(m_shared->bytes.size())),
          m_name(std::move(name))
    {
    }
    CMemoryMapping(const std::string& text, std::string name)
        : CMemoryMapping(std::vector<uint8_t>(text.begin(), text.end()), std::move(name))
    {
    }

    uint32_t getSize() const override { return m_size; }
    // A view of (offset, size) sharing the bytes and the counts; outside this view it throws
    // std::out_of_range.
    JPtr<JMappedMemory> createChild(uint32_t offset, uint32_t size) override
    {
        if (offset > m_size || size > m_size - offset)
            throw std::out_of_range("child view outside the memory mapping '" + m_name + "'");
        JPtr<CMemoryMapping> child = makeJ<CMemoryMapping>(*this);
        child->m_offset = m_offset + offset;
        child->m_size = size;
        return JPtr<JMappedMemory>(child.get());
    }
    std::string getName() const override { return m_name; }
    // Null for an empty view.
    const uint8_t* getData() const override
    {
        ++m_shared->reads;
        return m_size ? m_shared->bytes.data() + m_offset : nullptr;
    }
    // Read-only, as resources are: asking for a view to write to throws std::logic_error.
    uint8_t* getData() override { throw std::logic_error("the memory mapping '" + m_name + "' is read-only"); }
    void unmap() override { ++m_shared->unmaps; }

    // Of this mapping and all its views together.
    int reads() const { return m_shared->reads; }
    int unmaps() const { return m_shared->unmaps; }

private:
    struct Shared {
        std::vector<uint8_t> bytes;
        int reads = 0;
        int unmaps = 0;
    };

    std::shared_ptr<Shared> m_shared;
    uint32_t m_offset = 0;
    uint32_t m_size;
    std::string m_name;
};

} // namespace Tk3D::Testing
