// The typed lookups the menus bind through: pages by name from the page registry, controls by
// name from their page, nodes by name from a scene. All compare names whatever their case and
// raise the user interface's lookup errors ("No such uiobject - ...", "Can't cast control ... to
// ...", ...) naming what is missing or mistyped.
//
//   JPtr<UI::JButton> play;
//   getPageControl("common_game_players", "play", play);
//   JPtr<JTextSheet> text;
//   getSceneNode(*subtitles, "Layers\\subtitlelinetext", text);
#pragma once

#include <string>
#include <typeinfo>

#include "engine/scene/Scene.h"
#include "engine/ui/UIObject.h"
#include "engine/ui/UIRoot.h"

namespace Tk3D {

// The registered page `name`.
JPtr<UI::JUIObject> lookupPage(const std::string& name);

// The control `control` of page `page`, converted to T.
template <class T>
void getPageControl(const std::string& page, const std::string& control, JPtr<T>& out)
{
    lookupPage(page)->getNamedControl(control, out);
}

// The named node `name` of `scene`, converted to T by a checked cast. A missing, null or mistyped
// node raises UI::exception with the control errors' texts ("No such control - \"%s\"", "Control
// \"%s\" is NULL", "Can't cast control \"%s\" to \"%s\"").
template <class T>
void getSceneNode(const JScene& scene, const std::string& name, JPtr<T>& out)
{
    auto it = scene.namedNodes.find(name);
    if (it == scene.namedNodes.end())
        UI::throwUIObjectError("No such control - \"%s\"", name, nullptr);
    if (!it->second)
        UI::throwUIObjectError("Control \"%s\" is NULL", name, nullptr);
    T* node = dynamic_cast<T*>(it->second.get());
    if (!node)
        UI::throwUIObjectError("Can't cast control \"%s\" to \"%s\"", name, &typeid(T));
    out = node;
}

} // namespace Tk3D
