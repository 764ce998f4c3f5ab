#pragma once
// The pictures of the program folder (Images/) come from outside like every
// other file the programs read: they go through the guarded read, so a
// folder, FIFO or device by a picture's name, or a file far larger than any
// picture, is no picture, at once, instead of a start that waits for ever.
#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <cstddef>

namespace lintor {

// Far above the shipped pictures (a few tens of kilobytes each).
inline constexpr std::size_t kMaxPictureFileSize = 8 * 1024 * 1024;

// The file's bytes; empty when it is missing or cannot be used.
QByteArray ReadPictureFile(const QString& path);
// The picture; a null pixmap when the file cannot be read or decoded.
QPixmap LoadPicture(const QString& path);

}  // namespace lintor
