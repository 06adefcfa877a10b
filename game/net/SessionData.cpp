#include "game/net/SessionData.h"

#include "engine/text/StructuredDataText.h"

namespace Tk3D {

std::string sessionNameText(const std::string& typedName, const std::string& gameTypeText)
{
    return typedName + " - " + gameTypeText;
}

std::string reservedDataText(const CHostChoices& choices)
{
    return "1\n\"" + CStructuredDataText::escape(choices.gameType) + "\"\n" + std::to_string(choices.room) + "\n" +
           std::to_string(choices.table) + "\n" + std::to_string(choices.cue) + "\n";
}

std::optional<CHostChoices> readReservedData(std::span<const uint8_t> bytes)
{
    try {
        CStructuredDataText in;
        in.open(bytes.data(), bytes.size());
        if (in.readInt() != 1)
            return std::nullopt;
        CHostChoices choices;
        in.readToken(choices.gameType);
        if (choices.gameType.empty())
            return std::nullopt;
        choices.room = in.readInt();
        choices.table = in.readInt();
        choices.cue = in.readInt();
        return choices;
    } catch (const CStructuredDataText::exception&) {
        return std::nullopt;
    }
}

std::string peerInfoText(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += "\"" + CStructuredDataText::escape(name) + "\"\n";
    return text;
}

std::optional<std::vector<std::string>> readPeerInfoNames(std::span<const uint8_t> bytes, size_t maxNames,
                                                          size_t maxNameLength)
{
    std::vector<std::string> names;
    try {
        CStructuredDataText in;
        in.open(bytes.data(), bytes.size());
        while (in.state() != CStructuredDataText::kNone) {
            std::string name;
            in.readToken(name);
            if (name.size() <= maxNameLength && names.size() < maxNames)
                names.push_back(std::move(name));
        }
    } catch (const CStructuredDataText::exception&) {
        return std::nullopt;
    }
    return names;
}

} // namespace Tk3D
