/*
 * Turns record tags, version numbers and byte offsets into the readable texts that the reader's
 * errors carry.
 */
#include "engine/scenefile/SceneFormat.h"

#include <cstdio>

namespace Tk3D::SceneFile {

std::string tagText(uint32_t tag)
{
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        // Shifting from the lowest byte up undoes the packing of fourCC, so the tag of "NODE"
        // yields 'N' at i = 0.
        const char c = char((tag >> (8 * i)) & 0xff);
        if (c >= 0x20 && c <= 0x7e)
            text[i] = c;
    }
    return text;
}

namespace {

std::string versionMessage(int32_t version)
{
    char text[128];
    // The lower bound is printed as exclusive, hence the minus one: the text names 10 and 19 for
    // the range 11..19.
    std::snprintf(text, sizeof text, "Invalid scene file version %d (must be greater %d and less or equal %d)",
                  int(version), int(kFirstVersion - 1), int(kLastVersion));
    return text;
}

std::string malformedMessage(const std::string& what, uint32_t offset)
{
    return "Malformed scene file: " + what + " (at byte " + std::to_string(offset) + ")";
}

} // namespace

CVersionError::CVersionError(int32_t version) : m_version(version), m_message(versionMessage(version)) {}

CMalformedSceneFile::CMalformedSceneFile(const std::string& what, uint32_t offset)
    : std::runtime_error(malformedMessage(what, offset)), m_offset(offset)
{
}

} // namespace Tk3D::SceneFile
