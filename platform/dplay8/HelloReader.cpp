/*
 * Gathers a new connection's bytes until its first frame other than a keep-alive can be judged.
 * Each add feeds the assembler and then takes out frames: keep-alives are passed over, a hello is
 * kept with its decoded form, and a bad length, an undecodable frame or another type is refused
 * with its reason. Hello and Refused are final.
 */
#include "platform/dplay8/HelloReader.h"

#include <algorithm>

namespace Tk3D::Net {

std::string frameBeforeHelloText(uint8_t type)
{
    return "a frame of type " + std::to_string(type) + " before its hello";
}

size_t CHelloReader::wanted() const
{
    return m_status == Status::NeedMore ? m_assembler.missing(kMaxHelloFrameBytes) : 0;
}

CHelloReader::Status CHelloReader::add(std::span<const uint8_t> bytes)
{
    if (m_status != Status::NeedMore)
        return m_status;
    // Bytes beyond wanted() are cut off and lost, so callers must not read more than that from the
    // socket.
    bytes = bytes.first(std::min(bytes.size(), wanted()));
    m_received += bytes.size();
    m_assembler.append(bytes);
    for (;;) {
        std::vector<uint8_t> frame;
        switch (m_assembler.next(frame, kMaxHelloFrameBytes)) {
        case CStreamAssembler::Status::NeedMore:
            // Still NeedMore here, also after a skipped keep-alive; wanted() then speaks of the
            // next frame.
            return m_status;
        case CStreamAssembler::Status::BadLength:
            m_refusal = m_assembler.refusedLengthText(kMaxHelloFrameBytes);
            return m_status = Status::Refused;
        case CStreamAssembler::Status::Frame:
            break;
        }
        auto bytesOfFrame = std::make_shared<std::vector<uint8_t>>(std::move(frame));
        WireError error;
        std::optional<StreamFrame> decoded = decodeStreamFrame(*bytesOfFrame, &error);
        if (!decoded) {
            m_refusal = refusedFrameText(bytesOfFrame->size(), error);
            return m_status = Status::Refused;
        }
        // A keep-alive says nothing; the hello may follow.
        if (std::holds_alternative<KeepAliveFrame>(*decoded))
            continue;
        if (!std::holds_alternative<HelloFrame>(*decoded)) {
            m_refusal = frameBeforeHelloText(bytesOfFrame->at(0));
            return m_status = Status::Refused;
        }
        m_frame = std::move(bytesOfFrame);
        m_decoded = std::move(*decoded);
        return m_status = Status::Hello;
    }
}

} // namespace Tk3D::Net
