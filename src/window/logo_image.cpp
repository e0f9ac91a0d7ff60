#include "window/logo_image.h"

#include <QFile>
#include <QImageReader>

namespace velloquin {

namespace {

// logo.png is read as a PNG first: Qt decodes PNG itself, while finding the
// format from the contents loads every image-format plugin (GIF, ICO, JPEG,
// and libjpeg with it) at start-up. A logo in another format under that name
// is still read, by its contents.
QImage decoded(const QString& file, QString& error) {
    QImageReader as_png(file, "png");
    as_png.setAutoDetectImageFormat(false);
    QImage image = as_png.read();
    if (!image.isNull()) return image;
    QImageReader by_contents(file);
    image = by_contents.read();
    if (image.isNull()) error = by_contents.errorString();
    return image;
}

}  // namespace

QImage load_logo_image(const std::string& path) {
    const QString file = QFile::decodeName(path.c_str());
    if (!QFile::exists(file)) throw logo_error("cannot find the logo \"" + path + "\"");
    QString error;
    const QImage image = decoded(file, error);
    if (image.isNull()) throw logo_error("cannot read the logo \"" + path + "\": " + error.toStdString());
    return image.scaled(logo_width, logo_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace velloquin
