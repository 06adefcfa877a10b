// JBallClass: one ball identity of a game type (in nine-ball one class per ball number, class 0
// being the cue ball). It owns the ball's look, a copy of its model with a "BallMtl" material of
// its own, and the facts of the current shot that the rules ask about: pocketed, off the table,
// hit a cushion, touched which classes.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/scene/Scene.h"
#include "game/pool/IdRegistry.h"
#include "game/pool/Pocket.h"

namespace Tk3D {

class JBall;

class JBallClass : public JIDClass<JBallClass> {
public:
    // Loads the model (scene `modelName` of the folder "Models") and makes the class's own copy,
    // whose "BallMtl" is dressed with the ball effect and, when `textureName` names an image of
    // "pool_tex", that image; then registers the class under `id`. A model without "BallMtl" is an
    // error (std::runtime_error naming the model); a failed load registers nothing.
    JBallClass(int32_t id, const std::string& modelName, const std::string& textureName);
    ~JBallClass() override;

    const std::string& getModelName() const { return m_modelName; }
    const std::string& getTextureName() const { return m_textureName; }
    // The class's own copy of the model; ball nodes are clones of it.
    JScene* getModel() const { return m_model.get(); }
    // The class's own "BallMtl" (held by its model).
    JSceneGraphObject* getMaterial() const;

    // Per-shot facts: shot numbers of the events (-1: never), the pocket the class fell into, and
    // the classes it touched in the current shot.
    int32_t offTableStamp = -1;
    int32_t pocketedStamp = -1;
    JPtr<JPocket> pocket;
    int32_t railStamp = -1;
    std::unordered_set<JBallClass*> touched;
    // Whether this class and `other` touched in the current shot (the touch is recorded on the
    // class with the lower id).
    bool hasTouched(const JBallClass& other) const
    {
        const JBallClass& lower = getId() <= other.getId() ? *this : other;
        const JBallClass& higher = &lower == this ? other : *this;
        return lower.touched.count(const_cast<JBallClass*>(&higher)) != 0;
    }

    // The balls of the class in creation order (a ball enters on construction and leaves when it
    // is destroyed).
    const std::vector<JBall*>& getBalls() const { return m_balls; }
    void clearBalls() { m_balls.clear(); }

private:
    friend class JBall;

    std::string m_modelName;
    std::string m_textureName;
    JPtr<JScene> m_model;
    std::vector<JBall*> m_balls;
};

// The material name every ball model carries.
inline constexpr const char* kBallMaterialName = "BallMtl";

} // namespace Tk3D
