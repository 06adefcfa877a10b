/*
 * Holds one process-wide number: the setter replaces it, the getter returns the latest.
 */
#include "engine/text/TextSheetCharset.h"

namespace Tk3D {

namespace {

uint32_t g_textSheetCharset = 0;

} // namespace

uint32_t getTextSheetCharset()
{
    return g_textSheetCharset;
}

void setTextSheetCharset(uint32_t charset)
{
    g_textSheetCharset = charset;
}

} // namespace Tk3D
