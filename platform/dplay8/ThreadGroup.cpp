#include "platform/dplay8/ThreadGroup.h"

namespace Tk3D::Net {

namespace {
thread_local const CThreadGroup* t_group = nullptr;
}

bool CThreadGroup::start(std::function<void()> body)
{
    std::list<Entry> finished;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        reapFinishedLocked(finished);
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, done, body = std::move(body)] {
            t_group = this;
            body();
            done->store(true);
        });
        m_threads.push_back(Entry{std::move(thread), std::move(done)});
    }
    for (Entry& e : finished)
        e.thread.join();
    return true;
}

void CThreadGroup::reapFinishedLocked(std::list<Entry>& finished)
{
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        auto next = std::next(it);
        if (it->done->load())
            finished.splice(finished.end(), m_threads, it);
        it = next;
    }
}

void CThreadGroup::stopAndJoin()
{
    for (;;) {
        std::list<Entry> taken;
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            if (m_threads.empty())
                return;
            taken.swap(m_threads);
        }
        for (Entry& e : taken)
            e.thread.join();
    }
}

void CThreadGroup::reopen()
{
    std::lock_guard lock(m_mutex);
    m_stopping = false;
}

bool CThreadGroup::isCurrentThreadMember() const
{
    return t_group == this;
}

} // namespace Tk3D::Net
