/*
 * Builds a tree of UI pages from a description by reading it key by key. Creating the root starts
 * the body loop, which dispatches on each key; a page keyword starts the same loop for a nested
 * page, so recursion follows the nesting of the text. Entries take effect in the order they stand,
 * so a button must exist before a shortcut or click names it, and localised texts must be loaded
 * before the image they change. The source path, text table, file callbacks and keyword readers
 * live in one shared state.
 */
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

template <class Page>
JPtr<JNode> readPageEntry(const std::string& name, CStructuredDataText& body, JUIObject& parent)
{
    JPtr<Page> page = makeJ<Page>();
    // The name has to be set before the body is read, because readBody checks it to decide whether
    // the controls also go to the parent.
    page->setName(name);
    page->readBody(&parent, body);
    return page;
}

// Runs a control's reader over an empty body. Its errors name the entry's place in the
// description rather than the empty text's.
JPtr<JNode> readControlWithoutBody(UIControlReader reader, const std::string& name, CStructuredDataText& in,
                                   JUIObject& page)
{
    CStructuredDataText empty;
    empty.open("", 0);
    try {
        return reader(name, empty, page);
    } catch (const CStructuredDataText::exception& e) {
        // An exception built with no message yields just the place text, which is then cut from
        // the front of the real message. An error that does not begin with it came from another
        // reader and passes unchanged.
        const std::string emptyPlace = CStructuredDataText::exception(empty, "").what();
        const std::string message = e.what();
        if (message.compare(0, emptyPlace.size(), emptyPlace) != 0)
            throw;
        throw CStructuredDataText::exception(in, message.substr(emptyPlace.size()));
    }
}

// A control keyword: [name] [body]. The body is read before the control is attached, so that its
// reader finds its parts in the page it belongs to.
void readControlEntry(JUIObject& current, CStructuredDataText& in, UIControlReader reader)
{
    std::string name;
    // The name is optional: with a section next, as in scrollbar { ... }, it stays empty.
    if (in.state() == CStructuredDataText::kElement)
        name = in.getToken();
    JPtr<JNode> control;
    if (in.state() == CStructuredDataText::kSection) {
        in.beginSection();
        control = reader(name, in, current);
        in.endSection();
    } else {
        control = readControlWithoutBody(reader, name, in, current);
    }
    // Reached only when the reader returned, so a control whose body fails is never attached.
    current.addChild(control.get());
    registerControl(&current, control.get());
}

void readHiddenEntry(JUIObject& current)
{
    // Acts on the page whose body holds the key and takes no operand.
    current.setVisible(false);
    current.setActive(false);
    current.setMask(2, 0, 0, 1);
}

void readVisLinkEntry(JUIObject& current, CStructuredDataText& in)
{
    if (in.state() != CStructuredDataText::kSection) {
        // Names are appended, so several visLink entries add up; a section simply lists more than
        // one.
        current.linkNames.push_back(in.getToken());
        return;
    }
    in.beginSection();
    while (in.state() != CStructuredDataText::kNone)
        current.linkNames.push_back(in.getToken());
    in.endSection();
}

void readPsdEntry(JUIObject& current, CStructuredDataText& in)
{
    const std::string resolved = descriptionFilePath(in.getToken());
    const CUIDescriptionFiles& files = uiDescriptionState().files;
    if (!files.openImage) // no resource search here: no source holds the file
        throw std::runtime_error(formatString("Can not open resource file \"%s\"", resolved.c_str()));
    JPtr<JScene> scene = files.openImage(resolved);
    const CLocalizationTable& table = localizationTable();
    // The match is by resolved path, so the section names in the localisation file, joined with
    // "/", must spell that path. Texts are replaced before the layers join the page, on the scene
    // that openImage returned for this page.
    const auto texts = table.find(resolved);
    if (texts != table.end() && files.localizeTexts)
        files.localizeTexts(scene.get(), texts->second);
    addSceneToPage(&current, scene.get());
}

