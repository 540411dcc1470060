#pragma once
// JPEG pictures decoded by libjpeg.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform {

// Decodes a JPEG held in memory. A null image when the data is not a JPEG libjpeg can read.
QImage DecodeJpeg(const QByteArray &data);
// Reads and decodes a JPEG file or resource (":/..."). A null image on any failure.
QImage LoadJpeg(const QString &path);

} // namespace platform
