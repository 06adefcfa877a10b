/*
 * Checks the wave reader against files that WaveBuilder puts together in memory. The first tests
 * cover legal waves: formats, partial reads, chunk order, padding and an empty data chunk. A table
 * then pairs malformed waves with the exact error each must give, and the last test runs over
 * files on disk, where any error will do. The byte vectors are named locals or table entries
 * because the reader keeps pointers into them.
 */
#include "platform/dxsound/WaveFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dxsound/tests/WaveBuilder.h"

namespace Tk3D {
namespace {

using namespace Testing;

TEST(WaveFile, ReadsPcmFormatAndSamples)
{
    const Bytes samples = ramp(40);
    const Bytes wave = pcmWave(2, 22050, 16, samples);
    CWaveFile file;
    ASSERT_EQ(file.OpenFromMemory(wave.data(), wave.size()), WaveError::None);
    const WaveFormat& f = file.GetFormat();
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.channels, 2);
    EXPECT_EQ(f.samplesPerSec, 22050u);
    // Two channels of 16 bits make 4 bytes per sample frame, which is also the block alignment
    // below.
    EXPECT_EQ(f.avgBytesPerSec, 22050u * 4);
    EXPECT_EQ(f.blockAlign, 4);
    EXPECT_EQ(f.bitsPerSample, 16);
    EXPECT_TRUE(f.extra.empty());
    ASSERT_EQ(file.GetSize(), 40u);

    // Larger than the 40 sample bytes and filled with a marker, so that a write past the samples
    // would show at index 40.
    Bytes out(64, 0xEE);
    EXPECT_EQ(file.Read(out.data(), out.size()), 40u);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), out.begin()));
    EXPECT_EQ(out[40], 0xEE); // nothing written past the samples
    EXPECT_EQ(file.Read(out.data(), out.size()), 0u);
}

TEST(WaveFile, ReadsInPiecesAndRewinds)
{
    const Bytes samples = ramp(10);
    const Bytes wave = pcmWave(1, 8000, 8, samples);
    CWaveFile file;
    ASSERT_EQ(file.OpenFromMemory(wave.data(), wave.size()), WaveError::None);
    uint8_t part[4];
    EXPECT_EQ(file.Read(part, 4), 4u);
    EXPECT_EQ(part[0], samples[0]);
    EXPECT_EQ(file.Read(part, 4), 4u);
    EXPECT_EQ(part[0], samples[4]);
    // Ten bytes in pieces of four come as 4, 4 and 2. The last read fills only part[0] and
    // part[1], so part[1] is the final sample.
    EXPECT_EQ(file.Read(part, 4), 2u);
    EXPECT_EQ(part[1], samples[9]);
    file.ResetFile();
    EXPECT_EQ(file.Read(part, 1), 1u);
    EXPECT_EQ(part[0], samples[0]);
}

TEST(WaveFile, SkipsOtherChunksWithTheirPadding)
{
    // A list chunk of odd size before the format, the data before the format, trailing bytes after
    // the RIFF body: all are legal.
    const Bytes samples = ramp(6, 0x40);
    // The 5-byte LIST body is padded to 6. A reader that forgot the pad byte would look for the
    // next tag one byte too early and miss "data".
    Bytes wave = riff({chunk("LIST", ramp(5)), chunk("data", samples), chunk("fmt ", pcmFormat(1, 11025, 16))});
    // Lies behind the size that the RIFF header states, so the reader must not take it for part of
    // a chunk.
    wave.push_back(0x99);
    CWaveFile file;
    ASSERT_EQ(file.OpenFromMemory(wave.data(), wave.size()), WaveError::None);
    EXPECT_EQ(file.GetFormat().samplesPerSec, 11025u);
    Bytes out(6);
    EXPECT_EQ(file.Read(out.data(), out.size()), 6u);
    EXPECT_EQ(out, samples);
}

