#pragma once
// "didezo join -o OUT FILE...": the join without a window, for terminals and scripts. The same
// engine as the window's, with the same checks and the same safe replacement of OUT.

// Runs the command; argv is the program's own, argv[1] being "join". Makes its own
// QCoreApplication. Finishes first the writes in place that a crash interrupted. Returns the
// exit status: 0 joined, 1 failed, 2 a usage error, 3 joined but the disk reported an error
// making the join durable.
int RunJoinCommand(int argc, char *argv[]);
