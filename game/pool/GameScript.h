// The game-type script ("scripts/<type>.txt"), brace-structured text with keys compared without
// regard to case, in this order:
//   Balls { mass <float> radius <float> classes { [model <string>] [tex <string>] class <int> ... } }
//   cue { [length <float>] [mass <float>] }
//   [MaxPlayers <int>] [MinPlayers <int>] Table <string>
// "Balls", "classes" and "cue" are optional; nothing after "Table" is read. In "classes", "model"
// and "tex" keep their value for the following entries until given again, and start empty; every
// "class" makes one ball class with the values current then.
// Errors are the reader's exceptions, with the file's name and position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/text/StructuredDataText.h"

namespace Tk3D {

struct CGameTypeHeader {
    int32_t maxPlayers = 99999;
    int32_t minPlayers = 2;
    std::string table;
};

struct CBallClassEntry {
    int32_t id = 0;
    std::string model;
    std::string texture;
    bool operator==(const CBallClassEntry&) const = default;
};

struct CRackScript {
    // The "Balls" section: mass, radius (scene units) and the classes in script order.
    bool hasBalls = false;
    float mass = 0;
    float radius = 0;
    std::vector<CBallClassEntry> classes;
    // The "cue" section's values, when given.
    std::optional<float> cueLength;
    std::optional<float> cueMass;
};

// Skips "Balls" and "cue", then reads the player limits and the table name.
CGameTypeHeader readGameTypeHeader(CStructuredDataText& r);
// Reads "Balls" and "cue" and stops there.
CRackScript readRackScript(CStructuredDataText& r);

// The resource folder and file of a game type's script.
inline constexpr const char* kGameScriptFolder = "scripts";
inline std::string gameScriptName(const std::string& gameType)
{
    return gameType + ".txt";
}

} // namespace Tk3D
