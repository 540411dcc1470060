#!/bin/sh
# Usage: bench/filelist/run.sh <builddir>
# Builds and runs the file list benchmark headless: UpdateFileList of 100,000 files and
# AddFile of 10,000 files, next to `ls -l` of the same folder.
set -e
build=${1:?usage: $0 <builddir>}
cmake --build "$build" --target bench_filelist -j2
shift
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false"
exec "$build/bin/bench_filelist" "$@"