void readShortcutEntry(JUIObject& current, CStructuredDataText& in)
{
    const std::string buttonName = in.getToken();
    JPtr<JButton> button;
    current.getNamedControl(buttonName, button);
    const std::string kind = in.getToken();
    uint8_t character = 0;
    if (equalsIgnoringCase(kind, "charcode")) {
        // Only the low byte counts: 13 stays 13, and 269 & 0xFF is 13 too.
        character = static_cast<uint8_t>(in.readInt() & 0xFF);
    } else if (equalsIgnoringCase(kind, "char")) {
        const std::string key = in.getToken();
        character = key.empty() ? 0 : static_cast<uint8_t>(key[0]);
    } else {
        throw JUIObject::exception(
            formatString("Invalid shortcut code \"%s\" for button \"%s\"", kind.c_str(), buttonName.c_str()));
    }
    // The key is a signed byte, so code 200 is stored under -56 and a lookup has to convert the
    // same way. A second shortcut on one character replaces the first.
    current.shortcuts[static_cast<int8_t>(character)] = button.get();
}

enum class UIActionEvent { Click, Show };

template <class Action>
void hookActionObject(JUIObject& current, CHandlerList<JNode*>& event, JPtr<Action> action,
                      void (Action::*member)(JNode*))
{
    // The event receives a plain pointer, so the page's list is what keeps the action object alive
    // for as long as it may be called.
    current.actions.push_back(action);
    event.hook(action.get(), member);
}

// One action. A key that is no action (and "switchModal" on a show) is dropped alone, so its
// operand, if any, is read as the next action key.
void readActionKey(JUIObject& current, CStructuredDataText& in, CHandlerList<JNode*>& event, UIActionEvent kind)
{
    const std::string key = in.getToken();
    // The operand is read inside the branch that needs it; modalReturn has none and leaves the
    // next token for the following key.
    if (equalsIgnoringCase(key, "goMenu"))
        hookActionObject(current, event, makeJ<JUIObjectAction>(in.getToken()), &JUIObjectAction::goMenu);
    else if (equalsIgnoringCase(key, "showModal"))
        hookActionObject(current, event, makeJ<JUIObjectAction>(in.getToken()), &JUIObjectAction::showModal);
    else if (equalsIgnoringCase(key, "switchModal") && kind == UIActionEvent::Click)
        hookActionObject(current, event, makeJ<JUIObjectAction>(in.getToken()), &JUIObjectAction::switchModal);
    else if (equalsIgnoringCase(key, "modalReturn"))
        hookActionObject(current, event, makeJ<JSimpleAction>(), &JSimpleAction::modalReturn);
}

// One action, or a section of them. Hooking puts the newest first: they run last first.
void readActionEntries(JUIObject& current, CStructuredDataText& in, CHandlerList<JNode*>& event, UIActionEvent kind)
{
    if (in.state() != CStructuredDataText::kSection) {
        readActionKey(current, in, event, kind);
        return;
    }
    in.beginSection();
    while (in.state() != CStructuredDataText::kNone)
        readActionKey(current, in, event, kind);
    in.endSection();
}

void readOnClickEntry(JUIObject& current, CStructuredDataText& in)
{
    const std::string buttonName = in.getToken();
    JPtr<JButton> button;
    current.getNamedControl(buttonName, button);
    // The handler goes on the button, while the action objects are kept by the page being read,
    // not by the button.
    readActionEntries(current, in, button->onClick, UIActionEvent::Click);
}

void readLoadLocalizeEntry(CStructuredDataText& in)
{
    const std::string resolved = descriptionFilePath(in.getToken());
    // Emptied before the file is looked for, so texts of an earlier loadLocalize never carry over
    // to images read after this one.
    localizationTable().clear();
    if (const auto read = uiDescriptionState().files.readLocalization)
        read(resolved); // a missing file leaves the table empty
}

// Any other key: its value, if one, then a required section, skipped whole.
void skipUnknownEntry(CStructuredDataText& in)
{
    if (in.state() == CStructuredDataText::kElement)
        in.nextToken();
    in.beginSection();
    in.skipSection();
    in.endSection();
}

// Every level of a text table, flattened into paths.
void addLocalizedSection(const JTextTable& texts, const std::string& prefix)
{
    // A section that only holds other sections gets no table entry of its own.
    if (!texts.entries.empty()) {
        JTextTable::Entries& entries = localizationTable()[prefix];
        // Assignment lets a later text win over an earlier one with the same source under the same
        // path.
        for (const auto& [source, localized] : texts.entries)
            entries[source] = localized;
    }
    // A section "main.psd" inside "ui" ends up under "ui/main.psd"; at the top the name stands
    // without a slash.
    for (const auto& [name, section] : texts.sections)
        addLocalizedSection(section, prefix.empty() ? name : prefix + "/" + name);
}

