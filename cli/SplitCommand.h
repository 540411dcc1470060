#pragma once
// "didezo split -b SIZE [-o PREFIX] [--checksum KIND] FILE": a file into numbered parts and a
// checksum file, without a window.

// Runs the command; argv is the program's own, argv[1] being "split". Makes its own
// QCoreApplication. Returns the exit status: 0 split, 1 failed, 2 a usage error.
int RunSplitCommand(int argc, char *argv[]);
