/*
 * Parses the file front to back into one CPSDDocument: the header, the colour mode data (passed
 * over), the image resources and the layers. A length-prefixed section is checked against what is
 * left, then cut out by window() as a reader of its own, so the code inside can stop early while
 * the outer reader already stands behind the section. The header has to come first because paths
 * are read against the document's size. Failed checks and failed reads both end in a
 * CPSDFormatError, so a half-read document is not returned.
 */
#include "engine/psd/PSDFile.h"

#include <cstdint>
#include <cstring>

#include "engine/text/Format.h"

namespace Tk3D {

namespace {

// The failure callback that reader() gives to the byte readers it makes; the context is the
// address of CPSDReader::m_name. It throws instead of returning, so parsing code can use what it
// has read without testing for failure.
[[noreturn]] void throwFileEnds(void* context, const CByteFailure& failure)
{
    const auto* fileName = static_cast<const std::string*>(context);
    throw CPSDFormatError(formatString("File %s: %s at byte %llu", fileName->c_str(), failure.message.c_str(),
                                       (unsigned long long)failure.position));
}

class CPSDReader {
public:
    CPSDReader(std::span<const uint8_t> file, const std::string& fileName, const CTextLayerSource& textSource)
        : m_file(file), m_name(fileName), m_textSource(textSource)
    {
        m_textSource.fileName = fileName;
    }

    CPSDDocument read()
    {
        CBigEndianByteReader in = reader(m_file.size(), 0);
        readHeader(in);

        const uint32_t colourModeLength = in.u32();
        if (colourModeLength > in.remaining())
            fail(formatString("colour mode data of %u bytes run past the end of the file", colourModeLength));
        in.skip(colourModeLength);

        readResources(in);
        readLayers(in);
        return std::move(m_doc);
    }

private:
    // A reader over the file up to `end`, at `position`; failures name the file.
    CBigEndianByteReader reader(size_t end, size_t position) const
    {
        // Only the end is cut; the reader still starts at byte 0 of the file. position() is
        // therefore a file offset in every window, which channelDataOffset and the positions in
        // failure messages depend on.
        CBigEndianByteReader r(m_file.data(), end);
        r.onFail(&throwFileEnds, const_cast<std::string*>(&m_name));
        r.seek(position);
        return r;
    }
    // The next `length` bytes of `in` as a reader of their own (checked by the caller); `in`
    // passes them.
    CBigEndianByteReader window(CBigEndianByteReader& in, size_t length) const
    {
        // With `in` at 100 and a length of 40, the result covers bytes 100 to 139 and `in` moves
        // on to 140.
        const size_t start = in.position();
        in.skip(length);
        return reader(start + length, start);
    }

    [[noreturn]] void fail(const std::string& message) const
    {
        throw CPSDFormatError("File " + m_name + ": " + message);
    }
    [[noreturn]] void failLayer(const std::string& layer, const std::string& message) const
    {
        throw CPSDFormatError("File " + m_name + ", layer " + layer + ": " + message);
    }

    static bool is(std::span<const uint8_t> bytes, const char* tag) { return std::memcmp(bytes.data(), tag, 4) == 0; }
    static std::string tagText(std::span<const uint8_t> bytes)
    {
        return std::string(reinterpret_cast<const char*>(bytes.data()), 4);
    }

    void readHeader(CBigEndianByteReader& in)
    {
        const auto signature = in.bytes(4);
        if (!is(signature, "8BPS"))
            fail(formatString("invalid PSD signature %4.4s (not 8BPS)", tagText(signature).c_str()));
        const uint16_t version = in.u16();
        if (version != 1)
            fail(formatString("invalid PSD version %d (not 1)", int(version)));
        in.skip(6 + 2);
        m_doc.height = in.u32();
        m_doc.width = in.u32();
        const uint16_t depth = in.u16();
        if (depth != 8)
            fail(formatString("invalid PSD depth %d (not 8-bit)", int(depth)));
        const uint16_t mode = in.u16();
        if (mode != 3)
            fail(formatString("invalid PSD mode %d (not RGB)", int(mode)));
    }

    void readResources(CBigEndianByteReader& in)
    {
        const uint32_t length = in.u32();
        if (length > in.remaining())
            fail(formatString("image resources of %u bytes run past the end of the file", length));
        CBigEndianByteReader section = window(in, length);
        while (!section.atEnd()) {
            const auto signature = section.bytes(4);
            if (!is(signature, "8BIM"))
                fail(formatString("invalid OSType signature %4.4s (not 8BIM)", tagText(signature).c_str()));
            const uint16_t id = section.u16();
            const uint8_t nameLength = section.u8();
            const auto nameBytes = section.bytes(nameLength);
            // The length byte and the name together take an even number of bytes: a name of 4
            // makes 5, so one pad byte is skipped; a name of 3 makes 4 and needs none.
            if ((1 + nameLength) % 2)
                section.skip(1);
            const uint32_t size = section.u32();
            if (size > section.remaining())
                fail(formatString("image resource %d of %u bytes runs past the image resources", int(id), size));
            CBigEndianByteReader data = window(section, size);
            // Data of odd size is followed by a pad byte; the minimum lets the last resource end
            // the section without one.
            section.skip(std::min<size_t>(size % 2, section.remaining()));
            if (id >= 2000 && id <= 2999)
                readPath(data, std::string(nameBytes.begin(), nameBytes.end()));
        }
    }

