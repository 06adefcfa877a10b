/*
 * Forwards sends and returned buffers to the DirectPlay peer, and turns a receive notification
 * into the record from which the buffer can later be handed back.
 */
#include "game/net/DirectPlayPeer_win.h"

namespace Tk3D {

void CDirectPlayPeer::sendToAll(std::span<const uint8_t> payload, uint32_t flags, uint32_t timeoutMs)
{
    // SendTo copies the bytes before it returns (never DPNSEND_SYNC here).
    DPN_BUFFER_DESC buffer{DWORD(payload.size()), const_cast<BYTE*>(payload.data())};
    DPNHANDLE handle = 0;
    m_peer->SendTo(DPNID_ALL_PLAYERS_GROUP, &buffer, 1, timeoutMs, nullptr, &handle, flags);
}

void CDirectPlayPeer::returnBuffer(uint32_t bufferHandle)
{
    m_peer->ReturnBuffer(bufferHandle, 0);
}

CNetReceive netReceiveOf(const DPNMSG_RECEIVE& notification)
{
    CNetReceive receive;
    receive.size = notification.dwSize;
    receive.sender = notification.dpnidSender;
    receive.playerContext = uint64_t(uintptr_t(notification.pvPlayerContext));
    // Only the pointer is copied. The bytes stay in DirectPlay's buffer, so a kept record must not
    // be read after returnBuffer gets its handle.
    receive.data = notification.pReceiveData;
    receive.dataSize = notification.dwReceiveDataSize;
    receive.bufferHandle = notification.hBufferHandle;
    receive.flags = notification.dwReceiveFlags;
    return receive;
}

} // namespace Tk3D
