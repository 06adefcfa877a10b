// A small "all.ui" for tests: every page and control that the menu set-up binds, built from
// images served from memory (hit areas become buttons, layers controls), and the subtitle line's
// layered image. While a CMenuTestUI lives, the description loader takes its images from it, and
// the scene cache turns a file starting with "8BPS" into a copy of the image of its file name
// ("game_subtitles.psd": the subtitle image), so a description loaded from the resources (the
// game's own loader) finds them too. Text sheets need the resource "shaders/ui.fx" (any content)
// when build() makes them.
//
//   CMenuTestUI ui;
//   ui.build();                                 // the description and its images
//   ui.load();                                  // a new UI root from ui.description
//   bindMenuPages(world, [&] { return ui.subtitles; });
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/core/NameCompare.h"
#include "engine/scene/Scene.h"
#include "engine/ui/UIDescription.h"
#include "engine/ui/UIRoot.h"

namespace Tk3D::Testing {

class CMenuTestUI {
public:
    CMenuTestUI();
    ~CMenuTestUI();
    CMenuTestUI(const CMenuTestUI&) = delete;
    CMenuTestUI& operator=(const CMenuTestUI&) = delete;

    // Reads `description` as "ui/all.ui" into a new UI root.
    JPtr<UI::JUIRoot> load();

    // The description: its images are named "<page>.psd" and held in `images`.
    std::string description;
    std::map<std::string, JPtr<JScene>, CNameLess> images;
    // The subtitle line's image: the text sheet "Layers\subtitlelinetext" and the path
    // "Pathes\subtitleline" of height 20 (y 10 to 30), halved by its transform.
    JPtr<JScene> subtitles;

    // Makes the description, its images and the subtitle image. gameTypes names the buttons of
    // "game_type" (an item written "<name>!" gets a "disabled" layer); tables and rooms are the
    // item counts of "table_type" and "room_type".
    void build(const std::vector<std::string>& gameTypes = {"9ball", "Billiard"}, int tables = 3, int rooms = 3);

private:
    UI::CUIDescriptionFiles m_savedFiles;
    std::string m_text;
};

} // namespace Tk3D::Testing
