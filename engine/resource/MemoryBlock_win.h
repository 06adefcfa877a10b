// Mapped memory over bytes held in memory: the data blocks of scenes that a program builds itself
// (the mesh data of model groups, collision data) before it saves them, and windows of such a
// block. The bytes are shared by the block and all its windows and live as long as any of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/resource/MappedMemory_win.h"

namespace Tk3D {

class JMemoryBlock : public JMappedMemory {
public:
    // Blocks of 4 GB and more are refused (std::length_error), as for mapped files.
    explicit JMemoryBlock(std::vector<uint8_t> bytes, std::string name = "memory");

    uint32_t getSize() const override { return m_size; }
    // A window sharing the bytes; size 0 reaches to the end of this block. A window that does not
    // lie inside the block throws std::out_of_range.
    JPtr<JMappedMemory> createChild(uint32_t offset, uint32_t size) override;
    std::string getName() const override { return m_name; }
    // Null for an empty block.
    const uint8_t* getData() const override;
    uint8_t* getData() override;

private:
    JMemoryBlock(std::shared_ptr<std::vector<uint8_t>> bytes, uint32_t offset, uint32_t size, std::string name);

    std::shared_ptr<std::vector<uint8_t>> m_bytes;
    uint32_t m_offset = 0;
    uint32_t m_size = 0;
    std::string m_name;
};

} // namespace Tk3D
