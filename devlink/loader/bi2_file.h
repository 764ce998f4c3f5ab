#pragma once
// The firmware file of the loader: a raw image or a .BI2 container (header
// format 2; the older generation's build reads format 1), whose header,
// guarded by a CRC-16, lists up to 16 parts, each a stretch of the file that
// is downloaded on its own.
//
// Header format 2 (2,488 bytes, little-endian): vendor text (64 bytes),
// header size 2,422, two unchecked bytes, the CRC of the bytes from offset 72
// to the header's end (low half; high half 0), format 2, device, option,
// version, language, creation stamp, comment position and length, the part
// count, then 16 part entries of 148 bytes: the part's descriptor (137
// bytes), 3 unused bytes, the data's position and length.
//
// Which files are containers: one that begins with the vendor text, whatever
// its name, and under format 2 any file named *.BI2 as well. Such a file is
// downloaded as a container when its header checks out and refused
// otherwise, never sent raw; any other file is a raw image. The header is
// read through the descriptor the data is then read from.
//
// Beyond the format's own checks a format-2 header is refused when it
// counts more than 16 parts (format 1 reads the first 16), and a part is
// refused when it is empty or does not lie wholly within the file.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "devlink/loader/bin_file.h"
#include "devlink/loader/transfer_record.h"

namespace devlink::loader {

namespace bi2 {
inline constexpr std::size_t kHeaderSize = 2488;
inline constexpr char kVendorText[] = "Dravik Firmware file. Kelmor";
inline constexpr std::size_t kVendorField = 64;
inline constexpr std::size_t kHeaderSizeAt = 64;
inline constexpr std::uint16_t kHeaderSizeValue = 2422;  // the bytes from offset 66 on
inline constexpr std::size_t kCrcAt = 68;
inline constexpr std::size_t kCrcFrom = 72;
inline constexpr std::size_t kFormatAt = 72;
inline constexpr std::uint32_t kFormat = 2;
inline constexpr std::size_t kPartCountAt = 116;
inline constexpr std::size_t kPartTableAt = 120;
inline constexpr std::size_t kMaxParts = 16;
inline constexpr std::size_t kPartEntrySize = 148;
inline constexpr std::size_t kPartPositionAt = 140;  // within an entry
inline constexpr std::size_t kPartLengthAt = 144;
inline constexpr char kExtension[] = ".BI2";

// The layout of a header format. Format 1 (the older generation): 500 bytes,
// header size 434, the part count at 112 and 16 entries of 24 bytes from 116,
// each the 13-byte older descriptor, 3 unused bytes, position and length.
struct ContainerFormat {
    std::size_t headerSize;
    std::uint16_t sizeValue;      // the bytes from offset 66 on
    std::uint32_t format;
    std::size_t partCountAt, partTableAt, entrySize;
    std::size_t descriptorSize, checkValueAt, flagsAt;  // within the descriptor
    std::size_t positionAt, lengthAt;                   // within an entry
    bool extensionMarks;     // a *.BI2 name marks a container, besides the vendor text
    bool refuseOverfull;     // a header counting more than kMaxParts parts is refused; else the first kMaxParts count
    bool versionFromIdText;  // a part's version comes from its id text; else from its own fields
};

inline constexpr ContainerFormat kFormat2{
    .headerSize = kHeaderSize, .sizeValue = kHeaderSizeValue, .format = kFormat,
    .partCountAt = kPartCountAt, .partTableAt = kPartTableAt, .entrySize = kPartEntrySize,
    .descriptorSize = PartDescriptor::kSize, .checkValueAt = PartDescriptor::kCheckValueAt,
    .flagsAt = PartDescriptor::kFlagsAt, .positionAt = kPartPositionAt, .lengthAt = kPartLengthAt,
    .extensionMarks = true, .refuseOverfull = true, .versionFromIdText = true,
};

inline constexpr ContainerFormat kFormat1{
    .headerSize = 500, .sizeValue = 434, .format = 1,
    .partCountAt = 112, .partTableAt = 116, .entrySize = 24,
    .descriptorSize = 13, .checkValueAt = 7, .flagsAt = 11, .positionAt = 16, .lengthAt = 20,
    .extensionMarks = false, .refuseOverfull = false, .versionFromIdText = false,
};
}  // namespace bi2

// One entry of the part table.
struct Bi2Part {
    PartDescriptor descriptor;
    std::uint32_t position = 0;
    std::uint32_t length = 0;
};

class CKZBi2File : public CKZBinFile {
public:
    explicit CKZBi2File(const bi2::ContainerFormat& format = bi2::kFormat2);

    // Refuses a .BI2 name: containers are made by the device maker's tools only.
    int OpenWrite(const char* path, CKZJobState* state) override;

    bool IsRawImage() const;
    // The parts the header counts (none for a raw image).
    std::vector<Bi2Part> Parts() const;
    // Positions the reading at the first part with the descriptor's id and
    // gives its length; a raw image: 1 without a length. 0 when there is no
    // such part or it cannot be read.
    int SelectPart(const PartDescriptor& part, CKZJobState* state, std::uint32_t* length);
    // Whether the part SelectPart finds for the descriptor's id can be sent:
    // one that is not empty and lies wholly within the file as it was opened.
    // A raw image: true. Logs the cause when it cannot.
    bool CanSend(const PartDescriptor& part, CKZJobState* state) const;

    // The indexes of the parts the loader job chose; it fills and takes from the end.
    std::vector<std::size_t>& Selected() { return selected_; }

protected:
    // Reads the header through the open descriptor and tells a container from a raw image.
    bool AcceptOpened(int fd, const char* path, CKZJobState* state) override;

private:
    // On the `read` bytes of the header the file began with.
    bool CheckHeader(std::size_t read);
    // Whether they begin with the container's vendor text.
    bool HasVendorText(std::size_t read);
    int SeekPart(const Bi2Part& part, CKZJobState* state);
    // The first part with this id, as the header lists it.
    std::optional<Bi2Part> FindPart(std::uint8_t id) const;
    bool WithinFile(const Bi2Part& part) const;
    void RefuseContainer(const char* path, CKZJobState* state);

    const bi2::ContainerFormat& format_;
    bool raw_ = true;
    std::array<std::uint8_t, bi2::kHeaderSize> header_{};
    std::vector<std::size_t> selected_;
};

// Whether the path ends in the extension, in any letter case.
bool HasExtension(const char* path, const char* extension);

}  // namespace devlink::loader
