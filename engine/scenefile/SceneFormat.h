// The binary scene file: its tags, version range and the errors its reader raises.
//
// A file is a name block (a u32 byte size, this word included, then NUL-terminated resource names),
// an i32 version word and the scene body of tagged node and value records with back references into
// the table of objects created so far. Every field is little endian; strings and data blocks are
// padded to a multiple of 4 counted from the first byte of the file.
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace Tk3D::SceneFile {

constexpr int32_t kFirstVersion = 11;
constexpr int32_t kLastVersion = 19;

// A four-character record tag: its characters are the word's bytes, lowest first.
constexpr uint32_t fourCC(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}
// The tag's four characters (bytes below 0x20 or above 0x7e as '?').
std::string tagText(uint32_t tag);

namespace Tag {
constexpr uint32_t Node = fourCC("NODE");
constexpr uint32_t Group = fourCC("GROU");
constexpr uint32_t ModelGroup = fourCC("MGRO");
constexpr uint32_t Skin = fourCC("SKIN");
constexpr uint32_t Camera = fourCC("CAME");
constexpr uint32_t DirectionalLight = fourCC("DLIG");
constexpr uint32_t PointLight = fourCC("PLIG");
constexpr uint32_t SpotLight = fourCC("SLIG");
constexpr uint32_t Sound3D = fourCC("SND3");
constexpr uint32_t Polylines = fourCC("3DPA");
constexpr uint32_t ExternalScene = fourCC("XREF");
constexpr uint32_t Alpha = fourCC("ALPH");
constexpr uint32_t Path = fourCC("PATH");
constexpr uint32_t MatrixConstant = fourCC("VALU");
constexpr uint32_t Convert3D2D = fourCC("CT32");
constexpr uint32_t PRSTransform = fourCC("PRST");
constexpr uint32_t MatrixProduct = fourCC("MULV");
constexpr uint32_t Material = fourCC("MATE");
} // namespace Tag

// Version word outside 11..19.
class CVersionError : public std::exception {
public:
    explicit CVersionError(int32_t version);
    const char* what() const noexcept override { return m_message.c_str(); }
    int32_t version() const { return m_version; }

private:
    int32_t m_version;
    std::string m_message;
};

// The texts of unknown record tags (raised as std::runtime_error).
namespace UnsupportedTag {
constexpr const char* Node = "Tk3D::getNode: Unsupported node ID";
constexpr const char* Float = "Tk3D::getfloatValue: Unsupported ID";
constexpr const char* Matrix = "Tk3D::getCMatrixValue: Unsupported ID";
constexpr const char* Material = "Tk3D::getD3DMATERIAL9Value: Unsupported ID";
constexpr const char* Other = "Tk3D::getValue<>: Unsupported ID";
} // namespace UnsupportedTag

// A file that breaks the format: truncated data, counts that run past the end, names outside the
// name block, invalid or forward references, group cycles, nesting beyond the reader's limit.
class CMalformedSceneFile : public std::runtime_error {
public:
    CMalformedSceneFile(const std::string& what, uint32_t offset);
    uint32_t offset() const { return m_offset; }

private:
    uint32_t m_offset;
};

} // namespace Tk3D::SceneFile
