#pragma once

// Where the tests find the probes and the fixtures, how they make the stand-in probe
// answer, and the damaged files of tests/data/mdb/regress/.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumacard::probetest {

inline QString dataDir()
{
    return QStringLiteral(LUMACARD_TEST_DATA);
}

inline QString realProbe()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lumacard-probe");
}

inline QString fakeProbe()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/lumacard-fakeprobe");
}

// The stand-in probe prints answer as it is.
inline void fakeAnswer(const QByteArray& answer)
{
    qputenv("LUMACARD_FAKE_PROBE", "answer");
    qputenv("LUMACARD_FAKE_ANSWER", answer.toHex());
}

inline void fakeMode(const char* mode)
{
    qputenv("LUMACARD_FAKE_PROBE", mode);
}

// A damaged database that once made the probe crash, hang or take all memory: a fixture of
// tests/data/mdb with some bytes changed, and the probe command that met the damage. Its
// file (regress/*.patch): "# what the fault was", "base <fixture>", "command <command>
// [<table>]", "password <password>" when it has one, "expect same|failure", then one
// "<offset> <hex bytes>" line per change.
struct DamagedDatabase
{
    QString name;        // the patch's file name
    QString description; // what the fault was
    QString base;        // the fixture's path
    QString command;
    QString table; // for mdb-fields and mdb-rows
    QString password;
    bool readsAsBase = false; // "expect same": the damage lies where no reading looks
    QByteArray bytes;
};

inline QStringList damagedDatabaseNames()
{
    return QDir(dataDir() + QStringLiteral("/mdb/regress"))
        .entryList({QStringLiteral("*.patch")}, QDir::Files, QDir::Name);
}

// nullopt for a patch that cannot be read or applied.
inline std::optional<DamagedDatabase> damagedDatabase(const QString& name)
{
    QFile patch(dataDir() + QStringLiteral("/mdb/regress/") + name);
    if (!patch.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DamagedDatabase damaged;
    damaged.name = name;
    QList<std::pair<qint64, QByteArray>> changes;
    while (!patch.atEnd()) {
        const QString line = QString::fromUtf8(patch.readLine()).trimmed();
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (line.startsWith(u'#')) {
            damaged.description = line.mid(1).trimmed();
        } else if (words.size() == 2 && words[0] == QStringLiteral("base")) {
            damaged.base = dataDir() + QStringLiteral("/mdb/") + words[1];
        } else if (words.size() >= 2 && words[0] == QStringLiteral("command")) {
            damaged.command = words[1];
            damaged.table = QStringList(words.mid(2)).join(u' ');
        } else if (words.size() == 2 && words[0] == QStringLiteral("password")) {
            damaged.password = words[1];
        } else if (words.size() == 2 && words[0] == QStringLiteral("expect")) {
            damaged.readsAsBase = words[1] == QStringLiteral("same");
        } else if (words.size() == 2) {
            bool ok = false;
            const qint64 offset = words[0].toLongLong(&ok, 0);
            const QByteArray bytes = QByteArray::fromHex(words[1].toLatin1());
            if (!ok || bytes.size() * 2 != words[1].size())
                return std::nullopt;
            changes.append({offset, bytes});
        } else if (!line.isEmpty()) {
            return std::nullopt;
        }
    }
    QFile base(damaged.base);
    if (damaged.command.isEmpty() || !base.open(QIODevice::ReadOnly))
        return std::nullopt;
    damaged.bytes = base.readAll();
    for (const auto& [offset, bytes] : changes) {
        if (offset < 0 || offset + bytes.size() > damaged.bytes.size())
            return std::nullopt;
        damaged.bytes.replace(offset, bytes.size(), bytes);
    }
    return damaged;
}

} // namespace lumacard::probetest
