#pragma once
// The device link's functions that the suite's programs call, each under
// the name the library exports it by: the one list of them. Lintor's and
// the Firmware program's bindings can bind nothing but an entry of their
// table, and pair-check and the Firmware program's start look up every
// entry, so what is checked is what is called. A library that lacks one is
// refused before it is copied into the program folder or a port is opened.
// Both builds of the library export every entry.
#include <array>
#include <cstddef>
#include <vector>

namespace lintor {

// Lintor's: the job exports.
enum class LintorExport : std::size_t {
    TestThread,
    EndTestThread,
    RequestDLLVersion,
    RequestOpenCommport,
    DetectLine,
    SetupLine,
    CFI,
    Layer1,
    Layer2,
    SetConfiguration,
    DataCall,
    Service,
    Supplimentary,
    BERT,
    Break,
    TraceOn,
    TraceOff,
    DVLTRACE,
    UploadTRL,
    UploadTR,
    ClearTR,
    ConvertVtm2Lnt,
    DoConvertVtm2Lnt,
    ReadStructure,
    SetNoticeCallback,
    Count
};

// The Firmware program's: the firmware loader's exports.
enum class FirmwareExport : std::size_t {
    FW_OpenCommport,
    FW_CloseCommport,
    FW_Download,
    FW_Start,
    FW_ReadStructure,
    SetNoticeCallback,
    Count
};

template <class Export>
struct ExportEntry {
    Export id;
    const char* name;
};

template <class Export>
using ExportTable = std::array<ExportEntry<Export>, static_cast<std::size_t>(Export::Count)>;

inline constexpr ExportTable<LintorExport> kLintorExports{{
    {LintorExport::TestThread, "TestThread"},
    {LintorExport::EndTestThread, "EndTestThread"},
    {LintorExport::RequestDLLVersion, "RequestDLLVersion"},
    {LintorExport::RequestOpenCommport, "RequestOpenCommport"},
    {LintorExport::DetectLine, "DetectLine"},
    {LintorExport::SetupLine, "SetupLine"},
    {LintorExport::CFI, "CFI"},
    {LintorExport::Layer1, "Layer1"},
    {LintorExport::Layer2, "Layer2"},
    {LintorExport::SetConfiguration, "SetConfiguration"},
    {LintorExport::DataCall, "DataCall"},
    {LintorExport::Service, "Service"},
    {LintorExport::Supplimentary, "Supplimentary"},
    {LintorExport::BERT, "BERT"},
    {LintorExport::Break, "Break"},
    {LintorExport::TraceOn, "TraceOn"},
    {LintorExport::TraceOff, "TraceOff"},
    {LintorExport::DVLTRACE, "DVLTRACE"},
    {LintorExport::UploadTRL, "UploadTRL"},
    {LintorExport::UploadTR, "UploadTR"},
    {LintorExport::ClearTR, "ClearTR"},
    {LintorExport::ConvertVtm2Lnt, "ConvertVtm2Lnt"},
    {LintorExport::DoConvertVtm2Lnt, "DoConvertVtm2Lnt"},
    {LintorExport::ReadStructure, "ReadStructure"},
    {LintorExport::SetNoticeCallback, "SetNoticeCallback"},
}};

inline constexpr ExportTable<FirmwareExport> kFirmwareExports{{
    {FirmwareExport::FW_OpenCommport, "FW_OpenCommport"},
    {FirmwareExport::FW_CloseCommport, "FW_CloseCommport"},
    {FirmwareExport::FW_Download, "FW_Download"},
    {FirmwareExport::FW_Start, "FW_Start"},
    {FirmwareExport::FW_ReadStructure, "FW_ReadStructure"},
    {FirmwareExport::SetNoticeCallback, "SetNoticeCallback"},
}};

namespace export_table {
// Every entry sits at the index of its id and has a name, so an id looks up
// its own name; an entry left out leaves a nameless one at the end.
template <class Export>
constexpr bool EachAtItsPlace(const ExportTable<Export>& table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (static_cast<std::size_t>(table[i].id) != i || table[i].name == nullptr) return false;
    return true;
}
}  // namespace export_table
static_assert(export_table::EachAtItsPlace(kLintorExports), "kLintorExports must list LintorExport in order");
static_assert(export_table::EachAtItsPlace(kFirmwareExports), "kFirmwareExports must list FirmwareExport in order");

constexpr const char* ExportName(LintorExport id) { return kLintorExports[static_cast<std::size_t>(id)].name; }
constexpr const char* ExportName(FirmwareExport id) { return kFirmwareExports[static_cast<std::size_t>(id)].name; }

template <class Export>
std::vector<const char*> ExportNames(const ExportTable<Export>& table) {
    std::vector<const char*> names;
    for (const auto& entry : table) names.push_back(entry.name);
    return names;
}

// Every function that Lintor or the Firmware program calls, each once: what
// a library pair must export before the hardware choice installs it.
std::vector<const char*> EveryCalledExport();

}  // namespace lintor
