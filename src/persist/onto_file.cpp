// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a .onto file into the generator and saving it without ever leaving a
// half-written file in place of a good one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "bigmath/big_fraction.h"
#include "persist/onto_file.h"

namespace veltrano {
namespace {

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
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

}  // namespace

OntoPanelTexts applyOntoContent(const OntoContent& content, GeneratorState& generator, std::int32_t scopeZoom) {
    OntoPanelTexts texts;
    const auto ringLength = static_cast<std::uint64_t>(std::max<std::int32_t>(scopeZoom, 32));
    if (content.mode == GeneratorMode::Fraction) {
        // Not reduced: the stored fraction plays as it was locked. A zero denominator
        // becomes 1 here (N : 0 = N) while the panel still shows the 0 that was read.
        const BigFraction f(content.numerator, content.denominator);
        texts.numeratorText = content.numerator.toString();
        texts.denominatorText = content.denominator.toString();
        texts.frequencyText = f.toDecimalString(kFrequencyDecimals);
        generator.lockToFraction(f.num, f.den, content.sampleRate, GeneratorSource::DirectLock);
    } else {
        texts.numeratorText = "TRACCIA PUNTINA REALE (" + std::to_string(content.samples.size()) + " campioni)";
        texts.denominatorText = "1 (Campionamento diretto ADC)";
        texts.frequencyText = "Onda Reale Catturata";
        generator.loadTrace(content.samples, content.sampleRate);
    }
    generator.resetScope(ringLength);
    return texts;
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::uint64_t maxBytes) {
    // Non-blocking, so that opening a named pipe returns at once and fstat can refuse it;
    // reads from a regular file never block anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              static_cast<std::uint64_t>(st.st_size) <= maxBytes;
    std::vector<std::uint8_t> data;
    if (ok) {
        data.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < data.size()) {
            const ssize_t r = ::read(fd, data.data() + done, data.size() - done);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                ok = false;  // an error, or the file shrank under us
            } else {
                done += static_cast<std::size_t>(r);
            }
        }
    }
    ::close(fd);
    if (ok) bytes = std::move(data);
    return ok;
}

SaveOutcome writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    return writeFileAtomically(path, [&bytes](int fd) { return writeAll(fd, bytes.data(), bytes.size()); });
}

SaveOutcome writeFileAtomically(const std::string& path, const std::function<bool(int fd)>& writeContent) {
    if (path.empty()) return SaveOutcome::Failed;
    const std::string target = resolveTarget(path);
    if (target.empty()) return SaveOutcome::LinkLoop;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return SaveOutcome::Failed;
    // A file we could not open for writing is not replaced behind its back either.
    if (exists && ::access(target.c_str(), W_OK) != 0) return SaveOutcome::Failed;
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());

    // The temporary file sits beside the target so that the rename stays on one file system.
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string temp = dir + "/.veltrano-save-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return SaveOutcome::Failed;
    bool ok = writeContent(fd);
    ok = ok && ::fchmod(fd, mode) == 0;
    if (ok && exists) (void)!::fchown(fd, st.st_uid, st.st_gid);  // keep the owner where we may
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return SaveOutcome::Failed;
    }
    // Make the rename itself durable; the data is already safe if this fails.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return SaveOutcome::Saved;
}

SaveOutcome writeOntoFile(const std::string& path, const GeneratorState& generator) {
    const auto bytes = encodeOntoBytes(generator);
    return bytes ? writeFileAtomically(path, *bytes) : SaveOutcome::Failed;
}

const char* saveFailureMessage(SaveOutcome outcome) {
    return outcome == SaveOutcome::LinkLoop ? kOntoLinkLoopMessage : kOntoSaveErrorMessage;
}

std::optional<OntoContent> readOntoContent(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes, kMaxOntoFileBytes)) return std::nullopt;
    return parseOntoBytes(bytes.data(), bytes.size());
}

bool readOntoFile(const std::string& path, GeneratorState& generator, std::string& numeratorText,
                  std::string& denominatorText, std::string& frequencyText, std::int32_t scopeZoom) {
    const std::optional<OntoContent> content = readOntoContent(path);
    if (!content) return false;
    OntoPanelTexts texts = applyOntoContent(*content, generator, scopeZoom);
    numeratorText = std::move(texts.numeratorText);
    denominatorText = std::move(texts.denominatorText);
    frequencyText = std::move(texts.frequencyText);
    return true;
}

}  // namespace veltrano
