#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A multipart form built in memory: text fields and files given as bytes.
class FormData {
public:
    struct Field {
        QString name;
        QString value;
    };
    struct File {
        QString field;
        QString fileName;
        QByteArray contentType;
        QByteArray bytes;
    };

    void addField(const QString &name, const QString &value);
    void addFile(const QString &field, const QString &fileName, const QByteArray &contentType, const QByteArray &bytes);

    const QList<Field> &fields() const { return _fields; }
    const QList<File> &files() const { return _files; }

    // The encoded body and the content type that names its boundary.
    struct Encoded {
        QByteArray body;
        QByteArray contentType;
    };
    Encoded encode(const QByteArray &boundary) const;

private:
    QList<Field> _fields;
    QList<File> _files;
};
