#pragma once
// Measurement files built by hand for the converter's tests: a version-5
// structure file or an older version-4 measurement file holding the given
// blocks (id byte first), written byte by byte.
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/emulator/stored_protocols.h"

namespace devlink::testing {

using Block = std::vector<std::uint8_t>;

// The blocks of the tester emulator's complete stored test, by id.
inline std::map<std::uint8_t, Block> CompleteBlocks() {
    std::map<std::uint8_t, Block> blocks;
    for (const auto& stored : emulator::CompleteStoredBlocks()) blocks[stored.bytes[0]] = stored.bytes;
    return blocks;
}

inline void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// 42-byte header (size 42, `version`, type text), then an image whose record
// section holds one record per block: length (4 + block), type (the id), the block.
inline std::vector<std::uint8_t> StructureFile(const std::vector<Block>& blocks, std::uint32_t version = 0x00030000) {
    std::vector<std::uint8_t> file;
    PutLe(file, 42, 2);
    PutLe(file, version, 4);
    const std::string type = "Kelmor- Meas. Protocol V5";
    file.insert(file.end(), type.begin(), type.end());
    file.resize(42, 0);

    std::vector<std::uint8_t> section;
    PutLe(section, static_cast<std::uint32_t>(blocks.size()), 2);
    for (const Block& block : blocks) {
        PutLe(section, static_cast<std::uint32_t>(block.size() + 4), 2);
        PutLe(section, block.empty() ? 0 : block[0], 2);
        section.insert(section.end(), block.begin(), block.end());
    }
    const std::uint32_t imageHead = 17;
    PutLe(file, imageHead + static_cast<std::uint32_t>(section.size()) - 4, 4);  // L
    file.push_back(0);                                                           // reserved
    PutLe(file, 0, 4);                                                           // no blob
    PutLe(file, 0, 4);                                                           // no name
    PutLe(file, imageHead - 4, 4);                                               // the record section
    file.insert(file.end(), section.begin(), section.end());
    return file;
}

// Two zero 160-byte header blocks, then version 4, three bytes, the blocks and the end id 0.
inline std::vector<std::uint8_t> MeasurementFile(const std::vector<Block>& blocks) {
    std::vector<std::uint8_t> file(320 + 4, 0);
    file[320] = 4;  // the protocol version, then three bytes
    for (const Block& block : blocks) file.insert(file.end(), block.begin(), block.end());
    file.push_back(0);
    return file;
}

}  // namespace devlink::testing
