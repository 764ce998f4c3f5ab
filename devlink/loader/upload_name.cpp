/*
 * Builds the upload's path by filtering the device's name field one character at a time, then
 * adding suffix and folder.
 */
#include "devlink/loader/upload_name.h"

#include <cctype>
#include <cstring>

namespace devlink::loader {

namespace {
constexpr char kSafePunctuation[] = "_-+. ";
}

std::string UploadFileName(const std::uint8_t (&field)[kDeviceNameField], const char* suffix) {
    std::string name;
    for (std::uint8_t c : field) {
        if (c == 0) break;
        // strchr would also match the string's closing zero, but the break above has already ended
        // the loop for c == 0.
        if (std::isalnum(c) != 0 || (c < 0x80 && std::strchr(kSafePunctuation, c) != nullptr))
            name.push_back(static_cast<char>(c));
    }
    // "." and ".." name folders; the suffix then stands alone.
    if (name == "." || name == "..") name.clear();
    return name + (suffix != nullptr ? suffix : "");
}

std::string UploadPath(const char* folder, const std::uint8_t (&field)[kDeviceNameField], const char* suffix) {
    std::string path = folder != nullptr ? folder : "";
    // An empty folder gets no slash, so the path stays relative instead of starting at the root.
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path + UploadFileName(field, suffix);
}

}  // namespace devlink::loader
