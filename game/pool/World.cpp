#include "game/pool/World.h"

namespace Tk3D {

const char* const kTablePartNames[kTablePartCount] = {"sukno", "rezina", "derevo"};

namespace {

// The singleton's reference; released at exit when still held.
JPtr<JWorld>& registeredWorld()
{
    static JPtr<JWorld> world;
    return world;
}

IWorldEffects& noEffects()
{
    static IWorldEffects none;
    return none;
}

} // namespace

JWorld& JWorld::instance()
{
    if (!registeredWorld())
        new JWorld(); // registers itself
    return *registeredWorld();
}

void JWorld::releaseInstance()
{
    registeredWorld().reset();
}

JWorld::JWorld() : ballGroup(makeJ<JGroup>())
{
    registeredWorld() = this;
}

JWorld::~JWorld() = default;

IWorldEffects& JWorld::effects() const
{
    return m_effects ? *m_effects : noEffects();
}

CVector3f JWorld::getMarkPosition(const std::string& name) const
{
    JNode* mark = table ? table->getNamedNode("mark_" + name) : nullptr;
    if (!mark)
        return {};
    mark->validateIfChanged();
    const CMatrix& m = mark->getWorldMatrix();
    return {m._41, m._42, m._43};
}

} // namespace Tk3D
