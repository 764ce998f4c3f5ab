#include "lintor/pages/results_folder.h"

#include <filesystem>
#include <system_error>

#include "lintor/pages/report_write_failure.h"

namespace lintor {

std::string ResultsFolderPath(const std::string& programDir) {
    return (std::filesystem::path(programDir) / kResultsFolder).string();
}

std::optional<report::Message> MakeResultsFolder(const std::string& programDir) {
    const std::string folder = ResultsFolderPath(programDir);
    std::error_code error;
    std::filesystem::create_directory(folder, error);
    if (!error && std::filesystem::is_directory(folder, error)) return std::nullopt;
    // A file by the folder's name leaves the folder unmade without an error of its own.
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return report::CannotMakeFolderMessage(folder, error);
}

}  // namespace lintor
