// Players that join a host properly and leave again at once, over and over, as a hostile peer
// that speaks the protocol sends them: connections from some addresses (in turn), each sending a
// whole hello with the player information given; a welcome is left at once with a goodbye, and a
// refusal or the host's end of the connection is met by connecting again. Runs on one thread of
// its own until it is destroyed. Beside it, what this process costs at a moment: its threads and
// its memory.
#pragma once

#include "platform/dplay8/Socket_win.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dplay8/Wire.h"

namespace Tk3D::Net::Testing {

// The threads of this process now.
size_t threadsOfThisProcess();
// The memory of this process in use now (its working set), in bytes.
size_t memoryOfThisProcess();

class CJoinLeaveFlood {
public:
    struct Counts {
        size_t hellos = 0;   // hellos sent whole
        size_t welcomed = 0; // joins the host took (each left at once)
        size_t refused = 0;  // joins the host refused
        size_t ended = 0;    // connections the host ended otherwise
    };

    // `connections` connections from `fromIps` in turn, each joining with `hello`.
    CJoinLeaveFlood(std::vector<uint32_t> fromIps, Endpoint host, HelloFrame hello, size_t connections);
    ~CJoinLeaveFlood();
    CJoinLeaveFlood(const CJoinLeaveFlood&) = delete;
    CJoinLeaveFlood& operator=(const CJoinLeaveFlood&) = delete;

    Counts counts() const;
    // Waits until `done` holds for the counts, at most `timeout`.
    bool waitFor(const std::function<bool(const Counts&)>& done, std::chrono::milliseconds timeout) const;

private:
    struct Slot {
        CSocket socket;
        uint32_t fromIp = 0;
        bool connected = false;
        CStreamAssembler received;
    };

    void open(Slot& slot, WSAEVENT event);
    // Reads what the host sent; false when the slot is done with its connection.
    bool read(Slot& slot, Counts& add);
    void run();

    const std::vector<uint32_t> m_fromIps;
    const Endpoint m_host;
    const std::vector<uint8_t> m_hello;
    const std::vector<uint8_t> m_goodbye = encodeFrame(GoodbyeFrame{});
    std::vector<Slot> m_slots;
    CEvent m_stop{true};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Counts m_counts;
    std::thread m_thread;
};

} // namespace Tk3D::Net::Testing
