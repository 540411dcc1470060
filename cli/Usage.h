#pragma once
// What --help and --version print, as plain text: the program's start answers them before it
// loads any library of its own or Qt's.

#include "Program.h"

#include <cstring>
#include <initializer_list>

// What --help prints.
inline constexpr char CommandLineUsageText[] =
    "Usage: didezo [options] [FILE...]\n"
    "Joins, splits and checks files: starts Corvane Didezo with the files in the list, in the order given.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Displays help on commandline options.\n"
    "  --help-all     Displays help including Qt specific options.\n"
    "  -v, --version  Displays version information.\n"
    "\n"
    "Arguments:\n"
    "  FILE           A file to join.\n"
    "\n"
    "Without a window (each has its --help and its manual page, didezo-NAME(1)):\n"
    "  didezo join -o OUT [--yes] FILE...\n"
    "                 Joins the FILEs, in the order given, into OUT (-o - : to standard output),\n"
    "                 checked against the checksum files beside them.\n"
    "  didezo join --all DIR [--yes] [--remove-parts]\n"
    "                 Joins each complete set of parts in DIR into the name it was split from;\n"
    "                 --remove-parts removes the parts once their join is on the disk, checked.\n"
    "  didezo split -b SIZE|-n COUNT [-o PREFIX] [--checksum sha256|md5|sfv|none] [--force] FILE\n"
    "                 Splits FILE (- : standard input) into FILE.001, FILE.002, ... of SIZE\n"
    "                 bytes, with a checksum file that \"sha256sum -c\" passes on the parts alone;\n"
    "                 the whole file's checksum is on its comment line \"# whole: HASH  FILE\".\n"
    "  didezo verify FILE...\n"
    "                 Checks parts or whole files against the checksum files beside them.\n"
    "  didezo mount [--verify] PART... MOUNTPOINT\n"
    "                 Shows the PARTs joined as one read-only file in MOUNTPOINT (FUSE), read\n"
    "                 from the parts, until \"fusermount3 -u MOUNTPOINT\" or Ctrl+C (status 0).\n"
    "\n"
    "The window needs a display; without one, didezo FILE... says so and exits with status 2.\n"
    "Ctrl+C ends a command with status 130.\n";

// Whether the arguments ask only for the help or the version, as the one argument after the
// program's name; false for anything the full parse must judge.
inline bool AsksForHelp(int argc, char *argv[])
{
    if (argc != 2)
        return false;
    for (const char *option : {"-h", "--help", "--help-all"})
        if (std::strcmp(argv[1], option) == 0)
            return true;
    return false;
}
inline bool AsksForVersion(int argc, char *argv[])
{
    return argc == 2 && (std::strcmp(argv[1], "-v") == 0 || std::strcmp(argv[1], "--version") == 0);
}
