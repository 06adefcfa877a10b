// The three stateless factories through which scripts make constant math values. Each member
// returns a new valid constant value object.
#pragma once

#include "engine/core/JComClass_win.h"

namespace Tk3D {

class JMatrixFactory : public JDispatchClass {
protected:
    const CDispatchTable* dispatchTable() const override;
};

class JVector3fFactory : public JDispatchClass {
protected:
    const CDispatchTable* dispatchTable() const override;
};

class JQuaternionfFactory : public JDispatchClass {
protected:
    const CDispatchTable* dispatchTable() const override;
};

} // namespace Tk3D
