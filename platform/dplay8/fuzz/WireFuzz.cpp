// Fuzz target of the peer layer's wire format: any input is either refused or decodes to fields
// that encode back to exactly the same bytes; the stream assembler never hands out a frame above
// its limit, whatever the chunks; a host reading a joiner's first bytes never takes a byte past
// its first frame, and decides on a hello no larger than a hello may be.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/dplay8/HelloReader.h"
#include "platform/dplay8/Wire.h"

namespace {

using namespace Tk3D::Net;

std::vector<uint8_t> reencode(const StreamFrame& frame)
{
    return std::visit(
        [](const auto& f) -> std::vector<uint8_t> {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, DataFrame>) {
                const std::span<const uint8_t> parts[] = {f.payload};
                return encodeDataFrame(f.sender, f.target, f.flags, parts);
            } else {
                return encodeFrame(f);
            }
        },
        frame);
}

void checkFrame(std::span<const uint8_t> bytes)
{
    const std::optional<StreamFrame> frame = decodeStreamFrame(bytes);
    if (!frame)
        return;
    const std::vector<uint8_t> again = reencode(*frame);
    if (again.size() != bytes.size() + kStreamLengthBytes ||
        !std::equal(bytes.begin(), bytes.end(), again.begin() + kStreamLengthBytes))
        std::abort();
}

// The bytes as a joiner's first bytes, read as the host reads them: at most what the reader
// wants each time, in uneven chunks.
void readHello(std::span<const uint8_t> input)
{
    CHelloReader reader;
    size_t at = 0, chunk = 2;
    while (reader.status() == CHelloReader::Status::NeedMore && at < input.size()) {
        const size_t wanted = reader.wanted();
        if (wanted == 0)
            std::abort();
        const size_t n = std::min({chunk, wanted, input.size() - at});
        reader.add(input.subspan(at, n));
        at += n;
        chunk = chunk * 2 + 1;
        if (reader.received() != at)
            std::abort();
    }
    if (reader.status() != CHelloReader::Status::NeedMore && reader.wanted() != 0)
        std::abort();
    if (reader.status() == CHelloReader::Status::Hello) {
        const std::vector<uint8_t>& frame = *reader.frame();
        // The hello is the last frame read: it ends where the reading stopped.
        if (frame.empty() || frame.size() > kMaxHelloFrameBytes || frame.size() + kStreamLengthBytes > at ||
            !std::equal(frame.begin(), frame.end(), input.begin() + std::ptrdiff_t(at - frame.size())) ||
            !std::holds_alternative<HelloFrame>(reader.decoded()))
            std::abort();
    }
    if (reader.status() == CHelloReader::Status::Refused && reader.refusal().empty())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> input(data, size);
    checkFrame(input);
    readHello(input);

    if (const std::optional<Datagram> d = decodeDatagram(input)) {
        const std::vector<uint8_t> again = std::visit([](const auto& x) { return encodeDatagram(x); }, *d);
        if (again.size() != size || !std::equal(input.begin(), input.end(), again.begin()))
            std::abort();
    }

    // The same bytes as a stream in uneven chunks, with the limit of a connection that has joined
    // or of one that has not (chosen by the first byte).
    const uint32_t limit = size > 0 && (data[0] & 1) ? kMaxHelloFrameBytes : kMaxStreamFrameBytes;
    CStreamAssembler assembler;
    size_t at = 0, chunk = 1;
    while (at < size) {
        const size_t n = std::min(chunk, size - at);
        assembler.append(input.subspan(at, n));
        at += n;
        chunk = chunk * 3 + 1;
        std::vector<uint8_t> frame;
        CStreamAssembler::Status status;
        while ((status = assembler.next(frame, limit)) == CStreamAssembler::Status::Frame) {
            if (frame.empty() || frame.size() > limit)
                std::abort();
            checkFrame(frame);
        }
        if (status == CStreamAssembler::Status::BadLength)
            break;
    }
    return 0;
}
