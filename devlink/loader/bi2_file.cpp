/*
 * Sorts an opened file into raw image or part container, and finds and seeks the parts of a
 * container for download. Opening reads the header into header_, and the part queries decode their
 * answers from those bytes afresh, so header_ and raw_ together decide what they report. For a raw
 * image the part table is ignored and a requested part counts as sendable. A container has to pass
 * its size, format and checksum tests before it is accepted.
 */
#include "devlink/loader/bi2_file.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "devlink/loader/crc16.h"
#include "devlink/loader/job_state.h"
#include "devlink/loader/old_part_descriptor.h"
#include "devlink/loader/part_identity.h"
#include "platform/byte_order.h"

namespace devlink::loader {

namespace {

constexpr std::size_t kRowSize = 512;
constexpr std::uint16_t kCrcFinal = 0;

// Reads up to n bytes from the start of an open file; how many it read.
std::size_t ReadHead(int fd, std::uint8_t* out, std::size_t n) {
    // A short count means the end of the file or a read error, so the caller must compare it with
    // what it needs. pread leaves the file offset where it was, so later sequential reads are
    // unaffected.
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace

bool HasExtension(const char* path, const char* extension) {
    const std::size_t n = std::strlen(path), m = std::strlen(extension);
    if (n < m) return false;
    for (std::size_t i = 0; i < m; ++i)
        if (std::toupper(static_cast<unsigned char>(path[n - m + i])) !=
            std::toupper(static_cast<unsigned char>(extension[i])))
            return false;
    return true;
}

CKZBi2File::CKZBi2File(const bi2::ContainerFormat& format) : format_(format) {}

bool CKZBi2File::IsRawImage() const {
    std::lock_guard guard(lock_);
    return raw_;
}

bool CKZBi2File::HasVendorText(std::size_t read) {
    if (read < bi2::kVendorField) return false;
    // Ends the field with a zero so that strcmp cannot run past it. This overwrites the byte in
    // header_ itself, whatever the file held.
    header_[bi2::kVendorField - 1] = 0;
    return std::strcmp(reinterpret_cast<const char*>(header_.data()), bi2::kVendorText) == 0;
}

bool CKZBi2File::CheckHeader(std::size_t read) {
    if (read != format_.headerSize || !HasVendorText(read)) return false;
    if (platform::GetU32(header_, bi2::kFormatAt) != format_.format) return false;
    if (platform::GetU16(header_, bi2::kHeaderSizeAt) != format_.sizeValue) return false;
    // The table holds 16 entries; a header that counts more is not trusted.
    if (format_.refuseOverfull && platform::GetU32(header_, format_.partCountAt) > bi2::kMaxParts) return false;
    const std::uint16_t crc =
        CalcCrc16(header_.data() + bi2::kCrcFrom, format_.headerSize - bi2::kCrcFrom, kCrc16Start, kCrcFinal);
    // The stored value is 32 bits wide and the checksum 16, so the upper half must be zero too.
    return platform::GetU32(header_, bi2::kCrcAt) == crc;
}

void CKZBi2File::RefuseContainer(const char* path, CKZJobState* state) {
    SetOpenReadRefusal(DownloadRefusal::BadContainer);
    if (state != nullptr) {
        char text[kRowSize];
        std::snprintf(text, sizeof text, "<!>Selected file '%s' is not correct '*.BI2' file\n", path);
        state->OnLog(kLogFile, text);
    }
    header_.fill(0);
}

bool CKZBi2File::AcceptOpened(int fd, const char* path, CKZJobState* state) {
    const std::size_t read = ReadHead(fd, header_.data(), format_.headerSize);
    const bool named = format_.extensionMarks && HasExtension(path, bi2::kExtension);
    // Either mark, the name or the vendor text, commits the file to being a container; if the
    // header check then fails, the file is refused and not retried as a raw image. With
    // extensionMarks set, a text file renamed to the container's extension is refused, while
    // without it the same file opens raw.
    if (!named && !HasVendorText(read)) {
        header_.fill(0);
        raw_ = true;
        return true;
    }
    if (!CheckHeader(read)) {
        RefuseContainer(path, state);
        return false;
    }
    raw_ = false;
    return true;
}

int CKZBi2File::OpenWrite(const char* path, CKZJobState* state) {
    if (path == nullptr || HasExtension(path, bi2::kExtension)) return 0;
    {
        std::lock_guard guard(lock_);
        if (GetMode() != kClosed) return 0;
        raw_ = true;
    }
    return CKZBinFile::OpenWrite(path, state);
}

std::vector<Bi2Part> CKZBi2File::Parts() const {
    std::lock_guard guard(lock_);
    std::vector<Bi2Part> parts;
    if (raw_) return parts;
    const std::size_t count = platform::GetU32(header_, format_.partCountAt);
    // The cap holds even when the format does not refuse larger counts: a header claiming 40 parts
    // yields the first 16.
    for (std::size_t i = 0; i < count && i < bi2::kMaxParts; ++i) {
        const std::size_t at = format_.partTableAt + i * format_.entrySize;
        Bi2Part p;
        p.descriptor = PartDescriptor::FromBytes(std::span(header_).subspan(at, format_.descriptorSize));
        p.position = platform::GetU32(header_, at + format_.positionAt);
        p.length = platform::GetU32(header_, at + format_.lengthAt);
        parts.push_back(p);
    }
    return parts;
}

std::optional<Bi2Part> CKZBi2File::FindPart(std::uint8_t id) const {
    // With duplicate IDs the first table entry wins.
    for (const Bi2Part& p : Parts())
        if (p.descriptor.Id() == id) return p;
    return std::nullopt;
}

bool CKZBi2File::WithinFile(const Bi2Part& part) const {
    // An empty part, or one that reaches past the file, cannot be downloaded.
    return part.length != 0 && std::int64_t{part.position} + part.length <= Size();
}

// A raw image succeeds at once without a seek and leaves *length untouched, so the caller needs
// its own length for that case.
int CKZBi2File::SelectPart(const PartDescriptor& part, CKZJobState* state, std::uint32_t* length) {
    // FindPart reaches Parts, which takes lock_ again on this thread, so the mutex has to be a
    // recursive one.
    std::lock_guard guard(lock_);
    if (GetMode() != kOpened) return 0;
    if (raw_) return 1;
    const std::optional<Bi2Part> found = FindPart(part.Id());
    if (!found || !WithinFile(*found)) return 0;
    if (length != nullptr) *length = found->length;
    return SeekPart(*found, state);
}

// Applies SelectPart's tests without seeking, and logs why a part is refused. A file that is not
// open fails without a log line.
bool CKZBi2File::CanSend(const PartDescriptor& part, CKZJobState* state) const {
    std::lock_guard guard(lock_);
    if (GetMode() != kOpened) return false;
    if (raw_) return true;
    const std::optional<Bi2Part> found = FindPart(part.Id());
    if (found && WithinFile(*found)) return true;
    if (state != nullptr) {
        char text[kRowSize];
        if (found)
            std::snprintf(text, sizeof text,
                          "<!>Part [ID:%.2d] of '%s' (%u bytes from %u) is empty or lies past the file's end (%lld "
                          "bytes)\n",
                          part.Id(), Name().c_str(), found->length, found->position, static_cast<long long>(Size()));
        else
            std::snprintf(text, sizeof text, "<!>Part [ID:%.2d] is not in '%s'\n", part.Id(), Name().c_str());
        state->OnLog(kLogFile, text);
    }
    return false;
}

int CKZBi2File::SeekPart(const Bi2Part& part, CKZJobState* state) {
    std::string text =
        "\tSetup part:-------+--------------------+--------------------+-------------------+\n"
        "\t| ID |   Version  |       Start        |     Length         |  Signals, crc, d  |\n"
        "\t+----+------------+--------------------+--------------------+-------------------+\n";
    PartIdentity id = old_part::Version(part.descriptor);
    // Some formats take the version from the descriptor's ID text instead. A parse result of 0
    // adds only a warning line to the log; the seek goes ahead.
    if (format_.versionFromIdText) {
        const std::string idText(part.descriptor.IdText());
        if (ParsePartIdString(&id, idText.c_str()) == 0) text += "Warning:\n";
    }
    char row[kRowSize];
    std::snprintf(row, sizeof row, "\t| %.2d | %.2d.%.2d.%.4d |%.8d(0x%.8X)|%.8d(0x%.8X)| %.2X/%.2X, %.4X, %.4X |\n",
                  part.descriptor.Id(), id.major, id.minor, id.build, static_cast<int>(part.position), part.position,
                  static_cast<int>(part.length), part.length, part.descriptor.ReadCommand(),
                  part.descriptor.WriteCommand(),
                  static_cast<unsigned>(platform::GetU32(part.descriptor.bytes, format_.checkValueAt)),
                  static_cast<unsigned>(platform::GetU16(part.descriptor.bytes, format_.flagsAt)));
    text += row;
    const bool ok = Seek(part.position);
    // Logged whatever the seek's outcome, so the row alone does not prove that it worked.
    if (state != nullptr) state->OnLog(kLogFile, text.c_str());
    return ok ? 1 : 0;
}

}  // namespace devlink::loader
