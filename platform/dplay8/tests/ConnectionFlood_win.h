// A hostile peer's flood of connections to a host, as the tests play it over the loopback
// network: connections from some addresses, each sending its bytes as soon as it is
// connected and then a byte a second of its trickle, each opened again as soon as it is done
// with. With `leaveWhenWelcomed` the bytes are a whole hello, and a connection that is welcomed
// leaves at once with a goodbye: players who join and leave over and over; with `resetWhenSent`
// each connection is reset as soon as its bytes are sent. Runs on one thread of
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
// The processor time the calling thread has used so far (user and kernel), in seconds.
double processorTimeOfThisThread();

// Closes a connection with a reset, as a program that is killed or breaks it off does.
void resetConnection(CSocket& socket);

// What each connection of a flood sends: `first` as soon as it is connected, then `trickle` one
// byte a second.
struct FloodBytes {
    std::vector<uint8_t> first;
    std::vector<uint8_t> trickle;
};

struct FloodOptions {
    bool leaveWhenWelcomed = false; // a welcomed connection says goodbye and connects again
    bool watchCost = false;         // the threads and memory of this process at every turn
    // Each connection opened comes from the next address in turn (otherwise each of the flood's
    // connections keeps one address).
    bool addressesInTurn = false;
    // Each connection resets as soon as it has sent its first bytes (as a program that is killed
    // or breaks it off does), and connects again.
    bool resetWhenSent = false;
};

class CConnectionFlood {
public:
    struct Counts {
        size_t sent = 0;        // connections that sent their first bytes (and with resetWhenSent reset)
        size_t ended = 0;       // connections the host ended
        size_t firstEnded = 0;  // of the first `connections` ones
        size_t welcomed = 0;    // joins the host took (with leaveWhenWelcomed: each left at once)
        size_t refused = 0;     // joins the host refused
        size_t peakThreads = 0; // with watchCost: the threads of this process, the most seen
        size_t peakMemory = 0;  // with watchCost: the memory of this process, the most seen
    };

    CConnectionFlood(std::vector<uint32_t> fromIps, Endpoint host, size_t connections, FloodBytes bytes,
                     FloodOptions options = {});
    ~CConnectionFlood();
    CConnectionFlood(const CConnectionFlood&) = delete;
    CConnectionFlood& operator=(const CConnectionFlood&) = delete;

    Counts counts() const;
    // Waits until `done` holds for the counts, at most `timeout`.
    bool waitFor(const std::function<bool(const Counts&)>& done, std::chrono::milliseconds timeout) const;

private:
    struct Slot {
        CSocket socket;
        uint32_t fromIp = 0;
        bool connected = false;
        bool first = true;
        size_t trickled = 0;
        std::chrono::steady_clock::time_point nextByte;
        CStreamAssembler received;
    };

    // A new connection for the slot; with its first bytes sent when it is made at once.
    void open(Slot& slot, WSAEVENT event, Counts& add);
    void connected(Slot& slot, std::chrono::steady_clock::time_point now, Counts& add);
    // Reads what the host sent; false when the slot is done with its connection (`ended`: the
    // host ended it).
    bool read(Slot& slot, Counts& add, bool& ended);
    void run();

    const std::vector<uint32_t> m_fromIps;
    const Endpoint m_host;
    const FloodBytes m_bytes;
    const FloodOptions m_options;
    const std::vector<uint8_t> m_goodbye = encodeFrame(GoodbyeFrame{});
    std::vector<Slot> m_slots;
    size_t m_nextIp = 0; // with addressesInTurn
    CEvent m_stop{true};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Counts m_counts;
    std::thread m_thread;
};

} // namespace Tk3D::Net::Testing
