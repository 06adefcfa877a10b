/*
 * Runs a paging worker's body on a Win32 thread and brings block pages into memory by locking
 * them. A worker leaves startThread() already running, and its destructor waits for the body to
 * return before it closes the handle. One platform object, made on first use, serves every caller.
 */
#include "engine/terrain/PagingThread_win.h"

#include <windows.h>

#include <stdexcept>

#include "engine/terrain/TerrainDebug.h"

namespace Tk3D::Terrain {

namespace {

class CWindowsWorkerThread : public IWorkerThread {
public:
    explicit CWindowsWorkerThread(std::function<void()> body) : m_body(std::move(body))
    {
        // The thread may run before the constructor returns, so m_body has to be initialised
        // first. It receives `this`, so the object must keep its address until the thread ends.
        m_handle = CreateThread(nullptr, 0, &CWindowsWorkerThread::entry, this, 0, nullptr);
        if (!m_handle)
            throw std::runtime_error("The terrain's paging thread could not be started");
    }
    ~CWindowsWorkerThread() override
    {
        join();
        CloseHandle(m_handle);
    }
    void join() override { WaitForSingleObject(m_handle, INFINITE); }

private:
    static DWORD WINAPI entry(LPVOID self)
    {
        static_cast<CWindowsWorkerThread*>(self)->m_body();
        return 0;
    }

    std::function<void()> m_body;
    HANDLE m_handle = nullptr;
};

class CWindowsPagingPlatform : public IPagingPlatform {
public:
    std::unique_ptr<IWorkerThread> startThread(std::function<void()> body) override
    {
        return std::make_unique<CWindowsWorkerThread>(std::move(body));
    }
    void touchPages(const void* data, size_t bytes) override
    {
        // Locking forces the pages in; unlocking at once lets the system page them out again
        // later. A failed lock leaves nothing to undo.
        void* address = const_cast<void*>(data);
        if (VirtualLock(address, bytes))
            VirtualUnlock(address, bytes);
    }
};

void debugToSystem(const char* text)
{
    OutputDebugStringA(text);
}

} // namespace

IPagingPlatform& windowsPagingPlatform()
{
    static CWindowsPagingPlatform platform;
    return platform;
}

void installWindowsDebugOutput()
{
    setDebugOutput(debugToSystem);
}

} // namespace Tk3D::Terrain
