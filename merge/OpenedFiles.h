#pragma once
// What the files opened from a file manager or the command line stand for: a checksum list
// stands for the files it names.

#include <QStringList>

// The paths to add for paths opened, in their order. A checksum list (*.md5, *.sha1, *.sha256,
// *.sha512, MD5SUMS ... SHA512SUMS, *.sfv) that names files is replaced by the paths of those
// files in its folder, in its order and each once; a name that lies there as no file stays
// in, for the caller to report. Left out is the file a numbered set among the names was split
// from ("big.iso" beside big.iso.001, big.iso.002): it is what the join makes, not a part.
// Every other path, and a checksum file that cannot be read or names nothing, stays as given.
// Reads each checksum list once (up to 16 MiB, as the join's checks do).
QStringList FilesToOpen(const QStringList &paths);
