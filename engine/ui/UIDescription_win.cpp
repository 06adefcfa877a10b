/*
 * Connects the description reader to real files and to the controls that draw text. Loading a root
 * installs these callbacks and readers first, then opens the description and passes it to the
 * portable create, which calls back here whenever an entry needs an image, a localisation file or
 * one of these controls.
 */
#include "engine/ui/UIDescription_win.h"

#include "engine/resource/ResourceSearch_win.h"
#include "engine/scenefile/SceneCache_win.h"
#include "engine/sheets/TextSheet_win.h"
#include "engine/text/StructuredDataText.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputLine_win.h"
#include "engine/ui/Localize_win.h"
#include "engine/ui/PrevNextLine_win.h"
#include "engine/ui/ScrollTable_win.h"
#include "engine/ui/TextScrollBox_win.h"
#include "engine/ui/UIDescription.h"
#include "engine/ui/UIRoot.h"
#include "engine/ui/VScroller.h"

namespace Tk3D::UI {

namespace {

bool readLocalizationFile(const std::string& resolved)
{
    // Tested before opening, so a missing file gives false instead of an error from openResource.
    if (!resourceExists(resolved))
        return false;
    CStructuredDataText in(openResource(resolved), true);
    readLocalizationSection(in, std::string());
    return true;
}

// The cached scene stays as it was read: the page gets a copy.
JPtr<JScene> openImageCopy(const std::string& resolved)
{
    JPtr<JScene> cached = openScene(resolved);
    // The page changes texts in this scene and takes over its contents, which must not reach the
    // cached one. The new JPtr takes its reference before the temporary from clone() goes away at
    // the end of the statement.
    return JPtr<JScene>(static_cast<JScene*>(cached->clone().get()));
}

JPtr<JNode> readPrevNextLine(const std::string& name, CStructuredDataText&, JUIObject& page)
{
    return makeJ<JPrevNextLine>(name, page); // it reads no keys
}

} // namespace

void installUIDescriptionDevice()
{
    // Plain assignments, so a repeated call gives the same state; it also replaces callbacks or
    // readers installed earlier for the same slots and keywords.
    CUIDescriptionFiles& files = uiDescriptionState().files;
    files.readLocalization = &readLocalizationFile;
    files.openImage = &openImageCopy;
    files.localizeTexts = &localizeTexts;
    setUIControlReader("prevNextLine", &readPrevNextLine);
    setUIControlReader("scrollTable", &readUIControl<JScrollTable>);
    setUIControlReader("textScrollBox", &readUIControl<JTextScrollBox>);
    setUIControlReader("inputLine", &readUIControl<JInputLine>);
}

JPtr<JUIRoot> JUIRoot::load(const std::string& name, const char* folder)
{
    installUIDescriptionDevice();
    CStructuredDataText in(openResource(name, folder), true);
    // The same name and folder open the file and form its source path, so files named in the
    // description are looked up beside it.
    return create(in, makeResourcePath(name, folder));
}

} // namespace Tk3D::UI
