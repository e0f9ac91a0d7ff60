#include "logo_image.h"

#include <QFile>
#include <QImageReader>

namespace velloquin {

QImage load_logo_image(const std::string& path) {
    const QString file = QFile::decodeName(path.c_str());
    if (!QFile::exists(file)) throw logo_error("cannot find the logo \"" + path + "\"");
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) {
        throw logo_error("cannot read the logo \"" + path + "\": " + reader.errorString().toStdString());
    }
    return image.scaled(logo_width, logo_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace velloquin