CUIDescriptionState makeDescriptionState()
{
    CUIDescriptionState state;
    // Pages go through readPageEntry because they need their parent passed to readBody; the other
    // controls only have a read.
    state.controlReaders = {
        {"uiobject", &readPageEntry<JUIObject>},     {"submenu", &readPageEntry<JSubMenu>},
        {"scrollbar", &readUIControl<JScrollBar>},   {"circlebar", &readUIControl<JCircleBar>},
        {"radioGroup", &readUIControl<JRadioGroup>},
    };
    return state;
}

} // namespace

CUIDescriptionState& uiDescriptionState()
{
    // Built on the first call, so the page and portable control keywords are present before a
    // caller can add or replace one.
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
    // For the source "ui/all.ui" the folder is "ui", so "main.psd" is resolved within "ui". With
    // no source set, or one without a slash, the name is resolved without a folder.
    const std::size_t slash = source ? source->find_last_of("/\\") : std::string::npos;
    if (slash == std::string::npos)
        return makeResourcePath(name);
    return makeResourcePath(name, source->substr(0, slash).c_str());
}

void readUIEntry(JUIObject& current, CStructuredDataText& in)
{
    const std::string key = in.getToken(); // a section here: "Opening section while data is expected"
    const auto& readers = uiDescriptionState().controlReaders;
    // Registered keywords are tried first, so a reader installed under a name such as "hidden"
    // would take the place of the built-in entry.
    if (const auto reader = readers.find(key); reader != readers.end())
        readControlEntry(current, in, reader->second);
    else if (equalsIgnoringCase(key, "hidden"))
        readHiddenEntry(current);
    else if (equalsIgnoringCase(key, "visLink"))
        readVisLinkEntry(current, in);
    else if (equalsIgnoringCase(key, "psd"))
        readPsdEntry(current, in);
    else if (equalsIgnoringCase(key, "shortcut"))
        readShortcutEntry(current, in);
    else if (equalsIgnoringCase(key, "onClick"))
        readOnClickEntry(current, in);
    else if (equalsIgnoringCase(key, "onShow"))
        readActionEntries(current, in, current.onShow, UIActionEvent::Show);
    else if (equalsIgnoringCase(key, "loadLocalize"))
        readLoadLocalizeEntry(in);
    else
        skipUnknownEntry(in);
}

void readLocalizationSection(CStructuredDataText& in, const std::string& prefix)
{
    // Loaded into a table of its own first, so localizationTable is not touched until
    // loadTextTable has returned.
    JTextTable texts;
    loadTextTable(texts, in);
    addLocalizedSection(texts, prefix);
}

void JUIObject::readBody(JUIObject* parent, CStructuredDataText& in)
{
    invalidate();
    while (in.state() != CStructuredDataText::kNone)
        readUIEntry(*this, in);
    // An unnamed page only groups things, so its controls can also be found from the parent.
    // try_emplace keeps the parent's own control when names clash. An inner page finishes first,
    // so names climb through several unnamed levels. The root passes no parent and skips this.
    if (parent && name().empty())
        for (const auto& [controlName, control] : controls)
            parent->controls.try_emplace(controlName, control);
}

JPtr<JUIRoot> JUIRoot::create(CStructuredDataText& description, const std::string& source)
{
    reset(true);
    CUIDescriptionState& state = uiDescriptionState();
    // Clears the source on return and on an exception alike, so a failed load does not leave its
    // folder behind for later name lookups.
    struct CSourceScope {
        std::optional<std::string>& source;
        ~CSourceScope() { source.reset(); }
    } scope{state.descriptionSource};
    state.descriptionSource = source;
    JPtr<JUIRoot> root = makeJ<JUIRoot>();
    // Set before the body is read, so code that runs during reading already finds the new root
    // through uiState().
    uiState().root = root;
    root->readBody(nullptr, description);
    uiState().controlRegistry[""] = root.get();
    return root;
}

} // namespace Tk3D::UI
