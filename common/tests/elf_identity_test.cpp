// What a library file says of the computer it is built for, and the cause
// given when it is not this one.
#include "common/elf_identity.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testing/files/bad_files.h"
#include "testing/pty/pty.h"

namespace lintor {
namespace {

// The first bytes of an ELF header: class, byte order, then e_machine in
// that byte order.
std::string Header(unsigned char elfClass, unsigned char byteOrder, std::uint16_t machine) {
    // Starts from zero bytes, so fields that are not set below read as 0. The magic replaces as
    // many bytes as it has, which keeps the length at kElfIdentityBytes.
    std::string header(kElfIdentityBytes, '\0');
    header.replace(0, SELFMAG, ELFMAG);
    header[EI_CLASS] = static_cast<char>(elfClass);
    header[EI_DATA] = static_cast<char>(byteOrder);
    const auto high = static_cast<char>(machine >> 8), low = static_cast<char>(machine & 0xFF);
    // e_machine lies at the same offset in 32-bit and 64-bit headers, so the 64-bit struct serves
    // both. For 0x1234 the bytes are 12 34 in big-endian order and 34 12 otherwise; an unknown
    // byte order is written as little-endian.
    header[offsetof(Elf64_Ehdr, e_machine)] = byteOrder == ELFDATA2MSB ? high : low;
    header[offsetof(Elf64_Ehdr, e_machine) + 1] = byteOrder == ELFDATA2MSB ? low : high;
    return header;
}

TEST(ElfIdentity, ReadsClassByteOrderAndMachineOrNothing) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<ElfIdentity> expected;
    };
    const std::string good = Header(ELFCLASS64, ELFDATA2LSB, EM_AARCH64);
    // Bytes after the header must not matter, while a header one byte short gives nothing. The two
    // unknown cases are complete apart from a single field, so it is that field which gets them
    // refused.
    const Case cases[] = {
        {"little-endian", good, ElfIdentity{ELFCLASS64, ELFDATA2LSB, EM_AARCH64}},
        {"big-endian", Header(ELFCLASS32, ELFDATA2MSB, EM_PPC), ElfIdentity{ELFCLASS32, ELFDATA2MSB, EM_PPC}},
        {"longer file", good + std::string(4096, 'x'), ElfIdentity{ELFCLASS64, ELFDATA2LSB, EM_AARCH64}},
        {"empty", "", std::nullopt},
        {"one byte short", good.substr(0, kElfIdentityBytes - 1), std::nullopt},
        {"no magic", "#!/bin/sh\nexit 0\n....", std::nullopt},
        {"unknown class", Header(ELFCLASSNONE, ELFDATA2LSB, EM_X86_64), std::nullopt},
        {"unknown byte order", Header(ELFCLASS64, ELFDATANONE, EM_X86_64), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseElfIdentity(c.bytes), c.expected) << c.name;
}

TEST(ElfIdentity, NamesWhatTheFileIsBuiltForAndWhatThisComputerRuns) {
    // A fixed identity stands in for the running computer, so the expected texts are the same
    // wherever the test runs.
    const ElfIdentity computer{ELFCLASS64, ELFDATA2LSB, EM_X86_64};
    struct Case {
        ElfIdentity file;
        const char* expected;  // "" : loads here
    };
    // The byte order is named only where the two sides differ in it, as for PowerPC64. The same
    // machine with another class is still refused. A machine without a name is given as its
    // decimal number: 0x1234 is 4660.
    const Case cases[] = {
        {computer, ""},
        {{ELFCLASS64, ELFDATA2LSB, EM_AARCH64},
         "it is not a library for this computer (built for 64-bit AArch64; this computer runs 64-bit x86-64)"},
        {{ELFCLASS32, ELFDATA2LSB, EM_386},
         "it is not a library for this computer (built for 32-bit x86; this computer runs 64-bit x86-64)"},
        {{ELFCLASS32, ELFDATA2LSB, EM_X86_64},
         "it is not a library for this computer (built for 32-bit x86-64; this computer runs 64-bit x86-64)"},
        {{ELFCLASS64, ELFDATA2MSB, EM_PPC64},
         "it is not a library for this computer (built for 64-bit big-endian PowerPC64; this computer runs "
         "64-bit little-endian x86-64)"},
        {{ELFCLASS64, ELFDATA2LSB, 0x1234},
         "it is not a library for this computer (built for 64-bit machine 4660; this computer runs 64-bit x86-64)"},
    };
    // No cause becomes "", which is what the first case expects for a file built for this very
    // computer.
    for (const Case& c : cases)
        EXPECT_EQ(NotForThisComputer(c.file, computer).value_or(""), c.expected) << c.expected;
}

TEST(ElfIdentity, ReadsOnlyTheHeaderOfARegularFile) {
    testing_pty::TempFolder folder;
    const auto own = ThisComputersIdentity();
    ASSERT_TRUE(own) << "the running program's own header";
    const std::string foreign = (folder.Path() / "foreign.so").string();
    // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
    // file before it is read below.
    std::ofstream(foreign, std::ios::binary) << Header(ELFCLASS64, ELFDATA2LSB, EM_SPARCV9) << std::string(64, '\0');
    EXPECT_EQ(ReadElfIdentity(foreign), (ElfIdentity{ELFCLASS64, ELFDATA2LSB, EM_SPARCV9}));
    // Given a path alone, the check compares the file with the computer the test runs on, so it
    // expects that not to be a 64-bit SPARC.
    EXPECT_TRUE(NotForThisComputer(foreign));
    EXPECT_FALSE(NotForThisComputer("/nonexistent/libdevlink.so")) << "nothing to say of a missing file";
    // Each kind of bad file has to give no identity, and the call has to return, since a read that
    // waits would hang the test here.
    for (testing_files::BadFile kind : testing_files::kAllBadFiles) {
        const auto path = folder.Path() / testing_files::BadFileName(kind);
        testing_files::MakeBadFile(kind, path, kElfIdentityBytes);
        EXPECT_FALSE(ReadElfIdentity(path.string())) << testing_files::BadFileName(kind);
    }
}

}  // namespace
}  // namespace lintor
