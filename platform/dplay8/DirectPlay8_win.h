// Our DirectPlay 8 peer layer over Winsock: IDirectPlay8Peer and IDirectPlay8Address as the
// toolchain's <dplay8.h> and <dpaddr.h> declare them, for the platform whose own DirectPlay 8 cannot
// host or find a session.
//
// Creating the objects. After CoInitialize, registerDirectPlay8Classes() registers class factories
// for CLSID_DirectPlay8Peer and CLSID_DirectPlay8Address in the calling thread's apartment, ahead of
// whatever the registry names: from then on CoCreateInstance(clsid, nullptr, CLSCTX_ALL, ...) on that
// thread, OleRun on the object (which succeeds: the objects are always running) and QueryInterface
// yield this layer's objects. Measured under Wine 8: this route reaches our factories from the
// registering thread; a thread of another apartment still gets the platform's objects, so register
// on the thread that creates them. Revoke before CoUninitialize. createDirectPlay8Peer/Address
// create the objects without COM.
//
// What the peer does:
//  - Members used by a game work: Initialize, Host, EnumHosts, CancelAsyncOperation, Connect,
//    SendTo, ReturnBuffer, SetPeerInfo, GetPeerInfo, GetPeerAddress, GetApplicationDesc,
//    GetSendQueueInfo, DestroyPeer, Close. Every other member answers E_NOTIMPL.
//  - GetPeerAddress names where this machine reaches a player (TCP/IP, host name as dotted text
//    and port): at the host a joiner's connection, from the moment its handler meets the player;
//    at a joiner the host. Of this machine's own player, or another joiner's at a joiner (whose
//    messages come through the host), it answers DPNERR_INVALIDPLAYER.
//  - A host's handler meets a joiner's player (DPN_MSGID_CREATE_PLAYER, then GetPeerInfo) before
//    the joiner is welcomed and the other players hear of it. DestroyPeer there refuses the joiner
//    at its hello (its Connect fails with DPNERR_HOSTREJECTEDCONNECTION; DPN_MSGID_DESTROY_PLAYER
//    follows); DestroyPeer of a player that has joined frees its place at once and ends its
//    connection: the joiner's session ends with DPN_MSGID_TERMINATE_SESSION whose result is
//    DPNERR_HOSTTERMINATEDSESSION (a lost host gives DPNERR_CONNECTIONLOST), and the host's
//    DPN_MSGID_DESTROY_PLAYER (DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER) follows once that
//    connection has closed. From then on until the session ends every hello from that player's
//    address is refused at once with DPNERR_NOTALLOWED, which no other refusal gives (the
//    addresses of the last 256 players so put out are kept). The destroy data is not sent: its
//    text is the reason the error log gives. The address object keeps named components (SetSP,
//    AddComponent, GetComponentByName/ByIndex, Duplicate, ...); its URL members answer E_NOTIMPL.
//  - Hosting binds TCP and UDP to the same port: the device address's port, or the first free one
//    of 2302 to 2317 (kSessionPortFirst, kSessionPortCount in Endpoint.h), on every interface. It
//    answers each search query straight back to the asker's address and port.
//  - EnumHosts without a host address (or one without a host name) searches the local network: it
//    asks the broadcast address of every IPv4 network of this computer's interfaces that are up,
//    and 127.0.0.1, on every port of that range (or on the address's port); with a host name it
//    asks that host alone. A reply's sender address is the address the reply came from, which this
//    computer reaches; its device address is this computer's address on the way there. Without
//    counts of its own a search round lasts 2.5 s and ends with DPN_MSGID_ASYNC_OP_COMPLETE; each
//    session (instance) is reported once per round, with the address of its first reply.
//  - Sends: DPNSEND_GUARANTEED messages arrive once and in order. Every message travels in order
//    on one TCP stream; DPNSEND_NONSEQUENTIAL, DPNSEND_PRIORITY_LOW/HIGH and DPNSEND_COALESCE are
//    accepted (small messages queued together leave in one send). A message whose time-out passes
//    before it is sent is dropped. SendTo copies the payload and returns DPNSUCCESS_PENDING; no
//    DPN_MSGID_SEND_COMPLETE follows; DPNSEND_SYNC is not supported.
//  - Flow control: at most 1 MiB waits to be sent per connection; past it a guaranteed SendTo
//    waits for room, any other send is dropped. A receiver reads only while fewer than 512 KiB of
//    received messages wait for its handler, so a handler that falls behind holds the sender back.
//  - Everything a peer sends is checked: a frame that does not fit ends that connection (the
//    other side sees its players destroyed), and so does a peer that goes quiet for 5 s in the
//    middle of a frame; a search datagram that does not fit is dropped.
//  - A connection's end is told though the handler holds one of its messages (a game's queue
//    full behind a message of that peer's that waits): a second after the end at most, the
//    player's destroy (or the session's end) is notified while that receive runs on, and what
//    the peer sent that was not handed on yet is dropped.
//  - What peers that have not joined may cost a host (HostLimits.h, JoinLine.h): it reads the
//    hellos of at most 64 connections at once, 4 of them from one address (when all are taken, a
//    newcomer from another address takes the place of the oldest one of the address holding the
//    most); each must send its hello within 5 s, may announce no frame longer than the largest
//    hello (8752 bytes), and is ended when it has not joined by then. A whole hello waits in line
//    for a join, taken in its turn at 16 a second, hellos of addresses new to the session first,
//    the others by address in turn, or is refused at once (DPNERR_HOSTREJECTEDCONNECTION) when its
//    line is full (a full line of others' hellos makes room for an address with none waiting); at
//    most 16 connections are answered at once, 4 of them from one address.
//    Search queries are answered at most 8 times a second per address and 64 times a second in
//    all; further queries go unanswered.
//  - The error log (the process's standard error, engine/app/ErrorLog_win.h) gets a line, with the
//    peer's address, for every connection ended because its peer broke the wire format or the
//    session's rules (or went quiet inside a frame), every player the host's handler put out
//    (DestroyPeer), every joiner refused at its hello (another application or session, a full
//    session, the handler's refusal of DPN_MSGID_INDICATE_CONNECT, DestroyPeer), every connection
//    at a host that ended before it joined (other than by the host's refusal), every connection
//    turned away, every second in which searches went unanswered, and, at the joiner, a host that
//    put its player out; at most 10 such lines a second, the rest summed up, counted by address,
//    in one line when that second has ended (PeerLog_win.h). A player that leaves or is lost leaves
//    no line: the game tells of it.
//
// Threads: notifications run on the layer's own threads, several at once: one per connection
// (its frames in order), one for the host's search answers (the host accepts connections on one
// more), one per search, and one for the host's own player, sends to oneself and finished
// asynchronous calls. A handler may call the
// peer's members, except Close (DPNERR_NOTALLOWED). Close cancels everything, says goodbye to
// every connection (DPNCLOSE_IMMEDIATE: drops them) and returns only when no notification runs;
// none runs after it. Receive buffers kept with DPNSUCCESS_PENDING stay valid until ReturnBuffer,
// even after Close. Release the last reference outside notifications.
#pragma once

#include <windows.h>

namespace Tk3D::Net {

HRESULT registerDirectPlay8Classes();
void revokeDirectPlay8Classes();

HRESULT createDirectPlay8Peer(REFIID riid, void** out);
HRESULT createDirectPlay8Address(REFIID riid, void** out);

} // namespace Tk3D::Net
