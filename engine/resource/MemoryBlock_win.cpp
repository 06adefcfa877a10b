/*
 * Presents a shared vector of bytes as mapped memory. A window holds the same vector and differs
 * only in offset and size, so making one copies no bytes, and a write through one block shows in
 * every block that overlaps it.
 */
#include "engine/resource/MemoryBlock_win.h"

#include <stdexcept>

namespace Tk3D {

namespace {

uint32_t checkedSize(std::size_t size)
{
    if (size > UINT32_MAX)
        throw std::length_error("Tk3D::JMemoryBlock: a block of " + std::to_string(size) + " bytes is 4 GB or more");
    return uint32_t(size);
}

} // namespace

JMemoryBlock::JMemoryBlock(std::vector<uint8_t> bytes, std::string name)
    : m_size(checkedSize(bytes.size())), m_name(std::move(name))
{
    // Moved here and not in the initializer list: m_bytes is declared before m_size, so it would
    // empty the vector before its size was taken.
    m_bytes = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
}

JMemoryBlock::JMemoryBlock(std::shared_ptr<std::vector<uint8_t>> bytes, uint32_t offset, uint32_t size,
                           std::string name)
    : m_bytes(std::move(bytes)), m_offset(offset), m_size(size), m_name(std::move(name))
{
}

JPtr<JMappedMemory> JMemoryBlock::createChild(uint32_t offset, uint32_t size)
{
    // Compares by subtraction because offset + size could wrap in 32 bits. Of 100 bytes, offset 40
    // allows a size of 60 but not 61.
    if (offset > m_size || size > m_size - offset)
        throw std::out_of_range("Tk3D::JMemoryBlock: a window of " + std::to_string(size) + " bytes at " +
                                std::to_string(offset) + " does not lie inside " + std::to_string(m_size) + " bytes");
    if (size == 0)
        size = m_size - offset;
    return JPtr<JMappedMemory>(new JMemoryBlock(m_bytes, m_offset + offset, size, m_name));
}

const uint8_t* JMemoryBlock::getData() const
{
    return m_size ? m_bytes->data() + m_offset : nullptr;
}

uint8_t* JMemoryBlock::getData()
{
    return m_size ? m_bytes->data() + m_offset : nullptr;
}

} // namespace Tk3D
