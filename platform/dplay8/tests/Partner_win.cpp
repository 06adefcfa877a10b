// The partner process of the peer tests. It listens for one control connection on 127.0.0.1,
// writes its port into the file named on its command line, hosts sessions as the test program
// asks and answers with what its handlers saw. It ends when the control connection closes, on
// "quit", or after two and a half minutes whatever happens.
//
// Commands (one line each; binary values in hexadecimal, "-" for none):
//   host TAG APPLICATION MAXPLAYERS NAME RESERVED [refuse-enum] [refuse-connect] [echo]
//                                          -> ok INSTANCE
//   close TAG                              -> ok
//   events TAG                             -> ok C:id:context D:id:reason N:result Q:result ...
//   info TAG PLAYER                        -> ok PLAYERFLAGS DATA
//   stats TAG STREAM                       -> ok COUNT GAPS BACKWARDS LAST
//   send TAG STREAM FIRST COUNT FLAGS TIMEOUT SIZE -> ok FAILED
//   hold TAG 0|1                           -> ok
//   quit                                   -> ok
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/dplay8/tests/Probe_win.h"

using namespace Tk3D::Net;
using namespace Tk3D::Net::Testing;

namespace {

constexpr uintptr_t kHostContext = 0x4854;

std::string answer(std::map<std::string, std::unique_ptr<CProbe>>& hosts, const std::string& line)
{
    std::istringstream in(line);
    std::string command, tag;
    in >> command >> tag;
    if (command == "host") {
        std::string application, name, reserved, option;
        DWORD maxPlayers = 0;
        in >> application >> maxPlayers >> name >> reserved;
        auto probe = std::make_unique<CProbe>();
        while (in >> option) {
            probe->refuseQueries = probe->refuseQueries || option == "refuse-enum";
            probe->refuseConnections = probe->refuseConnections || option == "refuse-connect";
            probe->echo = probe->echo || option == "echo";
        }
        const std::vector<uint8_t> nameBytes = unhex(name);
        const std::wstring sessionName(reinterpret_cast<const wchar_t*>(nameBytes.data()), nameBytes.size() / 2);
        const HRESULT hr = probe->host(guidFromHex(application), sessionName, maxPlayers, unhex(reserved),
                                       kHostContext);
        if (FAILED(hr))
            return "error " + hex(&hr, sizeof hr);
        DWORD size = 0;
        probe->peer()->GetApplicationDesc(nullptr, &size, 0);
        std::vector<uint8_t> block(size, 0);
        auto* desc = reinterpret_cast<DPN_APPLICATION_DESC*>(block.data());
        desc->dwSize = sizeof(DPN_APPLICATION_DESC);
        if (FAILED(probe->peer()->GetApplicationDesc(desc, &size, 0)))
            return "error desc";
        hosts[tag] = std::move(probe);
        return "ok " + guidHex(desc->guidInstance);
    }
    if (command == "quit")
        return "ok";
    const auto it = hosts.find(tag);
    if (it == hosts.end())
        return "error no host " + tag;
    CProbe& probe = *it->second;
    if (command == "close") {
        probe.close();
        hosts.erase(it);
        return "ok";
    }
    if (command == "events") {
        std::string out = "ok";
        for (const Event& e : probe.events()) {
            char text[64];
            if (e.id == DPN_MSGID_CREATE_PLAYER)
                std::snprintf(text, sizeof text, " C:%lx:%llx", e.player, static_cast<unsigned long long>(e.context));
            else if (e.id == DPN_MSGID_DESTROY_PLAYER)
                std::snprintf(text, sizeof text, " D:%lx:%lu", e.player, e.reason);
            else if (e.id == DPN_MSGID_INDICATE_CONNECT)
                std::snprintf(text, sizeof text, " N:%lx", static_cast<unsigned long>(e.result));
            else if (e.id == DPN_MSGID_ENUM_HOSTS_QUERY)
                std::snprintf(text, sizeof text, " Q:%lx", static_cast<unsigned long>(e.result));
            else
                continue;
            out += text;
        }
        return out;
    }
    if (command == "info") {
        std::string player;
        in >> player;
        const auto info = probe.infoSeen();
        const auto seen = info.find(static_cast<DPNID>(std::stoul(player, nullptr, 16)));
        if (seen == info.end())
            return "error no info";
        return "ok " + std::to_string(seen->second.playerFlags) + " " +
               hex(seen->second.data.data(), seen->second.data.size());
    }
    if (command == "stats") {
        uint32_t stream = 0;
        in >> stream;
        const StreamStats s = probe.stats(stream);
        return "ok " + std::to_string(s.count) + " " + std::to_string(s.gaps) + " " + std::to_string(s.backwards) +
               " " + std::to_string(s.last);
    }
    if (command == "send") {
        uint32_t stream = 0, first = 0, count = 0;
        std::string flags;
        DWORD timeout = 0;
        size_t size = 8;
        in >> stream >> first >> count >> flags >> timeout >> size;
        const DWORD sendFlags = static_cast<DWORD>(std::stoul(flags, nullptr, 16));
        int failed = 0;
        for (uint32_t i = 0; i < count; ++i)
            failed += FAILED(probe.send(DPNID_ALL_PLAYERS_GROUP, stream, first + i, sendFlags, timeout, size)) ? 1 : 0;
        return "ok " + std::to_string(failed);
    }
    if (command == "hold") {
        int on = 0;
        in >> on;
        probe.hold(on != 0);
        return "ok";
    }
    return "error unknown command";
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dplay8_partner PORTFILE\n");
        return 2;
    }
    // Whatever the test program does, the partner does not outlive the test.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(150));
        std::fprintf(stderr, "partner: time is up\n");
        ExitProcess(3);
    }).detach();

    CWinsockUse winsock;
    CSocket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in at = toSockaddr(Endpoint{loopbackIp(), 0});
    if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || listen(listener.get(), 1) != 0)
        return 2;
    const std::string port = std::to_string(localEndpoint(listener.get()).port);
    // Written whole under another name first, so that the script never reads half of it.
    const std::string portFile = argv[1];
    const std::string partial = portFile + ".part";
    if (FILE* f = std::fopen(partial.c_str(), "wb")) {
        std::fputs(port.c_str(), f);
        std::fclose(f);
        MoveFileExA(partial.c_str(), portFile.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    CSocket control(accept(listener.get(), nullptr, nullptr));
    if (!control.valid())
        return 2;

    std::map<std::string, std::unique_ptr<CProbe>> hosts;
    std::string line;
    while (readLine(control.get(), line)) {
        if (!sendLine(control.get(), answer(hosts, line)) || line == "quit")
            break;
    }
    hosts.clear();
    return 0;
}
