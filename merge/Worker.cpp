/*
 * Runs each task that start hands over on one thread kept for the object's life, one at a time.
 * The mutex guards the task, the busy and quit flags and the stored error; m_wake wakes the loop
 * for a task or the quit, and m_done wakes wait. A task's exception is kept and thrown again from
 * wait.
 */
#include "Worker.h"

#include <utility>

Worker::Worker() : m_thread([this] { loop(); }) {}

Worker::~Worker()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void Worker::start(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_task = std::move(task);
        m_error = nullptr;
        m_busy = true;
    }
    m_wake.notify_one();
}

bool Worker::wait(std::chrono::nanoseconds timeout)
{
    std::unique_lock lock(m_mutex);
    if (!m_done.wait_for(lock, timeout, [this] { return !m_busy; }))
        return false;
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    return true;
}

void Worker::loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A task handed over just before the quit still runs, so nobody waits for it forever.
        m_wake.wait(lock, [this] { return m_quit || m_busy; });
        if (!m_busy)
            return;
        std::function<void()> task = std::move(m_task);
        // Unlocked while the task runs, so wait can poll the busy flag meanwhile.
        lock.unlock();
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_error = error;
        m_busy = false;
        m_done.notify_all();
    }
}
