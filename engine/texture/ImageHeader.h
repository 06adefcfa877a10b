// The check every image file passes before the platform's image decoder sees it.
//
//   const CImageHeader header = checkImageHeader(file); // throws CImageHeaderError
//
// Contracts:
// - The format is told by the file's own signature (BMP "BM", DDS "DDS ", PNG, JPG); a file with
//   none of them is read as TGA, which has no signature, and must have a plausible TGA header.
// - The header is read whole, and every field the decoder would trust is checked: the image is
//   at least 1 x 1, no side exceeds kMaxImageSide, and width x height x depth does not exceed
//   kMaxImagePixels, so no header can make the decoder allocate more than that.
// - The data the header promises lie inside the file: the colour table and every row of an
//   uncompressed image (BMP, TGA, DDS: every mip level and face); the least a run-length encoded
//   TGA can take; for PNG every chunk up to IEND, with image data; for JPG every segment, a
//   frame header before the first scan, scan data and the end-of-image marker.
// - Only the bytes of `file` are read; nothing is decoded or allocated by the size of the image.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace Tk3D {

enum class ImageFormat : uint8_t { Bmp, Tga, Dds, Png, Jpg };

// "BMP", "TGA", "DDS", "PNG", "JPG".
const char* imageFormatName(ImageFormat format);

// The largest side of an image, in pixels.
constexpr uint32_t kMaxImageSide = 16384;
// The most pixels of an image's top level, all depth slices together (64 Mi: 256 MB at 4 bytes).
constexpr uint64_t kMaxImagePixels = uint64_t(1) << 26;

struct CImageHeader {
    ImageFormat format = ImageFormat::Bmp;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;     // slices of a volume texture (DDS); 1 otherwise
    uint32_t mipLevels = 1; // levels stored in the file (DDS); 1 otherwise
    uint32_t faces = 1;     // faces of a cube map (DDS); 1 otherwise
};

// What is wrong with an image, in one sentence that starts with the format's name when it is known
// ("BMP image: 60000 x 60000 pixels exceed the limit of 16384 per side").
class CImageHeaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

CImageHeader checkImageHeader(std::span<const uint8_t> file);

// The same check for loaders whose failure is to show nothing: no header when the file is refused.
std::optional<CImageHeader> tryImageHeader(std::span<const uint8_t> file);

} // namespace Tk3D
