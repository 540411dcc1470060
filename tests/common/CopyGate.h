#pragma once
// Holds a join at a known step until the test lets it go: the copy at a chosen call, or the
// start of the put-in-place. Meanwhile the test's thread runs its event loop, acts (Stop, a new
// Merge, Browse, a box), and then releases the join. Nothing here waits by the clock except a
// generous limit after which the test fails.

#include "FileIO.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class CopyGate
{
public:
    // A copy for MergeOptions::copy that moves at most piece bytes a call; its call number at
    // (from 1; 0: none) waits at the gate before it copies. Every call is counted and the
    // thread making it recorded.
    std::function<platform::CopyResult(int, qint64, int, qint64, qint64)> copy(int at, qint64 piece = 1 << 20)
    {
        return [state = m_state, at, piece](int in, qint64 from, int out, qint64 to, qint64 count) {
            state->arrive(at);
            return platform::CopyRange(in, from, out, to, std::min(count, piece));
        };
    }
    // A hook for MergeOptions::puttingInPlace that waits at the gate.
    std::function<void()> hold()
    {
        return [state = m_state] { state->arrive(-1); };
    }

    // Runs the event loop until the join waits at the gate; false when it has not come within
    // the limit.
    bool waitHeld(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!m_state->isHeld()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        }
        return true;
    }
    // Lets the join go on; the gate stays open from then on.
    void release() { m_state->release(); }
    // Copy calls made so far.
    int calls() const { return m_state->callCount(); }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool held = false;
        bool released = false;
        int calls = 0;

        // at: the copy call that waits; -1: this call waits whatever its number.
        int arrive(int at)
        {
            std::unique_lock lock(mutex);
            const int call = at < 0 ? calls : ++calls;
            if ((at < 0 || call == at) && !released) {
                held = true;
                opened.wait(lock, [this] { return released; });
                held = false;
            }
            return call;
        }
        bool isHeld()
        {
            std::lock_guard lock(mutex);
            return held;
        }
        void release()
        {
            {
                std::lock_guard lock(mutex);
                released = true;
            }
            opened.notify_all();
        }
        int callCount()
        {
            std::lock_guard lock(mutex);
            return calls;
        }
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