TEST(WaveFile, NonPcmFormatKeepsItsExtraBytes)
{
    // Format tag 2 is not PCM, so the size word 3 counts and the three bytes inserted next belong
    // to the format. The body is then 16 + 2 + 3 = 21 bytes, which also makes chunk() pad it.
    Bytes format = CByteWriter(pcmFormat(1, 22050, 4, 2)).u16(3).take();
    format.insert(format.end(), {7, 8, 9});
    const Bytes wave = riff({chunk("fmt ", format), chunk("data", ramp(4))});
    CWaveFile file;
    ASSERT_EQ(file.OpenFromMemory(wave.data(), wave.size()), WaveError::None);
    EXPECT_EQ(file.GetFormat().formatTag, 2);
    EXPECT_EQ(file.GetFormat().extra, (Bytes{7, 8, 9}));
}

TEST(WaveFile, PcmFormatIgnoresTrailingExtraWord)
{
    // A PCM format's size word counts for nothing.
    const Bytes format = CByteWriter(pcmFormat(1, 22050, 16)).u16(0xFFFF).take();
    const Bytes wave = riff({chunk("fmt ", format), chunk("data", ramp(4))});
    CWaveFile file;
    ASSERT_EQ(file.OpenFromMemory(wave.data(), wave.size()), WaveError::None);
    EXPECT_TRUE(file.GetFormat().extra.empty());
}

TEST(WaveFile, EmptyDataChunkOpensWithNothingToRead)
{
    // The data chunk is present with size 0, which differs from a missing one: that gives NoData.
    const Bytes wave = pcmWave(1, 8000, 8, {});
    CWaveFile file;
    ASSERT_EQ(file.OpenFromMemory(wave.data(), wave.size()), WaveError::None);
    uint8_t b = 0;
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(file.Read(&b, 1), 0u);
}

// One row of the table. An `expected` of None marks the control, which must open.
struct MalformedCase {
    const char* name;
    Bytes wave;
    WaveError expected;
};

// States `extraSize` but appends `extraBytes` zero bytes, so the two can disagree. With (40, 2)
// the chunk has 16 + 2 + 2 = 20 bytes and claims 40 extra ones where 2 are left.
Bytes withExtraSize(uint16_t extraSize, size_t extraBytes)
{
    Bytes format = CByteWriter(pcmFormat(1, 22050, 4, 2)).u16(extraSize).take();
    format.resize(format.size() + extraBytes, 0);
    return format;
}

std::vector<MalformedCase> malformedCases()
{
    const Bytes fmt = chunk("fmt ", pcmFormat(1, 22050, 16));
    const Bytes data = chunk("data", ramp(8));
    // The body is 4 bytes of form, 24 of format chunk and 16 of data chunk, 44 in all, and the
    // file is 52 bytes long.
    const Bytes good = riff({fmt, data});
    Bytes truncated = good;
    // Leaves 49 bytes with the size word still at 44, though only 41 bytes follow it.
    truncated.resize(truncated.size() - 3);
    // Several rows sit right at a limit: 11 bytes are one short of a header, a data size of 9 is
    // one more than the 8 bytes left, and 0x10000000 is one above kMaxDataBytes. Zero bits per
    // sample make pcmFormat compute an alignment of (0 + 7) / 8 = 0. A wave meets the checks in
    // the reader's order, so each row must pass the earlier ones to reach its own error.
    return {
        {"empty", {}, WaveError::NotRiff},
        {"short header", Bytes(good.begin(), good.begin() + 11), WaveError::NotRiff},
        {"well formed (control)", good, WaveError::None},
        {"not riff",
         [&] {
             Bytes b = good;
             b[0] = 'X';
             return b;
         }(),
         WaveError::NotRiff},
        {"riff size beyond file", riff({fmt, data}, static_cast<int64_t>(good.size())), WaveError::RiffBeyondFile},
        {"riff size huge", riff({fmt, data}, 0xFFFFFFFF), WaveError::RiffBeyondFile},
        {"truncated file", truncated, WaveError::RiffBeyondFile},
        {"riff size below form", riff({}, 2), WaveError::NotWave},
        {"not wave", riff({fmt, data}, -1, "AVI "), WaveError::NotWave},
        {"no chunks", riff({}), WaveError::NoFormat},
        {"no format", riff({data}), WaveError::NoFormat},
        {"no data", riff({fmt}), WaveError::NoData},
        {"format too short", riff({chunk("fmt ", Bytes(14, 1)), data}), WaveError::FormatTooShort},
        {"format size beyond riff", riff({chunk("fmt ", pcmFormat(1, 22050, 16), 0x7FFFFFF0), data}),
         WaveError::ChunkBeyondRiff},
        {"no channels", riff({chunk("fmt ", pcmFormat(0, 22050, 16)), data}), WaveError::BadFormat},
        {"no sample rate", riff({chunk("fmt ", pcmFormat(1, 0, 16)), data}), WaveError::BadFormat},
        {"no block alignment", riff({chunk("fmt ", pcmFormat(1, 22050, 0)), data}), WaveError::BadFormat},
        {"extra size beyond format", riff({chunk("fmt ", withExtraSize(40, 2)), data}), WaveError::ExtraBeyondChunk},
        {"data size beyond riff", riff({fmt, chunk("data", ramp(8), 9)}), WaveError::ChunkBeyondRiff},
        {"data size huge", riff({fmt, chunk("data", ramp(8), 0xFFFFFFF0)}), WaveError::DataTooLarge},
        {"data size above buffer limit", riff({fmt, chunk("data", ramp(8), 0x10000000)}), WaveError::DataTooLarge},
        {"other chunk beyond riff", riff({fmt, chunk("LIST", ramp(4), 0x80000000), data}), WaveError::ChunkBeyondRiff},
    };
}

