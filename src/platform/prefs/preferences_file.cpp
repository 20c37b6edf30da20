/*
 * Keeps a whole preference map in one JSON file. Loading creates the folder, reads and parses; a
 * file that cannot be read or parsed is renamed and an empty map returned, so that a later save
 * does not overwrite the old contents. Saving replaces the file in one step. The object holds only
 * the path, so each call works on what is on disk at that moment.
 */
#include "platform/prefs/preferences_file.h"

#include "platform/log/log.h"
#include "platform/prefs/preferences_errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <optional>

namespace {

const QString kTag = QStringLiteral("Prefs");
const QString kFormatKey = QStringLiteral("format");
const QString kValuesKey = QStringLiteral("values");
// A file with another number fails parse() and is moved aside, so raising this without reading the
// old format makes existing users start empty.
constexpr int kFormat = 1;

std::optional<PreferenceMap> parse(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // An empty file is a parse error as well, and so counts as invalid.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // The type check comes first so that a text "1" or a number like 1.5 is not taken for the
    // format number.
    if (root.value(kFormatKey).toVariant().typeId() != QMetaType::LongLong
        || root.value(kFormatKey).toInteger() != kFormat || !root.value(kValuesKey).isObject())
        return std::nullopt;
    PreferenceMap values;
    const QJsonObject stored = root.value(kValuesKey).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        std::optional<PreferenceValue> value = preferenceValueFromJson(it.value());
        // One bad entry rejects the whole file; skipping it would lose that entry for good at the
        // next save.
        if (!value)
            return std::nullopt;
        values.insert(it.key(), *value);
    }
    return values;
}

QByteArray serialise(const PreferenceMap &values)
{
    QJsonObject stored;
    for (auto it = values.begin(); it != values.end(); ++it)
        stored.insert(it.key(), preferenceValueToJson(it.value()));
    const QJsonObject root{{kFormatKey, kFormat}, {kValuesKey, stored}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace

PreferencesFile::PreferencesFile(QString path) : _path(std::move(path)) {}

PreferenceMap PreferencesFile::load() const
{
    ensureFolder();
    QFile file(_path);
    // No file yet is the normal first start: nothing to move aside and nothing to log.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        moveAside(QStringLiteral("cannot be read (") + file.errorString() + QLatin1Char(')'));
        return {};
    }
    std::optional<PreferenceMap> values = parse(file.readAll());
    // Closed before moveAside() may rename it.
    file.close();
    if (!values) {
        moveAside(QStringLiteral("is not a valid preferences file"));
        return {};
    }
    return *values;
}

void PreferencesFile::save(const PreferenceMap &values) const
{
    // The result can be ignored: if the folder is still missing, open() below fails and throws.
    QDir().mkpath(QFileInfo(_path).absolutePath()); // a folder removed while running comes back
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        throw PreferencesWriteError(QStringLiteral("cannot write ") + _path + QStringLiteral(": ")
                                    + file.errorString());
    const QByteArray bytes = serialise(values);
    // The bytes go to a temporary file that takes the real name only in commit(). On a short write
    // or a failed commit the previous file stays as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw PreferencesWriteError(QStringLiteral("cannot write ") + _path + QStringLiteral(": ")
                                    + file.errorString());
}

void PreferencesFile::ensureFolder() const
{
    const QString folder = QFileInfo(_path).absolutePath();
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw PreferencesOpenError(QStringLiteral("cannot create the preferences folder ") + folder);
}

void PreferencesFile::moveAside(const QString &reason) const
{
    const QString aside = asideName();
    // QFile::rename() refuses an existing target, hence the free name from asideName(). Throwing
    // on failure keeps load() from returning an empty map while the old file is still in place.
    if (!QFile::rename(_path, aside))
        throw PreferencesOpenError(QStringLiteral("preferences file ") + _path + QLatin1Char(' ') + reason
                                   + QStringLiteral(" and cannot be moved aside"));
    logLine(kTag, QStringLiteral("preferences file ") + reason + QStringLiteral("; kept as ") + aside
                      + QStringLiteral(", starting with empty preferences"));
}

QString PreferencesFile::asideName() const
{
    // The stamp is only exact to the second, so the loop adds a number if the name is taken: first
    // "-2", then "-3".
    const QString stem = _path + QStringLiteral(".corrupt-")
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = stem;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = stem + QLatin1Char('-') + QString::number(n);
    return candidate;
}
