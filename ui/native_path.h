// File names are bytes on Linux and text in Qt's widgets. These two are the one way
// between them, so that a name taken from a dialog, a drop or the output field
// reaches the file system as the same bytes that the list shows. On Windows names
// are UTF-16, passed below the window in UTF-8, and shown as Windows users write
// them: with drive letters and backslashes.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <string>

namespace tessera {

#ifdef Q_OS_WIN
inline std::string toNativePath(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdString();
}

inline QString fromNativePath(const std::string& path)
{
    return QDir::toNativeSeparators(QString::fromStdString(path));
}
#else
inline std::string toNativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

inline QString fromNativePath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}
#endif

}  // namespace tessera
