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

// Writing through a symbolic link keeps the link and replaces the file it names.
std::string resolveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    }
    return path;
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
    if (content.mode == 1) {
        // Not reduced: the stored fraction plays as it was locked. A zero denominator
        // becomes 1 here (N : 0 = N) while the panel still shows the 0 that was read.
        const BigFraction f(content.numerator, content.denominator, false, false);
        texts.numeratorText = content.numerator.toString();
        texts.denominatorText = content.denominator.toString();
        texts.frequencyText = f.toDecimalString(80);
        generator.lockToFraction(f.num, f.den, content.sampleRate, 1);
    } else {
        texts.numeratorText = "TRACCIA PUNTINA REALE (" + std::to_string(content.samples.size()) + " campioni)";
        texts.denominatorText = "1 (Campionamento diretto ADC)";
        texts.frequencyText = "Onda Reale Catturata";
        generator.loadTrace(content.samples, content.sampleRate);
    }
    generator.resetScope(ringLength);
    return texts;
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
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

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (path.empty()) return false;
    const std::string target = resolveTarget(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return false;
    // A file we could not open for writing is not replaced behind its back either.
    if (exists && ::access(target.c_str(), W_OK) != 0) return false;
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());

    // The temporary file sits beside the target so that the rename stays on one file system.
    const std::size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string temp = dir + "/.veltrano-save-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes.data(), bytes.size());
    ok = ok && ::fchmod(fd, mode) == 0;
    if (ok && exists) (void)!::fchown(fd, st.st_uid, st.st_gid);  // keep the owner where we may
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable; the data is already safe if this fails.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool writeOntoFile(const std::string& path, const GeneratorState& generator) {
    const auto bytes = encodeOntoBytes(generator);
    return bytes && writeFileAtomically(path, *bytes);
}

std::optional<OntoContent> readOntoContent(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return std::nullopt;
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
