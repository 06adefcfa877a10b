// Replay driver for fuzz targets in the sanitizer build: every file named on the command line (or
// found in a named folder) is fed to the target once, then a fixed number of inputs derived from
// them by deterministic mutations. Real coverage-guided fuzzing uses scripts/fuzz.sh instead.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

void addFile(const std::filesystem::path& path, std::vector<Bytes>& seeds)
{
    std::ifstream in(path, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void run(const Bytes& input)
{
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

Bytes mutate(const Bytes& seed, std::mt19937& rng)
{
    Bytes out = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 6) {
        case 0: // flip a byte
            if (!out.empty())
                out[rng() % out.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1: // set a byte to an interesting value
            if (!out.empty()) {
                static const uint8_t interesting[] = {0, 1, 0x7f, 0x80, 0xff, '{', '}', '"', '\\', '\n'};
                out[rng() % out.size()] = interesting[rng() % sizeof interesting];
            }
            break;
        case 2: // truncate
            if (!out.empty())
                out.resize(rng() % out.size());
            break;
        case 3: // insert random bytes
        {
            const size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
            const size_t n = 1 + rng() % 16;
            for (size_t i = 0; i < n; ++i)
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(rng()));
            break;
        }
        case 4: // duplicate a slice
            if (out.size() > 1) {
                const size_t from = rng() % out.size();
                const size_t len = 1 + rng() % (out.size() - from);
                Bytes slice(out.begin() + static_cast<std::ptrdiff_t>(from),
                            out.begin() + static_cast<std::ptrdiff_t>(from + len));
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(rng() % (out.size() + 1)), slice.begin(),
                           slice.end());
            }
            break;
        default: // overwrite four bytes with a random 32-bit value (sizes and counts)
            if (out.size() >= 4) {
                const size_t at = rng() % (out.size() - 3);
                const uint32_t v = rng() % 3 == 0 ? 0xFFFFFFFFu : rng();
                for (int i = 0; i < 4; ++i)
                    out[at + i] = static_cast<uint8_t>(v >> (8 * i));
            }
            break;
        }
        if (out.size() > (1u << 20))
            out.resize(1u << 20);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(p))
                if (entry.is_regular_file())
                    addFile(entry.path(), seeds);
        } else {
            addFile(p, seeds);
        }
    }
    seeds.emplace_back(); // the empty input
    for (const auto& s : seeds)
        run(s);

    std::mt19937 rng(20261214u);
    const int rounds = 20000;
    for (int i = 0; i < rounds; ++i)
        run(mutate(seeds[rng() % seeds.size()], rng));
    std::printf("replayed %zu seeds and %d mutations\n", seeds.size(), rounds);
    return 0;
}
