/*
 * Reads a picture's bytes with a size limit first and decodes them from memory afterwards.
 */
#include "common/picture_file.h"

#include <QFile>

#include "platform/regular_file.h"

namespace lintor {

QByteArray ReadPictureFile(const QString& path) {
    const auto bytes = platform::ReadRegularFile(QFile::encodeName(path).toStdString(), kMaxPictureFileSize);
    return bytes ? QByteArray::fromStdString(*bytes) : QByteArray();
}

QPixmap LoadPicture(const QString& path) {
    QPixmap picture;
    // Empty bytes skip the decoder, which leaves the pixmap null.
    if (const QByteArray bytes = ReadPictureFile(path); !bytes.isEmpty()) picture.loadFromData(bytes);
    return picture;
}

}  // namespace lintor
