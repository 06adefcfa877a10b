// Mapped memory held in memory, for tests of code that reads mapped files: a named block of bytes
// whose child views share them, counting how often the views are unmapped.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/resource/MappedMemory_win.h"

namespace Tk3D::Testing {

class JMemoryFile : public JMappedMemory {
public:
    JMemoryFile(std::string name, std::vector<uint8_t> bytes)
        : m_name(std::move(name)), m_bytes(std::make_shared<std::vector<uint8_t>>(std::move(bytes))),
          m_size(uint32_t(m_bytes->size())), m_unmaps(std::make_shared<int>(0))
    {
    }

    uint32_t getSize() const override { return m_size; }
    // A view of (offset, size) sharing the bytes and the unmap count; outside the block it throws
    // std::out_of_range.
    JPtr<JMappedMemory> createChild(uint32_t offset, uint32_t size) override
    {
        if (offset > m_size || size > m_size - offset)
            throw std::out_of_range("child view outside the memory file");
        auto child = makeJ<JMemoryFile>(*this);
        child->m_offset = m_offset + offset;
        child->m_size = size;
        return JPtr<JMappedMemory>(child.get());
    }
    std::string getName() const override { return m_name; }
    const uint8_t* getData() const override { return m_size ? m_bytes->data() + m_offset : nullptr; }
    uint8_t* getData() override { return m_size ? m_bytes->data() + m_offset : nullptr; }
    void unmap() override { ++*m_unmaps; }

    // Unmaps of this block and all its views.
    int unmaps() const { return *m_unmaps; }

private:
    std::string m_name;
    std::shared_ptr<std::vector<uint8_t>> m_bytes;
    uint32_t m_offset = 0;
    uint32_t m_size;
    std::shared_ptr<int> m_unmaps;
};

} // namespace Tk3D::Testing
