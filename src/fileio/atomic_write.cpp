// SPDX-License-Identifier: GPL-3.0-or-later
// Saving without ever leaving a half-written file in place of a good one: everything goes to
// a temporary file beside the target, which replaces it only once complete and flushed.
#include "fileio/atomic_write.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

namespace veltrano {
namespace {

// As many links as the kernel follows in one path before it reports a loop.
constexpr int kMaxLinkHops = 40;

// Writing through a symbolic link keeps the link and replaces the file it names, which may
// not exist yet: the final name is followed link by link (realpath would refuse a dangling
// one), each relative target read from its link's folder. Empty after kMaxLinkHops links.
std::string resolveTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return current;  // the write will fail on it
        target.resize(static_cast<std::size_t>(n));
        const std::size_t slash = current.rfind('/');
        if (!target.empty() && target.front() != '/' && slash != std::string::npos) target = current.substr(0, slash + 1) + target;
        current = std::move(target);
    }
    return std::string();
}

mode_t currentUmask() {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// Holds SIGINT, SIGTERM and SIGHUP in this thread while it lives, when asked to: they
// arrive once it is gone.
struct HeldSignals {
    bool active = false;
    sigset_t previous{};

    explicit HeldSignals(bool hold) : active(hold) {
        if (!active) return;
        sigset_t held;
        sigemptyset(&held);
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
        pthread_sigmask(SIG_BLOCK, &held, &previous);
    }
    ~HeldSignals() {
        if (active) pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
};

// Keeps the first failure's errno: the clean-up after it may set another.
void noteFailure(SaveFailure* failure, int error) {
    if (failure != nullptr && failure->systemError == 0 && !failure->notRegularFile) failure->systemError = error;
}

}  // namespace

bool writeAllBytes(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

std::string saveFailureReason(const SaveFailure& failure) {
    if (failure.notRegularFile) return "non è un file regolare (una pipe o un dispositivo)";
    switch (failure.systemError) {
        case 0:
            return {};
        case ENOSPC:
        case EDQUOT:
            return "disco pieno";
        case EACCES:
        case EPERM:
            return "permesso negato";
        case EROFS:
            return "file system in sola lettura";
        case EISDIR:
            return "è una cartella";
        case ENOENT:
            return "la cartella non esiste";
        case ENOTDIR:
            return "una parte del percorso non è una cartella";
        case ENAMETOOLONG:
            return "nome troppo lungo";
        case EFBIG:
            return "file troppo grande per il file system";
        case EIO:
            return "errore di lettura o scrittura del dispositivo";
        case ELOOP:
            return "collegamento simbolico circolare";
        default:
            return "errore di sistema " + std::to_string(failure.systemError);
    }
}

SaveOutcome writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return writeFileAtomically(path, [&bytes](int fd) { return writeAllBytes(fd, bytes.data(), bytes.size()); });
}

SaveOutcome writeFileAtomically(const std::string& path, const std::function<bool(int fd)>& writeContent,
                                const TemporaryFileWatch* watch, SaveFailure* failure) {
    if (path.empty()) {
        noteFailure(failure, ENOENT);
        return SaveOutcome::Failed;
    }
    const std::string target = resolveTarget(path);
    if (target.empty()) return SaveOutcome::LinkLoop;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            noteFailure(failure, EISDIR);
        } else if (failure != nullptr) {
            failure->notRegularFile = true;
        }
        return SaveOutcome::Failed;
    }
    // A file we could not open for writing is not replaced behind its back either.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        noteFailure(failure, errno);
        return SaveOutcome::Failed;
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());

    // The temporary file sits beside the target so that the rename stays on one file system.
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string temp = dir + "/.veltrano-save-XXXXXX";
    int fd = -1;
    {
        const HeldSignals held(watch != nullptr);
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd >= 0 && watch != nullptr) watch->created(temp.c_str());
    }
    if (fd < 0) {
        noteFailure(failure, errno);
        return SaveOutcome::Failed;
    }
    errno = 0;
    bool ok = writeContent(fd);
    if (!ok) noteFailure(failure, errno);
    ok = ok && ::fchmod(fd, mode) == 0;
    if (ok && exists) (void)!::fchown(fd, st.st_uid, st.st_gid);  // keep the owner where we may
    ok = ok && ::fsync(fd) == 0;
    if (!ok) noteFailure(failure, errno);
    // A full disk may show only when the delayed writes reach it, at the close.
    if (::close(fd) != 0) {
        noteFailure(failure, errno);
        ok = false;
    }
    {
        const HeldSignals held(watch != nullptr);
        if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
            noteFailure(failure, errno);
            ok = false;
        }
        if (!ok) ::unlink(temp.c_str());
        if (watch != nullptr) watch->gone();
    }
    if (!ok) return SaveOutcome::Failed;
    // Make the rename itself durable; the data is already safe if this fails.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return SaveOutcome::Saved;
}

}  // namespace veltrano
