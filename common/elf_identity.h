#pragma once
// What computer a library file is built for, read from its ELF header: its
// class (32- or 64-bit), byte order and machine. The system loader answers a
// library of another machine with "cannot open shared object file: No such
// file or directory", which sends the user looking for a file that is
// there; this says instead what the file is and what this computer runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lintor {

struct ElfIdentity {
    std::uint8_t elfClass = 0;    // ELFCLASS32 or ELFCLASS64
    std::uint8_t byteOrder = 0;   // ELFDATA2LSB or ELFDATA2MSB
    std::uint16_t machine = 0;    // EM_...
    bool operator==(const ElfIdentity&) const = default;
};

// The bytes the identity is read from: e_ident, e_type and e_machine.
inline constexpr std::size_t kElfIdentityBytes = 20;

// The identity in the first bytes of a file; nothing when they are too few
// or no ELF header of a known class and byte order.
std::optional<ElfIdentity> ParseElfIdentity(std::string_view header);

// The identity of the file at `path` (a regular file; only its header is
// read); nothing when it cannot be read or is no ELF file.
std::optional<ElfIdentity> ReadElfIdentity(const std::string& path);

// The identity of the running program, which every library it loads must
// share; nothing when it cannot be read.
std::optional<ElfIdentity> ThisComputersIdentity();

// "64-bit x86-64", "32-bit ARM", "64-bit big-endian PowerPC64", "32-bit
// machine 4660"; the byte order is named only when `withByteOrder`.
std::string DescribeElf(const ElfIdentity& identity, bool withByteOrder);

// Why `file` cannot be loaded here when it is an ELF file built for another
// computer ("it is not a library for this computer (built for 64-bit
// AArch64; this computer runs 64-bit x86-64)"); nothing otherwise.
std::optional<std::string> NotForThisComputer(const ElfIdentity& file, const ElfIdentity& computer);
std::optional<std::string> NotForThisComputer(const std::string& path);

}  // namespace lintor
