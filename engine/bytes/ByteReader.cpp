/*
 * Turns a failed read into an exception. The reader's templates pass raise the figures of the
 * failure; it words the message if there is none, offers the failure to the format's handler, and
 * throws CByteReadError if that handler is absent or returns.
 */
#include "engine/bytes/ByteReader.h"

#include <utility>

namespace Tk3D {

namespace {

std::string plural(uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string wording(const CByteFailure& f)
{
    switch (f.fault) {
    case ByteFault::Truncated:
        return plural(f.count, "byte", "bytes") + " needed, " + plural(f.remaining, "byte", "bytes") + " left";
    case ByteFault::PastEnd:
        // For PastEnd, count carries the requested position, not an amount.
        return "position " + std::to_string(f.count) + " is past the end (" + plural(f.size, "byte", "bytes") + ")";
    case ByteFault::ArrayTooLong:
        return "array of " + plural(f.count, "element", "elements") + " of " + plural(f.elementSize, "byte", "bytes") +
               " runs past the end (" + plural(f.remaining, "byte", "bytes") + " left)";
    case ByteFault::CountTooLarge:
        return std::string(f.what ? f.what : "element") + " count " + std::to_string(f.count) +
               " exceeds the remaining bytes (" + plural(f.remaining, "byte", "bytes") + " left, at least " +
               plural(f.elementSize, "byte", "bytes") + " each)";
    case ByteFault::StringWithoutEnd:
        return "string without an ending zero byte";
    case ByteFault::Format:
        break;
    }
    // Reached by a Format failure whose own message is empty.
    return "malformed data";
}

} // namespace

// The bare message is kept apart from what(), which adds the position.
CByteReadError::CByteReadError(const std::string& message, size_t position)
    : std::runtime_error(message + " at byte " + std::to_string(position)), m_message(message), m_position(position)
{
}

namespace BytesImpl {

void raise(ByteFailHandler handler, void* context, CByteFailure failure)
{
    // A format's own message is kept.
    if (failure.message.empty())
        failure.message = wording(failure);
    if (handler)
        handler(context, failure);
    throw CByteReadError(failure.message, failure.position);
}

} // namespace BytesImpl

} // namespace Tk3D
