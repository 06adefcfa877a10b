/*
 * Walks a scene tree, replacing the texts of its sheets from a table, and connects the user
 * interface's quit hook to the Windows message queue.
 */
#include "engine/ui/Localize_win.h"

#include <windows.h>

#include <string>

#include "engine/sheets/TextSheet_win.h"
#include "engine/ui/UIRoot.h"

namespace Tk3D::UI {

namespace {

constexpr char kStyleSwitch = 14;

std::string withoutStyleSwitches(const std::string& text)
{
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes 14, 3, "OK" give "OK"; a switch at the very end just ends the loop.
        if (text[i] == kStyleSwitch)
            ++i; // the switch and its style byte
        else
            plain.push_back(text[i]);
    }
    return plain;
}

void postWindowQuit(int exitCode)
{
    PostQuitMessage(exitCode);
}

} // namespace

void localizeTexts(JNode* node, const JTextTable::Entries& table)
{
    if (auto* sheet = dynamic_cast<JTextSheet*>(node)) {
        if (const JTextSheetImage* image = sheet->textImage()) {
            // The lookup uses the plain text, so one key serves every styling of it.
            auto it = JTextTable::find(table, withoutStyleSwitches(image->text));
            if (it != table.end())
                JTextSheet::setText(sheet, it->second, true);
        }
        return;
    }
    // A null node or one of another kind fails both casts and is skipped.
    if (auto* group = dynamic_cast<JGroup*>(node))
        for (std::size_t i = 0; i < group->getNumChildren(); ++i)
            localizeTexts(group->getChild(i), table);
}

void installQuitMessage()
{
    uiState().postQuit = &postWindowQuit;
}

} // namespace Tk3D::UI
