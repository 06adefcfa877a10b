// The reader of UI description files: pages, submenus and controls, layered images with their
// localised texts, keyboard shortcuts and the navigation hooked on clicks and shows.
//
//   JUIRoot::load("all.ui", "ui");    // the device half (UIDescription_win.h): opens the file
//   JUIRoot::create(reader, "ui/all.ui"); // the same from an open reader
//
// A body is a list of entries, each a key (compared without regard to case) and what it needs:
//
//   loadLocalize "main_de.txt"         // texts for the images read after it
//   psd "main.psd"                     // the image's layers, paths and buttons join the page
//   uiobject options { hidden psd "options.psd" onShow goMenu video }
//   shortcut play char p               // or: shortcut play charcode 13
//   onClick play { goMenu game modalReturn } // the actions of one entry run last first
//   scrollbar volume { barStep 30 0 valueSize 5 }
//   anyOtherKey [value] { ... }        // skipped with its section
//
// File names in a description are taken from its own folder ("\" is "/", a leading "/" starts at
// the resource root). Every error stops the load: the reader's exception with file, line and
// column, JUIObject::exception for a lookup or a bad shortcut, the resource error for a missing
// image. Main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "engine/core/NameCompare.h"
#include "engine/scene/Scene.h"
#include "engine/text/TextTable.h"

namespace Tk3D {
class CStructuredDataText;
}

namespace Tk3D::UI {

class JUIObject;

// Localised texts by the resolved path of the image they belong to, then by source text.
using CLocalizationTable = std::map<std::string, JTextTable::Entries, CNameLess>;

// Makes a control of one keyword: named `name` (possibly empty), its body read from `body` (an
// empty text when the entry has none), its parts looked up in `page`, the object being read.
using UIControlReader = JPtr<JNode> (*)(const std::string& name, CStructuredDataText& body, JUIObject& page);

// What the entries that read files need. The device half installs the real ones
// (installUIDescriptionDevice, UIDescription_win.h); tests install their own.
struct CUIDescriptionFiles {
    // "loadLocalize": reads the file of a resolved name through readLocalizationSection; false,
    // reading nothing, when there is no such file.
    bool (*readLocalization)(const std::string& resolved) = nullptr;
    // "psd": a copy of the image's scene, which the caller may change. Throws the resource error
    // when the file is missing.
    JPtr<JScene> (*openImage)(const std::string& resolved) = nullptr;
    // Shows the table's text for every text sheet under `node` whose text is a key of it.
    void (*localizeTexts)(JNode* node, const JTextTable::Entries& texts) = nullptr;
};

// The loader's state (one instance, owned by the module).
struct CUIDescriptionState {
    // The resolved resource name of the description being read; set only while a root is created.
    std::optional<std::string> descriptionSource;
    // Filled by "loadLocalize" (emptied first), read by "psd".
    CLocalizationTable localizationTable;
    CUIDescriptionFiles files;
    // The control keywords and their readers (pages and the portable controls from the start).
    std::map<std::string, UIControlReader, CNameLess> controlReaders;
};

CUIDescriptionState& uiDescriptionState();
inline CLocalizationTable& localizationTable()
{
    return uiDescriptionState().localizationTable;
}

// Adds or replaces the reader of a control keyword.
void setUIControlReader(const std::string& keyword, UIControlReader reader);

// The reader of a control class with `void read(CStructuredDataText&, const JUIObject& page)`:
// a new control, named, then its read.
template <class Control>
JPtr<JNode> readUIControl(const std::string& name, CStructuredDataText& body, JUIObject& page)
{
    JPtr<Control> control = makeJ<Control>();
    control->setName(name);
    control->read(body, page);
    return control;
}

// Reads one entry of `current`'s body.
void readUIEntry(JUIObject& current, CStructuredDataText& in);

// Reads the pairs and sections of a localisation file up to the end of the current section into
// localizationTable: a pair "source text" "localised text" under `prefix`, a section under
// `prefix` + "/" + its name (its name alone at the top). A repeated source text replaces the
// earlier one.
void readLocalizationSection(CStructuredDataText& in, const std::string& prefix);

// The resolved name of a file named in the description being read: from the description's folder.
std::string descriptionFilePath(const std::string& name);

} // namespace Tk3D::UI
