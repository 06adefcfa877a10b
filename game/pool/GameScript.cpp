/*
 * Reads a game type's script in two separate ways: one takes the player limits and the table, the
 * other the balls and the cue. Both ask for each section and key in the order the script gives
 * them, so the calls below must keep that order.
 */
#include "game/pool/GameScript.h"

namespace Tk3D {

namespace {

void skipNamedSection(CStructuredDataText& r, const char* key)
{
    if (r.enterSection(key)) {
        r.skipSection();
        r.endSection();
    }
}

void readClasses(CStructuredDataText& r, std::vector<CBallClassEntry>& classes)
{
    CBallClassEntry current;
    while (r.state() != CStructuredDataText::kNone) {
        int32_t id = 0;
        if (r.readStringIf("model", current.model) || r.readStringIf("tex", current.texture))
            continue;
        if (r.readIntIf("class", id)) {
            current.id = id;
            // Stores a copy and leaves `current` as it is, which carries values over: model "a"
            // class 1 tex "b" class 2 gives class 1 with model a and no texture, then class 2 with
            // model a and texture b.
            classes.push_back(current);
            continue;
        }
        if (r.state() == CStructuredDataText::kSection)
            throw CStructuredDataText::exception(r, "Opening section while data is expected");
        throw CStructuredDataText::exception(r, "Unknown key \"" + r.token() +
                                                    "\" in \"classes\" (expected \"model\", \"tex\" or \"class\")");
    }
}

} // namespace

CGameTypeHeader readGameTypeHeader(CStructuredDataText& r)
{
    CGameTypeHeader header;
    skipNamedSection(r, "Balls");
    skipNamedSection(r, "cue");
    r.readIntIf("MaxPlayers", header.maxPlayers);
    r.readIntIf("MinPlayers", header.minPlayers);
    r.readString("Table", header.table);
    return header;
}

CRackScript readRackScript(CStructuredDataText& r)
{
    CRackScript script;
    if (r.enterSection("Balls")) {
        script.hasBalls = true;
        // Once "Balls" is present, mass and radius are required in this order; without "classes"
        // the list stays empty.
        r.expectKey("mass");
        script.mass = r.readFloat();
        r.expectKey("radius");
        script.radius = r.readFloat();
        if (r.enterSection("classes")) {
            readClasses(r, script.classes);
            r.endSection();
        }
        r.endSection();
    }
    if (r.enterSection("cue")) {
        float value = 0;
        if (r.readFloatIf("length", value))
            script.cueLength = value;
        if (r.readFloatIf("mass", value))
            script.cueMass = value;
        r.endSection();
    }
    return script;
}

} // namespace Tk3D
