#pragma once
// "didezo verify FILE...": files checked against the checksum files beside them, without a
// window and without joining.

// Runs the command; argv is the program's own, argv[1] being "verify". Makes its own
// QCoreApplication. Returns the exit status: 0 everything named was checked and matched, 1
// anything bad, missing or without a checksum, 2 a usage error.
int RunVerifyCommand(int argc, char *argv[]);
