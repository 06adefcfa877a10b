/*
 * Turns what two machines tell each other about a session into text and back. The list writers
 * quote and escape strings and put one value on a line, and the readers take the values back in
 * that order through CStructuredDataText. A reader gives no partial result: a parse exception or a
 * refused value becomes an empty optional or a refusal text. Nothing is kept between calls.
 */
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
        // The leading 1 is the one reservedDataText writes; with any other number the rest is not
        // read as choices.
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

std::string unshowableNameText(const std::string& name)
{
    if (name.size() > kMaxRemoteNameLength)
        return "a player name of " + std::to_string(name.size()) + " bytes, at most " +
               std::to_string(kMaxRemoteNameLength);
    // The cast matters where char is signed: byte 0xC3 of a UTF-8 name would be -61 there and
    // count as below 32.
    for (const char c : name)
        if (uint8_t(c) < 32 || uint8_t(c) == 127)
            return "a player name with the control character " + std::to_string(uint8_t(c));
    // Also true of an empty name, which has no character to find.
    if (name.find_first_not_of(' ') == std::string::npos)
        return "a player name with nothing to show";
    return {};
}

CPeerInfoNames readPeerInfoNames(std::span<const uint8_t> bytes, size_t maxPlayers)
{
    CPeerInfoNames read;
    try {
        CStructuredDataText in;
        in.open(bytes.data(), bytes.size());
        while (in.state() != CStructuredDataText::kNone) {
            std::string name;
            in.readToken(name);
            // Tested before the name is added: with maxPlayers 2, two names pass and a third
            // refuses the list.
            if (read.names.size() == maxPlayers) {
                read.refusal = "more player names than the table's " + std::to_string(maxPlayers) + " players";
                break;
            }
            read.refusal = unshowableNameText(name);
            if (!read.refusal.empty())
                break;
            read.names.push_back(std::move(name));
        }
        if (read.refusal.empty() && read.names.empty())
            read.refusal = "no player name";
    } catch (const CStructuredDataText::exception& e) {
        read.refusal = std::string("a player list that cannot be read (") + e.what() + ")";
    }
    // A failure can come after good names were stored, on the exception path too, so they are
    // dropped here.
    if (!read.refusal.empty())
        read.names.clear();
    return read;
}

} // namespace Tk3D
