// The bytes a host reads from a connection it accepted, up to its first frame, which must be a
// hello: never a byte past that frame (what follows is the connection's), and no more than a
// hello may have. Portable and host-tested.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dplay8/Wire.h"

namespace Tk3D::Net {

// A first frame of another type, in words (for the log).
std::string frameBeforeHelloText(uint8_t type);

class CHelloReader {
public:
    enum class Status {
        NeedMore, // read up to wanted() bytes more
        Hello,    // the hello is whole: frame() and hello()
        Refused,  // the bytes cannot begin a hello: refusal()
    };

    // How many bytes to read next: never past the end of the first frame; 0 once decided.
    size_t wanted() const;
    // Takes bytes read (at most wanted() of them).
    Status add(std::span<const uint8_t> bytes);
    Status status() const { return m_status; }
    // Bytes taken so far.
    size_t received() const { return m_received; }

    // After Hello: the frame (type byte and body) and what it decodes to.
    const std::shared_ptr<std::vector<uint8_t>>& frame() const { return m_frame; }
    const StreamFrame& decoded() const { return m_decoded; }
    // After Refused: why, in words.
    const std::string& refusal() const { return m_refusal; }

private:
    CStreamAssembler m_assembler;
    Status m_status = Status::NeedMore;
    size_t m_received = 0;
    std::shared_ptr<std::vector<uint8_t>> m_frame;
    StreamFrame m_decoded;
    std::string m_refusal;
};

} // namespace Tk3D::Net
