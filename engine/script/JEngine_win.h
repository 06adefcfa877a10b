// The engine script object: the one object through which a script reaches the engine. It mounts
// resources, opens scenes, gets and sets the root scene, hands out the math factories and makes
// cameras, lights, materials and constant values. The one instance is made before the program's
// entry, where it also initialises COM for the main thread, and is destroyed at exit.
#pragma once

#include <string>

#include "engine/core/JComClass_win.h"

namespace Tk3D {

class JScene;

class JEngine : public JDispatchClass {
public:
    JEngine();
    ~JEngine() override;

    // The scene of a resource, through the scene cache (no referring folder). Raises the errors
    // of the resource search and of the scene reader.
    JPtr<JScene> loadScene(const std::string& name);

protected:
    const CDispatchTable* dispatchTable() const override;
};

// The global engine object.
JEngine& engineObject();

} // namespace Tk3D
