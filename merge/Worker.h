#pragma once
// A thread that runs one task at a time for a merge, so the thread that owns the window only
// ever waits for the disk in short slices, between which it handles its events.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class Worker
{
public:
    Worker();
    // Waits for a running task to end, then ends the thread.
    ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    // Starts task on the thread. The previous task must have ended (wait() returned true).
    void start(std::function<void()> task);
    // Waits at most timeout for the task to end; true once it has. What the task threw is
    // thrown again here.
    bool wait(std::chrono::nanoseconds timeout);

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::function<void()> m_task;
    std::exception_ptr m_error;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread; // last: starts once the members above exist
};
