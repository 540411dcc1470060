#pragma once
// Holds off the signals that end a program, for a stretch of work that must not be cut in two.

namespace platform {

// While any object of this class lives, every signal whose action would end the process (HUP,
// INT, QUIT, TERM, PIPE, ALRM, USR1, USR2, XCPU, XFSZ, VTALRM, PROF, IO, PWR, SYS, STKFLT and the
// real-time ones) is only noted, for the whole process: a signal goes to whichever thread does
// not block it, so blocking it in one thread would not do. When the last object goes, the old
// actions are back and each signal noted meanwhile is sent again, to act as it would have.
// Signals the process ignores stay ignored. SIGKILL and SIGSTOP cannot be held: what is written
// under a guard must be recoverable without it. Objects may live on several threads at once.
class HoldTerminatingSignals
{
public:
    HoldTerminatingSignals();
    ~HoldTerminatingSignals();
    HoldTerminatingSignals(const HoldTerminatingSignals &) = delete;
    HoldTerminatingSignals &operator=(const HoldTerminatingSignals &) = delete;
};

} // namespace platform
