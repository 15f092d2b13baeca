#pragma once

// Where the tests find the probes and the fixtures, and how they make the stand-in
// probe answer.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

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
    qputenv("LUMACARD_FAKE_ANSWER", answer);
}

inline void fakeMode(const char* mode)
{
    qputenv("LUMACARD_FAKE_PROBE", mode);
}

} // namespace lumacard::probetest
