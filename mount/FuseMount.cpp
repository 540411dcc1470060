#include "FuseMount.h"

#include "NativePath.h"

#define FUSE_USE_VERSION 312
#include <fuse_lowlevel.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr fuse_ino_t FileInode = 2;
// Nothing in the mount changes its names or attributes while it lives.
constexpr double AttributeSeconds = 3600;
constexpr unsigned ServingThreads = 4;

struct Served
{
    JoinedParts &parts;
    QByteArray name;
    const MountRequest &request;
};

Served &served(fuse_req_t req)
{
    return *static_cast<Served *>(fuse_req_userdata(req));
}

struct stat attributes(const Served &s, fuse_ino_t inode)
{
    struct stat st
    {
    };
    st.st_ino = inode;
    st.st_uid = ::getuid();
    st.st_gid = ::getgid();
    if (inode == FUSE_ROOT_ID) {
        st.st_mode = S_IFDIR | 0555;
        st.st_nlink = 2;
    } else {
        st.st_mode = S_IFREG | 0444;
        st.st_nlink = 1;
        st.st_size = s.parts.Size();
        st.st_blocks = (s.parts.Size() + 511) / 512;
    }
    // The size readers read at; told 128 KiB, cat read a new mount a fifth slower.
    st.st_blksize = 1 << 20;
    st.st_mtim = st.st_ctim = st.st_atim = s.parts.LatestModification();
    return st;
}

void lookup(fuse_req_t req, fuse_ino_t parent, const char *name)
{
    const Served &s = served(req);
    if (parent != FUSE_ROOT_ID || s.name != name) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    fuse_entry_param entry{};
    entry.ino = FileInode;
    entry.attr = attributes(s, FileInode);
    entry.attr_timeout = entry.entry_timeout = AttributeSeconds;
    fuse_reply_entry(req, &entry);
}

void getattr(fuse_req_t req, fuse_ino_t inode, fuse_file_info *)
{
    if (inode != FUSE_ROOT_ID && inode != FileInode) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    const struct stat st = attributes(served(req), inode);
    fuse_reply_attr(req, &st, AttributeSeconds);
}

void readdir(fuse_req_t req, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info *)
{
    if (inode != FUSE_ROOT_ID) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    const Served &s = served(req);
    const char *names[] = {".", "..", s.name.constData()};
    const fuse_ino_t inodes[] = {FUSE_ROOT_ID, FUSE_ROOT_ID, FileInode};
    std::string entries;
    for (off_t i = std::max<off_t>(offset, 0); i < 3; ++i) {
        struct stat st
        {
        };
        st.st_ino = inodes[i];
        st.st_mode = inodes[i] == FileInode ? S_IFREG : S_IFDIR;
        const size_t need = fuse_add_direntry(req, nullptr, 0, names[i], &st, i + 1);
        if (entries.size() + need > size)
            break;
        const size_t used = entries.size();
        entries.resize(used + need);
        fuse_add_direntry(req, entries.data() + used, need, names[i], &st, i + 1);
    }
    fuse_reply_buf(req, entries.data(), entries.size());
}

void open(fuse_req_t req, fuse_ino_t inode, fuse_file_info *fi)
{
    if (inode != FileInode) {
        fuse_reply_err(req, inode == FUSE_ROOT_ID ? EISDIR : ENOENT);
        return;
    }
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    // The pages earlier opens read stay in the kernel's cache, so that a file read again comes
    // from memory, only while every part is as it was at mount time and checked where it is to
    // be: otherwise they are dropped, and what this open reads comes through read() below, which
    // fails for a part changed and checks a part read in order.
    fi->keep_cache = served(req).parts.MayKeepCache() ? 1 : 0;
    fuse_reply_open(req, fi);
}

void read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info *)
{
    Served &s = served(req);
    thread_local std::vector<char> buffer;
    if (buffer.size() < size)
        buffer.resize(size);
    const qint64 n = s.parts.Read(buffer.data(), qint64(size), offset);
    if (std::optional<ChecksumFailure> failure = s.parts.TakeFailure(); failure && s.request.mismatched)
        s.request.mismatched(*failure);
    if (n < 0)
        fuse_reply_err(req, int(-n));
    else
        fuse_reply_buf(req, buffer.data(), size_t(n));
}

void init(void *, fuse_conn_info *conn)
{
    // Nothing here changes size or time while mounted: a read from the cache needs no look at
    // the attributes first.
    conn->want &= ~unsigned(FUSE_CAP_AUTO_INVAL_DATA);
}

fuse_lowlevel_ops operations()
{
    fuse_lowlevel_ops ops{};
    ops.init = init;
    ops.lookup = lookup;
    ops.getattr = getattr;
    ops.readdir = readdir;
    ops.open = open;
    ops.read = read;
    return ops;
}

struct SessionDeleter
{
    void operator()(fuse_session *session) const { fuse_session_destroy(session); }
};

struct LoopConfigDeleter
{
    void operator()(fuse_loop_config *config) const { fuse_loop_cfg_destroy(config); }
};

// Serves requests until the session ends: 0 when unmounted, the signal's number when a signal
// ended it, -errno on a failure. Reads are served on several threads, so that the kernel's
// read-ahead of the next piece is served while the reader copies the last; a part that waits
// for its check is fed to its hasher in order, which only one thread keeps.
int loop(fuse_session *session, bool oneThread)
{
    if (oneThread)
        return fuse_session_loop(session);
    const std::unique_ptr<fuse_loop_config, LoopConfigDeleter> config(fuse_loop_cfg_create());
    fuse_loop_cfg_set_max_threads(config.get(), ServingThreads);
    return fuse_session_loop_mt(session, config.get());
}

// Serves the mounted session until it ends; the error, or empty when it ended cleanly.
QString serve(fuse_session *session, const MountRequest &request, bool oneThread)
{
    if (fuse_set_signal_handlers(session) != 0)
        return QStringLiteral("cannot catch the signals that unmount it.");
    if (fuse_session_mount(session, platform::EncodePath(request.mountPoint).constData()) != 0) {
        fuse_remove_signal_handlers(session);
        return QStringLiteral("cannot mount at %1 (FUSE needs /dev/fuse, and fusermount3 for a "
                              "user other than root).")
            .arg(request.mountPoint);
    }
    if (request.mounted)
        request.mounted();
    const int result = loop(session, oneThread);
    fuse_session_unmount(session);
    fuse_remove_signal_handlers(session);
    if (result < 0)
        return QStringLiteral("serving %1 failed: %2")
            .arg(request.mountPoint, QString::fromLocal8Bit(std::strerror(-result)));
    return {};
}

} // namespace

MountOutcome ServeMount(JoinedParts &parts, const MountRequest &request)
{
    Served s{parts, platform::EncodePath(request.fileName), request};
    // Read-only, with the kernel checking the file's mode bits as for any file.
    char program[] = "didezo", option[] = "-o",
         options[] = "ro,default_permissions,fsname=didezo,subtype=didezo";
    char *argv[] = {program, option, options, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, argv);
    const fuse_lowlevel_ops ops = operations();
    const std::unique_ptr<fuse_session, SessionDeleter> session(
        fuse_session_new(&args, &ops, sizeof ops, &s));
    fuse_opt_free_args(&args);
    if (!session)
        return {false, QStringLiteral("cannot start a FUSE session.")};
    const QString error = serve(session.get(), request, parts.ChecksPending());
    return {error.isEmpty(), error};
}
