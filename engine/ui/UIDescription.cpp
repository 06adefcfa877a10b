#include "engine/ui/UIDescription.h"

#include <cstdint>
#include <stdexcept>

#include "engine/resource/ResourceName.h"
#include "engine/text/Format.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Actions.h"
#include "engine/ui/Button.h"
#include "engine/ui/CircleBar.h"
#include "engine/ui/RadioGroup.h"
#include "engine/ui/ScrollBar.h"
#include "engine/ui/UIRoot.h"

namespace Tk3D::UI {

namespace {

using Text = CStructuredDataText;

template <class Page>
JPtr<JNode> readPageEntry(const std::string& name, Text& body, JUIObject& parent)
{
    JPtr<Page> page = makeJ<Page>();
    page->setName(name);
    page->readBody(&parent, body);
    return page;
}

template <class Control>
JPtr<JNode> readControlEntry(const std::string& name, Text& body, JUIObject& page)
{
    JPtr<Control> control = makeJ<Control>();
    control->setName(name);
    control->read(body, page);
    return control;
}

// Runs a control's reader over an empty body. Its errors name the entry's place in the
// description rather than the empty text's.
JPtr<JNode> readWithoutBody(UIControlReader reader, const std::string& name, Text& in, JUIObject& page)
{
    Text empty;
    empty.open("", 0);
    try {
        return reader(name, empty, page);
    } catch (const Text::exception& e) {
        const std::string emptyPlace = Text::exception(empty, "").what();
        const std::string message = e.what();
        if (message.compare(0, emptyPlace.size(), emptyPlace) != 0)
            throw;
        throw Text::exception(in, message.substr(emptyPlace.size()));
    }
}

// A control keyword: [name] [body]. The body is read before the control is attached, so that its
// reader finds its parts in the page it belongs to.
void readControl(JUIObject& current, Text& in, UIControlReader reader)
{
    std::string name;
    if (in.state() == Text::kElement)
        name = in.getToken();
    JPtr<JNode> control;
    if (in.state() == Text::kSection) {
        in.beginSection();
        control = reader(name, in, current);
        in.endSection();
    } else {
        control = readWithoutBody(reader, name, in, current);
    }
    current.addChild(control.get());
    registerControl(&current, control.get());
}

void readHidden(JUIObject& current)
{
    current.setVisible(false);
    current.setActive(false);
    current.setMask(2, 0, 0, 1);
}

void readVisLink(JUIObject& current, Text& in)
{
    if (in.state() != Text::kSection) {
        current.linkNames.push_back(in.getToken());
        return;
    }
    in.beginSection();
    while (in.state() != Text::kNone)
        current.linkNames.push_back(in.getToken());
    in.endSection();
}

void readImage(JUIObject& current, Text& in)
{
    const std::string resolved = descriptionFilePath(in.getToken());
    const CUIDescriptionFiles& files = uiDescriptionState().files;
    if (!files.openImage) // no resource search here: no source holds the file
        throw std::runtime_error(formatString("Can not open resource file \"%s\"", resolved.c_str()));
    JPtr<JScene> scene = files.openImage(resolved);
    const CLocalizationTable& table = localizationTable();
    const auto texts = table.find(resolved);
    if (texts != table.end() && files.localizeTexts)
        files.localizeTexts(scene.get(), texts->second);
    addSceneToPage(&current, scene.get());
}

void readShortcut(JUIObject& current, Text& in)
{
    const std::string buttonName = in.getToken();
    JPtr<JButton> button;
    current.getNamedControl(buttonName, button);
    const std::string kind = in.getToken();
    uint8_t character = 0;
    if (equalsIgnoringCase(kind, "charcode")) {
        character = static_cast<uint8_t>(in.readInt() & 0xFF);
    } else if (equalsIgnoringCase(kind, "char")) {
        const std::string key = in.getToken();
        character = key.empty() ? 0 : static_cast<uint8_t>(key[0]);
    } else {
        throw JUIObject::exception(
            formatString("Invalid shortcut code \"%s\" for button \"%s\"", kind.c_str(), buttonName.c_str()));
    }
    current.shortcuts[static_cast<int8_t>(character)] = button.get();
}

enum class ActionEvent { Click, Show };

template <class Action>
void hookAction(JUIObject& current, CHandlerList<JNode*>& event, JPtr<Action> action, void (Action::*member)(JNode*))
{
    current.actions.push_back(action);
    event.hook(action.get(), member);
}

// One action. A key that is no action (and "switchModal" on a show) is dropped alone, so its
// operand, if any, is read as the next action key.
void readAction(JUIObject& current, Text& in, CHandlerList<JNode*>& event, ActionEvent kind)
{
    const std::string key = in.getToken();
    if (equalsIgnoringCase(key, "goMenu"))
        hookAction(current, event, makeJ<JUIObjectAction>(in.getToken()), &JUIObjectAction::goMenu);
    else if (equalsIgnoringCase(key, "showModal"))
        hookAction(current, event, makeJ<JUIObjectAction>(in.getToken()), &JUIObjectAction::showModal);
    else if (equalsIgnoringCase(key, "switchModal") && kind == ActionEvent::Click)
        hookAction(current, event, makeJ<JUIObjectAction>(in.getToken()), &JUIObjectAction::switchModal);
    else if (equalsIgnoringCase(key, "modalReturn"))
        hookAction(current, event, makeJ<JSimpleAction>(), &JSimpleAction::modalReturn);
}

// One action, or a section of them. Hooking puts the newest first: they run last first.
void readActions(JUIObject& current, Text& in, CHandlerList<JNode*>& event, ActionEvent kind)
{
    if (in.state() != Text::kSection) {
        readAction(current, in, event, kind);
        return;
    }
    in.beginSection();
    while (in.state() != Text::kNone)
        readAction(current, in, event, kind);
    in.endSection();
}

void readOnClick(JUIObject& current, Text& in)
{
    const std::string buttonName = in.getToken();
    JPtr<JButton> button;
    current.getNamedControl(buttonName, button);
    readActions(current, in, button->onClick, ActionEvent::Click);
}

void readLoadLocalize(Text& in)
{
    const std::string resolved = descriptionFilePath(in.getToken());
    localizationTable().clear();
    if (const auto read = uiDescriptionState().files.readLocalization)
        read(resolved); // a missing file leaves the table empty
}

// Any other key: its value, if one, then a required section, skipped whole.
void skipEntry(Text& in)
{
    if (in.state() == Text::kElement)
        in.nextToken();
    in.beginSection();
    in.skipSection();
    in.endSection();
}

// Every level of a text table, flattened into paths.
void addLocalizedTexts(const JTextTable& texts, const std::string& prefix)
{
    if (!texts.entries.empty()) {
        JTextTable::Entries& entries = localizationTable()[prefix];
        for (const auto& [source, localized] : texts.entries)
            entries[source] = localized;
    }
    for (const auto& [name, section] : texts.sections)
        addLocalizedTexts(section, prefix.empty() ? name : prefix + "/" + name);
}

CUIDescriptionState makeDescriptionState()
{
    CUIDescriptionState state;
    state.controlReaders = {
        {"uiobject", &readPageEntry<JUIObject>},        {"submenu", &readPageEntry<JSubMenu>},
        {"scrollbar", &readControlEntry<JScrollBar>},   {"circlebar", &readControlEntry<JCircleBar>},
        {"radioGroup", &readControlEntry<JRadioGroup>},
    };
    return state;
}

} // namespace

CUIDescriptionState& uiDescriptionState()
{
    static CUIDescriptionState state = makeDescriptionState();
    return state;
}

void setUIControlReader(const std::string& keyword, UIControlReader reader)
{
    uiDescriptionState().controlReaders[keyword] = reader;
}

std::string descriptionFilePath(const std::string& name)
{
    const std::optional<std::string>& source = uiDescriptionState().descriptionSource;
    const std::size_t slash = source ? source->find_last_of("/\\") : std::string::npos;
    if (slash == std::string::npos)
        return makeResourcePath(name);
    return makeResourcePath(name, source->substr(0, slash).c_str());
}

void readUIEntry(JUIObject& current, Text& in)
{
    const std::string key = in.getToken(); // a section here: "Opening section while data is expected"
    const auto& readers = uiDescriptionState().controlReaders;
    if (const auto reader = readers.find(key); reader != readers.end())
        readControl(current, in, reader->second);
    else if (equalsIgnoringCase(key, "hidden"))
        readHidden(current);
    else if (equalsIgnoringCase(key, "visLink"))
        readVisLink(current, in);
    else if (equalsIgnoringCase(key, "psd"))
        readImage(current, in);
    else if (equalsIgnoringCase(key, "shortcut"))
        readShortcut(current, in);
    else if (equalsIgnoringCase(key, "onClick"))
        readOnClick(current, in);
    else if (equalsIgnoringCase(key, "onShow"))
        readActions(current, in, current.onShow, ActionEvent::Show);
    else if (equalsIgnoringCase(key, "loadLocalize"))
        readLoadLocalize(in);
    else
        skipEntry(in);
}

void readLocalizationSection(Text& in, const std::string& prefix)
{
    JTextTable texts;
    loadTextTable(texts, in);
    addLocalizedTexts(texts, prefix);
}

void JUIObject::readBody(JUIObject* parent, Text& in)
{
    invalidate();
    while (in.state() != Text::kNone)
        readUIEntry(*this, in);
    if (parent && name().empty())
        for (const auto& [controlName, control] : controls)
            parent->controls.try_emplace(controlName, control);
}

JPtr<JUIRoot> JUIRoot::create(Text& description, const std::string& source)
{
    reset(true);
    CUIDescriptionState& state = uiDescriptionState();
    struct CSourceScope {
        std::optional<std::string>& source;
        ~CSourceScope() { source.reset(); }
    } scope{state.descriptionSource};
    state.descriptionSource = source;
    JPtr<JUIRoot> root = makeJ<JUIRoot>();
    uiState().root = root;
    root->readBody(nullptr, description);
    uiState().controlRegistry[""] = root.get();
    return root;
}

} // namespace Tk3D::UI