    void readPath(CBigEndianByteReader& data, std::string name)
    {
        CPSDPathData path;
        const size_t records = data.remaining() / kPathRecordSize;
        for (size_t i = 0; i < records; ++i)
            path.shape.readRecord(data, m_doc.width, m_doc.height);
        // pickable starts out false, so an underscore name just bypasses the test in the else
        // branch. There one closed subpath is enough; a path with open subpaths only, or with
        // none, stays unpickable.
        if (!name.empty() && name[0] == '_') {
            name.erase(0, 1);
        } else {
            for (const CPathSubpath& subpath : path.shape.subpaths)
                path.pickable |= !subpath.open;
        }
        path.name = std::move(name);
        m_doc.paths.push_back(std::move(path));
    }

    void readLayers(CBigEndianByteReader& in)
    {
        // The section's length is there in every file, 0 in one without layers.
        const uint32_t sectionLength = in.u32();
        if (sectionLength > in.remaining())
            fail(formatString("layer and mask information of %u bytes runs past the end of the file", sectionLength));
        CBigEndianByteReader section = window(in, sectionLength);
        if (section.atEnd())
            return;
        const uint32_t infoLength = section.u32();
        if (infoLength > section.remaining())
            fail(formatString("layer information of %u bytes runs past its section", infoLength));
        CBigEndianByteReader info = window(section, infoLength);
        if (info.atEnd())
            return;
        const int16_t signedCount = info.i16();
        // The format allows a negative count, whose magnitude is the number of records. The
        // negation is done in int, so even -32768 becomes 32768 without overflow.
        const uint32_t count = uint32_t(signedCount < 0 ? -signedCount : signedCount);
        // 46 bytes is the least readLayerRecord() consumes: 34 up to and including the extra
        // data's length, then 12 for the mask length, the ranges length and an empty padded name.
        // The count is tested before reserve(), so no memory is requested for records the data
        // cannot hold.
        info.checkCount(count, 46, "layer record");
        m_doc.layers.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            m_doc.layers.push_back(readLayerRecord(info));

        // The channel data of the layers follow the last record, in record order, so the offsets
        // can be found only after all records are read. The bytes are located and passed, not
        // decoded.
        for (CPSDLayerData& layer : m_doc.layers) {
            // The sum is 64-bit because four 32-bit lengths can exceed 32 bits; once it is known
            // to fit the remaining bytes, the size_t cast below loses nothing.
            const uint64_t size = layer.layer.channelDataSize();
            if (size > info.remaining())
                failLayer(layer.layer.name, formatString("channel data of %llu bytes run past the layer information",
                                                         (unsigned long long)size));
            layer.channelDataOffset = info.position();
            info.skip(size_t(size));
        }
    }

