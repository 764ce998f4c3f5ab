/*
 * Reads the first 20 bytes of an ELF file, takes class, byte order and machine from them, and
 * words the reason when a library and the running program differ in these. A path goes through
 * ReadElfIdentity, which collects the bytes, to ParseElfIdentity, which judges them; the running
 * program's own file takes the same way. The comparison speaks up only when both identities are
 * known, so a file that cannot be read or is no ELF file yields no reason here.
 */
#include "common/elf_identity.h"

#include <elf.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace lintor {

namespace {

constexpr std::size_t kMachineOffset = offsetof(Elf64_Ehdr, e_machine);
static_assert(kMachineOffset == offsetof(Elf32_Ehdr, e_machine), "e_machine sits alike in both classes");
// The machine field is the last one needed: it starts at byte 18 and is 2 bytes long, which makes
// the 20 bytes read.
static_assert(kMachineOffset + sizeof(Elf64_Half) == kElfIdentityBytes);

// The link to the running program's own file.
constexpr const char* kOwnProgram = "/proc/self/exe";

struct MachineName {
    std::uint16_t machine;
    const char* name;
};
// The machines a Linux desktop is likely to meet; any other goes by number.
constexpr std::array<MachineName, 14> kMachineNames{{
    {EM_386, "x86"},
    {EM_X86_64, "x86-64"},
    {EM_ARM, "ARM"},
    {EM_AARCH64, "AArch64"},
    {EM_PPC, "PowerPC"},
    {EM_PPC64, "PowerPC64"},
    {EM_S390, "S/390"},
    {EM_MIPS, "MIPS"},
    {EM_RISCV, "RISC-V"},
    {EM_SPARC, "SPARC"},
    {EM_SPARCV9, "SPARC V9"},
    {EM_IA_64, "IA-64"},
    {EM_LOONGARCH, "LoongArch"},
    {EM_68K, "m68k"},
}};

std::string MachineText(std::uint16_t machine) {
    for (const MachineName& known : kMachineNames)
        if (known.machine == machine) return known.name;
    return "machine " + std::to_string(machine);
}

// Joins two bytes in the order the file itself declares, whatever the order of the computer
// running this. Bytes 3E 00 in a little-endian file give 0x003E, 62, which is EM_X86_64; bytes 00
// 15 in a big-endian one give 0x0015, 21, EM_PPC64.
std::uint16_t Half(std::string_view bytes, std::size_t at, std::uint8_t byteOrder) {
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    const auto second = static_cast<std::uint8_t>(bytes[at + 1]);
    return byteOrder == ELFDATA2LSB ? static_cast<std::uint16_t>(first | second << 8)
                                    : static_cast<std::uint16_t>(first << 8 | second);
}

}  // namespace

std::optional<ElfIdentity> ParseElfIdentity(std::string_view header) {
    // This one length check covers every index used below, the highest being byte 19 in Half.
    if (header.size() < kElfIdentityBytes) return std::nullopt;
    if (header.substr(0, SELFMAG) != std::string_view(ELFMAG, SELFMAG)) return std::nullopt;
    ElfIdentity identity;
    identity.elfClass = static_cast<std::uint8_t>(header[EI_CLASS]);
    identity.byteOrder = static_cast<std::uint8_t>(header[EI_DATA]);
    if (identity.elfClass != ELFCLASS32 && identity.elfClass != ELFCLASS64) return std::nullopt;
    if (identity.byteOrder != ELFDATA2LSB && identity.byteOrder != ELFDATA2MSB) return std::nullopt;
    identity.machine = Half(header, kMachineOffset, identity.byteOrder);
    return identity;
}

std::optional<ElfIdentity> ReadElfIdentity(const std::string& path) {
    platform::UniqueFd fd(platform::OpenRegularFile(path));
    if (!fd.IsOpen()) return std::nullopt;
    std::array<char, kElfIdentityBytes> header{};
    std::size_t done = 0;
    // A read may return fewer bytes than asked for or be interrupted by a signal, so it goes on
    // until 20 are there. At the end of the file or on an error the loop stops, and the short
    // count makes the parser answer with nothing.
    while (done < header.size()) {
        const ssize_t n = ::read(fd.Get(), header.data() + done, header.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return ParseElfIdentity(std::string_view(header.data(), done));
}

std::optional<ElfIdentity> ThisComputersIdentity() {
    // Read once, at the first call; a failed read is kept as well and not tried again.
    static const std::optional<ElfIdentity> own = ReadElfIdentity(kOwnProgram);
    return own;
}

std::string DescribeElf(const ElfIdentity& identity, bool withByteOrder) {
    std::string text = identity.elfClass == ELFCLASS64 ? "64-bit " : "32-bit ";
    if (withByteOrder) text += identity.byteOrder == ELFDATA2MSB ? "big-endian " : "little-endian ";
    return text + MachineText(identity.machine);
}

std::optional<std::string> NotForThisComputer(const ElfIdentity& file, const ElfIdentity& computer) {
    if (file == computer) return std::nullopt;
    // Byte order is named on both sides or on neither, so it appears just where it explains the
    // difference.
    const bool byteOrders = file.byteOrder != computer.byteOrder;
    return "it is not a library for this computer (built for " + DescribeElf(file, byteOrders) +
           "; this computer runs " + DescribeElf(computer, byteOrders) + ")";
}

std::optional<std::string> NotForThisComputer(const std::string& path) {
    const auto file = ReadElfIdentity(path);
    const auto computer = ThisComputersIdentity();
    if (!file || !computer) return std::nullopt;
    return NotForThisComputer(*file, *computer);
}

}  // namespace lintor
