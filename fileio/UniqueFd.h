#pragma once
// An owned POSIX file descriptor, and the one way to repeat a system call that a signal
// interrupted.

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace platform {

// Calls call until it returns anything but a failure (a negative result) with EINTR, and returns
// what it returned last; errno then tells why a failure failed.
template <typename Call> auto RetryOnInterrupt(Call call) -> decltype(call())
{
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// Owns one descriptor and closes it when it goes; -1 owns nothing. Moves, never copies.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const noexcept { return m_fd; }
    explicit operator bool() const noexcept { return m_fd >= 0; }
    // Closes the descriptor held and takes fd. A close is never repeated after EINTR: on Linux
    // the descriptor is gone by then, and another thread may already have its number. Keeps
    // errno as it was, so a failed open can still be asked why after the reset.
    void reset(int fd = -1) noexcept
    {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
        }
        m_fd = fd;
    }
    // Gives the descriptor up without closing it.
    int release() noexcept { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

} // namespace platform
