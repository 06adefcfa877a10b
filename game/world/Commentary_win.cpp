// The commentary lines on the device: each line is a copy of the template scene with a material of
// its own, hung under the subtitle group; the queue's rules are game/world/Commentary.h's.
#include <functional>

#include "engine/core/Clock.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/TextTable.h"
#include "engine/ui/GdiTextMeasurer_win.h"
#include "engine/ui/UIObject.h"
#include "game/world/WorldDevice_win.h"
#include "game/world/WorldEffects_win.h"

namespace Tk3D {

namespace {

// Gives every picture sheet at or below `node` the line's material.
void setLineMaterial(JNode* node, JMaterial2* material)
{
    if (auto* sheet = dynamic_cast<JPictureSheet*>(node))
        sheet->setMaterial(material);
    if (auto* group = dynamic_cast<JGroup*>(node)) {
        for (std::size_t i = 0; i < group->getNumChildren(); ++i)
            setLineMaterial(group->getChild(i), material);
    }
}

void detachLine(JNode* line)
{
    if (auto* parent = dynamic_cast<JGroup*>(line->getParent()))
        parent->removeChild(line);
}

} // namespace

std::string CDeviceWorldEffects::getText(const std::string& key)
{
    return Tk3D::getText(key);
}

void CDeviceWorldEffects::showMessage(const std::string& key, const std::vector<std::string>& arguments)
{
    JWorld& world = JWorld::instance();
    CWorldDevice* d = world.device.get();
    if (!d || !world.subtitleLine || !world.subtitleScene || !d->subtitleText)
        return; // no template: the menus are not set up
    // Within the line's box: a long name is cut rather than run over the table.
    const JTextSheetImage* font = d->subtitleText->textImage();
    if (!font)
        return;
    const std::string text = messageText(
        key, arguments, [this](const std::string& k) { return getText(k); }, d->subtitleWidth, *font,
        UI::gdiTextMeasurer());
    const uint32_t now = frameClock().time;
    if (d->messages.restartIfRepeated(text, now)) {
        // The oldest line starts its time again, so it shows in full again if it was fading.
        d->messages.lines().back().material->setVector4("color", CVector4f(1, 1, 1, 1));
        return;
    }

    JPtr<JMaterial2> material(dynamic_cast<JMaterial2*>(d->subtitleText->material()->clone().get()));
    CloneMap map;
    JPtr<JNode> line(dynamic_cast<JNode*>(world.subtitleScene->clone(&map).get()));
    if (!material || !line)
        throw std::logic_error("The commentary template did not copy");
    setLineMaterial(line.get(), material.get());
    JTextSheet::setText(dynamic_cast<JTextSheet*>(map.find(d->subtitleText.get())), text, true);

    for (const CMessageLine& older : d->messages.lines())
        older.line->setTransform(older.line->getTransform() * world.subtitleStep);
    d->messages.push(CMessageLine{messageDuration(text.size()), line, material}, text, now);
    world.subtitleLine->appendChild(line);
    world.subtitleLine->attachChild(line.get());
}

void CDeviceWorldEffects::updateMessages()
{
    JWorld& world = JWorld::instance();
    CWorldDevice* d = world.device.get();
    if (!d || d->messages.empty())
        return;
    // Without the target actions shown the stack drops one line into their space.
    CMatrix down = CMatrix::identity();
    if (world.targetActions && !world.targetActions->isVisible())
        world.subtitleStep.inverse(down);
    if (world.subtitleLine)
        world.subtitleLine->setTransform(down);

    CMessageStep<CMessageLine> step = d->messages.step(frameClock().time);
    if (step.expired)
        detachLine(step.expired->line.get());
    else if (step.opacity)
        d->messages.lines().back().material->setVector4("color", CVector4f(1, 1, 1, *step.opacity));
}

void CDeviceWorldEffects::clearMessages()
{
    CWorldDevice* d = JWorld::instance().device.get();
    if (!d)
        return;
    for (const CMessageLine& line : d->messages.clear(frameClock().time)) {
        if (auto* parent = dynamic_cast<JGroup*>(line.line->getParent())) {
            const int index = parent->indexOfChild(line.line.get());
            if (index >= 0)
                parent->removeChildAt(std::size_t(index));
        }
    }
}

bool CDeviceWorldEffects::commentaryEmpty()
{
    CWorldDevice* d = JWorld::instance().device.get();
    return !d || d->messages.empty();
}

} // namespace Tk3D