    // Reads one record and leaves `in` at the next one. The pixel format is settled in steps whose
    // order matters: a transparency channel asks for alpha, a name suffix may overrule that,
    // multiply overrules both, and only the result is checked against the blend key.
    CPSDLayerData readLayerRecord(CBigEndianByteReader& in)
    {
        CPSDLayerData data;
        CPSDLayerDescription& layer = data.layer;
        layer.top = in.i32();
        layer.left = in.i32();
        layer.bottom = in.i32();
        layer.right = in.i32();
        const uint16_t channels = in.u16();
        if (channels > 4)
            fail("don't supports more then 4 layer channels");
        layer.channelCount = channels;
        layer.format = TexelFormat::X8R8G8B8;
        for (uint32_t c = 0; c < channels; ++c) {
            layer.channels[c].id = in.i16();
            layer.channels[c].length = in.u32();
            if (layer.channels[c].id == -1)
                layer.format = TexelFormat::A8R8G8B8;
        }
        const auto signature = in.bytes(4);
        if (!is(signature, "8BIM"))
            fail(formatString("invalid BlendMode signature %4.4s (not 8BIM)", tagText(signature).c_str()));
        const auto keyBytes = in.bytes(4);
        const std::string key = tagText(keyBytes);
        layer.opacity = in.u8();
        in.skip(1); // clipping
        const uint8_t flags = in.u8();
        in.skip(1);
        const uint32_t extraLength = in.u32();
        if (extraLength > in.remaining())
            fail(formatString("extra data of %u bytes of a layer run past the layer information", extraLength));
        CBigEndianByteReader extra = window(in, extraLength);
        if (extra.u32() != 0)
            fail("don't supports layer masks");
        const uint32_t rangesLength = extra.u32();
        if (rangesLength > extra.remaining())
            fail(formatString("blending ranges of %u bytes run past the layer's extra data", rangesLength));
        extra.skip(rangesLength);
        const uint8_t nameLength = extra.u8();
        // The length byte and the name are padded to a multiple of 4, and the length byte is
        // already read. A name of 5 gives 9 / 4 * 4 - 1 = 7, the name and 2 pad bytes; an empty
        // name gives 3.
        const size_t padded = (size_t(nameLength) + 1 + 3) / 4 * 4 - 1;
        if (padded > extra.remaining())
            fail(formatString("layer name of %u bytes runs past the layer's extra data", unsigned(nameLength)));
        const auto nameBytes = extra.bytes(padded);
        std::string name(nameBytes.begin(), nameBytes.begin() + nameLength);

        if (!name.empty()) {
            // Only one character is taken off: "box.*" becomes "box." and has no alpha. The format
            // set here overrules the one from the channel table.
            switch (name.back()) {
            case '$':
                name.pop_back();
                break;
            case '*':
                name.pop_back();
                layer.format = TexelFormat::X8R8G8B8;
                break;
            case '.':
                name.pop_back();
                layer.format = TexelFormat::A8R8G8B8;
                break;
            }
        }
        if (!name.empty() && (name[0] == '#' || name[0] == '.'))
            name.erase(0, 1);
        layer.name = name;
        // A rectangle from left -2000000000 to right 2000000000 is 4000000000 wide and is refused.
        // Zero and negative sides pass here; loadPSDFile() leaves such layers out of the scene.
        const auto fits = [](int64_t side) { return side >= INT32_MIN && side <= INT32_MAX; };
        if (!fits(layer.width()) || !fits(layer.height()))
            failLayer(name, formatString("layer rectangle (%d, %d)-(%d, %d) has a side longer than %d pixels",
                                         int(layer.left), int(layer.top), int(layer.right), int(layer.bottom),
                                         INT32_MAX));

        layer.multiply = key == "mul ";
        // Decoding blends a multiply layer's colours towards white by its transparency, so the
        // picture needs no alpha of its own.
        if (layer.multiply)
            layer.format = TexelFormat::X8R8G8B8;
        // Runs after the multiply override, so "mul " does not fail here; keys other than "norm"
        // are accepted for layers without alpha.
        if (key != "norm" && layer.format == TexelFormat::A8R8G8B8)
            failLayer(name, formatString("invalid BlendMode key %4.4s", key.c_str()));

        CTextLayerSource source = m_textSource;
        source.layerName = name;
        source.opacity = layer.opacity;
        source.multiply = layer.multiply;
        while (extra.remaining() >= 12) {
            const auto blockSignature = extra.bytes(4);
            if (!is(blockSignature, "8BIM"))
                fail(formatString("invalid additional data tag signature %4.4s (not 8BIM)",
                                  tagText(blockSignature).c_str()));
            const std::string blockKey = tagText(extra.bytes(4));
            const uint32_t length = extra.u32();
            if (length > extra.remaining())
                failLayer(name, formatString("additional data block %s of %u bytes runs past the layer's extra data",
                                             blockKey.c_str(), length));
            CBigEndianByteReader block = window(extra, length);
            if (blockKey == "tySh")
                data.text = readOldTextLayer(block, source);
            else if (blockKey == "TySh")
                readTextBlock(block, source, data);
            else if (blockKey == "lyid")
                break;
        }
        data.hidden = (flags & 2) != 0;
        return data;
    }

    // Finds the engine data by searching for its marker instead of parsing the structures before
    // it. A block without the marker is an error, while engine data that yield no text leave
    // data.text as it was, perhaps set by an earlier block.
    void readTextBlock(CBigEndianByteReader& block, const CTextLayerSource& source, CPSDLayerData& data)
    {
        block.skip(2); // version
        double t[6];
        for (double& v : t)
            v = block.f64();
        static const char kMarker[] = "EngineDatatdta";
        constexpr size_t kMarkerLength = sizeof kMarker - 1;
        // The span is indexed by position(), so the search starts behind the transform and stops
        // once fewer than 14 bytes, the marker's length, are left in the block.
        const std::span<const uint8_t> bytes = block.span();
        size_t at = block.position();
        while (at + kMarkerLength <= bytes.size() && std::memcmp(bytes.data() + at, kMarker, kMarkerLength) != 0)
            ++at;
        if (at + kMarkerLength > bytes.size())
            failLayer(source.layerName, "can not find the TySh data start signature");
        block.seek(at + kMarkerLength);
        const uint32_t length = block.u32();
        if (length > block.remaining())
            failLayer(source.layerName, formatString("TySh engine data of %u bytes run past the block", length));
        const CMatrix transform = textTransform(t[0], t[1], t[2], t[3], t[4], t[5]);
        std::optional<CTextLayer> text = readTextEngineData(block.bytes(length), transform, source);
        if (text)
            data.text = std::move(text);
    }

    std::span<const uint8_t> m_file;
    std::string m_name;
    CTextLayerSource m_textSource;
    CPSDDocument m_doc;
};

} // namespace

CPSDDocument readPSDDocument(std::span<const uint8_t> file, const std::string& fileName,
                             const CTextLayerSource& textSource)
{
    return CPSDReader(file, fileName, textSource).read();
}

} // namespace Tk3D