TEST(WaveFile, RefusesMalformedWaves)
{
    for (const MalformedCase& c : malformedCases()) {
        // Adds the row's name to a failure message, since all rows share the same checks.
        SCOPED_TRACE(c.name);
        CWaveFile file;
        EXPECT_EQ(file.OpenFromMemory(c.wave.data(), c.wave.size()), c.expected) << waveErrorText(c.expected);
        if (c.expected != WaveError::None) {
            EXPECT_FALSE(file.isOpen());
            EXPECT_EQ(file.GetSize(), 0u);
            // May stay unset: a closed reader returns before it touches the destination.
            uint8_t b;
            EXPECT_EQ(file.Read(&b, 1), 0u);
        }
    }
}

TEST(WaveFile, FailedOpenClosesAnOpenReader)
{
    const Bytes good = pcmWave(1, 8000, 8, ramp(4));
    // Has a valid format but no data chunk, so the open fails only after the format was decoded.
    // The zero channel count below shows that this format was cleared as well.
    const Bytes bad = riff({chunk("fmt ", pcmFormat(1, 8000, 8))});
    CWaveFile file;
    ASSERT_EQ(file.OpenFromMemory(good.data(), good.size()), WaveError::None);
    EXPECT_EQ(file.OpenFromMemory(bad.data(), bad.size()), WaveError::NoData);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.GetFormat().channels, 0);
}

TEST(WaveFile, NullInputIsRefused)
{
    CWaveFile file;
    // The size is above the 12-byte minimum, so only the null test can refuse this input.
    EXPECT_EQ(file.OpenFromMemory(nullptr, 100), WaveError::NotRiff);
}

// The checked-in corpus of malformed files: every one is refused.
TEST(WaveFile, RefusesEveryFileOfTheMalformedCorpus)
{
    // TK_TEST_DATA_DIR has to be defined by the build. If the folder is missing, the directory
    // iterator throws and the test fails.
    const std::filesystem::path dir = std::filesystem::path(TK_TEST_DATA_DIR) / "malformed";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The parentheses around the first argument keep this from being parsed as a function
        // declaration.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CWaveFile file;
        EXPECT_NE(file.OpenFromMemory(bytes.data(), bytes.size()), WaveError::None) << entry.path();
        ++files;
    }
    // Without a minimum, an empty folder would pass with nothing checked.
    EXPECT_GE(files, 10);
}

} // namespace
} // namespace Tk3D
