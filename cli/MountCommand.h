#pragma once
// "didezo mount [--verify] [--name NAME] PART... MOUNTPOINT": the joined parts as one read-only
// file in a FUSE mount, read from the parts themselves, without a window.

// Runs the command; argv is the program's own, argv[1] being "mount". Makes its own
// QCoreApplication. Returns the exit status: 0 mounted and unmounted cleanly, 1 failed, 2 a
// usage error.
int RunMountCommand(int argc, char *argv[]);
