// File names are bytes on this system and text in Qt's widgets. These two are the
// one way between them, so that a name taken from a dialog, a drop or the output
// field reaches the file system as the same bytes that the list shows.
#pragma once

#include <QFile>
#include <QString>

#include <string>

namespace tessera {

inline std::string toNativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

inline QString fromNativePath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace tessera
