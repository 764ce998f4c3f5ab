#pragma once
// CStructFile: a container of typed records behind a 42-byte header, kept as
// one in-memory image and written and read as a whole.
//
// Image (offsets of items count from image byte 4; 0 or >= L: absent):
//   0: L (image length - 4)   4: reserved   5: blob offset   9: name offset
//   13: record section offset   17: items (blob, name, record section last)
// Every offset and length found in an image is checked against the image
// before use; walking stops at the first record that does not fit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>


namespace devlink {

class CStructFile {
public:
    static constexpr std::size_t kFileHeaderSize = 42;
    static constexpr std::uint32_t kFormatVersion = 0x00030000;
    static constexpr std::size_t kTypeTextSize = 36;
    static constexpr std::size_t kImageHeaderSize = 17;
    static constexpr std::size_t kRecordHeadSize = 4;
    static constexpr std::size_t kMaxRecordSection = 16384;  // bytes of records after the first addition
    // The largest file Read takes: the biggest this class writes is about
    // 200 KB (blob and name of up to 64 KB each, a record section of at
    // most 64 KB), so anything past this is not one of its files.
    static constexpr std::size_t kMaxFileSize = 1024 * 1024;
    static constexpr std::string_view kTypeText = "- Kelmor Unknown file type-";

    // A record inside the image: its head (length, type) and data.
    struct Record {
        std::size_t offset = 0;  // image byte where the record begins
        std::uint16_t type = 0;
        std::span<const std::uint8_t> bytes;  // the whole record, head included
        std::span<const std::uint8_t> Data() const { return bytes.subspan(kRecordHeadSize); }
    };

    CStructFile();
    explicit CStructFile(std::span<const std::uint8_t> image);
    CStructFile(const CStructFile&) = default;
    CStructFile& operator=(const CStructFile&) = default;
    virtual ~CStructFile() = default;

    virtual void Reset();
    virtual std::string_view GetTypeText() const { return kTypeText; }

    int SetImage(std::span<const std::uint8_t> image);
    std::span<const std::uint8_t> GetImage() const { return image_; }
    int GetRecordCount() const;
    std::optional<Record> NextRecord(const Record* after) const;
    std::optional<Record> FindRecord(std::uint16_t type) const;
    int ReplaceRecord(std::span<const std::uint8_t> record);
    int AddRecords(std::span<const std::uint8_t> records, int count);
    std::string GetName() const;
    int SetName(std::string_view name);
    std::span<const std::uint8_t> GetBlob() const;
    int SetBlob(std::span<const std::uint8_t> blob);
    int Write(const std::string& path);
    int Read(const std::string& path);
    // The file as Write lays it out, and Read's check of file bytes.
    std::vector<std::uint8_t> FileBytes() const;
    int ReadBytes(std::span<const std::uint8_t> file);

    const std::string& GetPath() const { return path_; }
    bool IsChanged() const { return changed_; }

protected:
    enum Field : std::size_t { kLength = 0, kBlobOffset = 5, kNameOffset = 9, kRecordsOffset = 13 };

    std::uint32_t L() const;
    std::uint32_t Offset(Field field) const;
    // Bytes of an item from its 16-bit length word on, or nullopt when absent or malformed.
    std::optional<std::span<const std::uint8_t>> Item(Field field) const;
    int SetItem(Field field, std::span<const std::uint8_t> content);
    void MakeFresh();
    std::vector<std::uint8_t> GatherRecords(int& count) const;
    void AppendRecordSection(std::span<const std::uint8_t> records, int count);

    std::vector<std::uint8_t> image_;
    std::string path_;
    bool changed_ = false;
};

}  // namespace devlink
