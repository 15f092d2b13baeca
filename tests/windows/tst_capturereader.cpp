// lumacard.ini as the capture program meets it: read and written by the Win32
// private-profile API in code page 936 (lumacard-capturereader), against files that
// the tool wrote and files that the API wrote.

#include "apptest.h"
#include "settings/settingskeys.h"
#include "settings/settingsstore.h"

#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

// Compares the tool's reading and writing of lumacard.ini with what the Win32 profile API makes of
// the same file. The API side runs in a separate program: runPeer sends it commands as hex text,
// and apiRead and apiWrite build on that with lists of section and key pairs. One test saves with
// the tool and reads through the API, two load files that the API or a hand edit produced, and the
// last goes through the window's OK button. Results are matched by position, so keys, values and
// answers have to stay in the order of settingsKeys().
struct ApiKey
{
    QString section;
    QString key;
};

// The peer splits its commands at blanks, so an empty text needs a visible sign or the operand
// would disappear. Hex also keeps blanks, quotes and line breaks inside a text from breaking up
// the command.
QByteArray hex(const QString& text)
{
    return text.isEmpty() ? QByteArray("-") : text.toUtf8().toHex();
}

// Runs the peer on commands for one file; its answers, one a command.
std::optional<QStringList> runPeer(const QString& ini, const QStringList& commands)
{
    QProcess peer;
    peer.start(QCoreApplication::applicationDirPath() + u"/lumacard-capturereader.exe"_s);
    if (!peer.waitForStarted())
        return std::nullopt;
    // The file command prints no answer, which is why it is sent here and not counted among the
    // commands.
    peer.write("file " + hex(QDir::toNativeSeparators(ini)) + '\n');
    for (const QString& command : commands)
        peer.write(command.toLatin1() + '\n');
    // The peer reads until its input ends, so without this it would not exit and the wait below
    // would run for its full minute.
    peer.closeWriteChannel();
    if (!peer.waitForFinished(60000) || peer.exitCode() != 0)
        return std::nullopt;
    QStringList lines = QString::fromLatin1(peer.readAllStandardOutput()).split(u'\n');
    // One line per command, plus the code page line in front and the empty piece after the last
    // line end: 27 commands give 29 pieces. A system with another ANSI code page also ends here,
    // with no answers.
    if (lines.size() != commands.size() + 2 || lines.takeFirst() != u"acp 936"_s)
        return std::nullopt;
    lines.removeLast(); // after the final line end
    return lines;
}

// What GetPrivateProfileStringA reads for each key; nullopt for a missing key.
QList<std::optional<QString>> apiRead(const QString& ini, const QList<ApiKey>& keys)
{
    QStringList commands;
    for (const ApiKey& k : keys)
        commands << u"read %1 %2"_s.arg(QLatin1StringView(hex(k.section)),
                                        QLatin1StringView(hex(k.key)));
    QList<std::optional<QString>> values;
    const std::optional<QStringList> answers = runPeer(ini, commands);
    // Without answers there is nothing to compare, so the whole test program stops here.
    if (!answers)
        qFatal("lumacard-capturereader did not answer");
    // "missing" and "-" cannot be mistaken for a value, since neither is hex. A key that is
    // present but empty gives an empty string and not nullopt, and the tests rely on that
    // difference.
    for (const QString& answer : *answers) {
        if (answer == u"missing"_s)
            values.append(std::nullopt);
        else if (answer == u"-"_s)
            values.append(QString());
        else
            values.append(QString::fromUtf8(QByteArray::fromHex(answer.toLatin1())));
    }
    return values;
}

bool apiWrite(const QString& ini, const QList<std::pair<ApiKey, QString>>& entries)
{
    QStringList commands;
    for (const auto& [k, value] : entries)
        commands << u"write %1 %2 %3"_s.arg(QLatin1StringView(hex(k.section)),
                                            QLatin1StringView(hex(k.key)),
                                            QLatin1StringView(hex(value)));
    const std::optional<QStringList> answers = runPeer(ini, commands);
    // The check for an empty list is needed because zero "ok" answers would otherwise equal zero
    // answers and count as success.
    return answers && !answers->isEmpty() && answers->count(u"ok"_s) == answers->size();
}

// The keys in the order of settingsKeys(), so that the result at position i belongs to the value
// at position i of a SettingsValues.
QList<ApiKey> ourKeys()
{
    QList<ApiKey> keys;
    for (const KeyDefinition& entry : settingsKeys())
        keys.append({entry.section.toString(), entry.key.toString()});
    return keys;
}

// A value of every key, in Chinese where it is text.
SettingsValues chineseValues()
{
    // Matched to the keys by position alone: there must be at least one text per key, and a key
    // inserted in the middle shifts all texts after it.
    const QStringList texts = {u"阳光照相馆 证件照"_s,
                               u"数据\\学生名单.mdb"_s,
                               u"358"_s,
                               u"441"_s,
                               u"640"_s,
                               u"480"_s,
                               u"姓名"_s,
                               u"学号"_s,
                               u"身份证号"_s,
                               u"学号"_s,
                               u"姓名"_s,
                               u"班级"_s,
                               u"姓名"_s,
                               u"性别"_s,
                               u"出生日期"_s,
                               u"民族"_s,
                               u"籍贯"_s,
                               u"专业"_s,
                               u"备注"_s,
                               u"学号"_s,
                               u"15"_s,
                               u"-3"_s,
                               u"24"_s,
                               u"255"_s,
                               u"微软雅黑"_s,
                               u"-16777216"_s,
                               u"6"_s};
    SettingsValues values;
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = texts[qsizetype(i)];
    return values;
}

SettingsValues changed(SettingsValues values,
                       std::initializer_list<std::pair<SettingKey, QString>> to)
{
    // The values were passed by copy, so the caller's set stays as it was.
    for (const auto& [key, text] : to)
        value(values, key) = text;
    return values;
}

// What the user set, as a value of one line: the writer turns line breaks into blanks.
QString asOneLine(QString text)
{
    // Each character is replaced on its own, so "\r\n" becomes two blanks, not one.
    return text.replace(u'\r', u' ').replace(u'\n', u' ');
}

QByteArray gbkBytes(const QString& text)
{
    // The result is dereferenced without a check, so callers must pass only text that GBK can
    // represent.
    return *gbk::encode(text);
}

} // namespace

// Lets the values travel through addColumn and QFETCH; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(SettingsValues)

class TestCaptureReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void toolWritesWhatTheApiReads_data();
    void toolWritesWhatTheApiReads();
    void apiWrittenFileLoadsAsTheApiReadsIt();
    void handMadeFileLoadsAsTheApiReadsIt();
    void okInTheWindowWritesWhatTheApiReads();
};

void TestCaptureReader::initTestCase()
{
#ifndef Q_OS_WIN
    // A skip in initTestCase skips all tests of the class, so none of them tries to start the peer
    // on another system.
    QSKIP("the capture program reads lumacard.ini through the Windows profile API");
#endif
}

void TestCaptureReader::toolWritesWhatTheApiReads_data()
{
    QTest::addColumn<SettingsValues>("values");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("others"); // section, key, value read: three entries each

    QTest::newRow("all keys, Chinese") << chineseValues() << QByteArray() << QStringList();
    // The API drops blanks around a bare value, so these only come back whole if the file holds
    // more than the bare text.
    QTest::newRow("blanks at both ends")
        << changed(chineseValues(), {{SettingKey::SearchName1, u" 姓名 "_s},
                                     {SettingKey::SearchName2, u"\t学号"_s},
                                     {SettingKey::Display4, u"班级  "_s},
                                     {SettingKey::Display5, u"   "_s},
                                     {SettingKey::MarkFontName, u" 宋体"_s}})
        << QByteArray() << QStringList();
    // The API takes off one pair of matching quotes around a value, single or double. A value that
    // has such a pair itself must still come back with it, and lone or mixed quotes must not be
    // changed.
    QTest::newRow("quotes") << changed(chineseValues(), {{SettingKey::SearchName1, u"\"姓名\""_s},
                                                         {SettingKey::SearchName2, u"'学号'"_s},
                                                         {SettingKey::Display1, u"学\"号"_s},
                                                         {SettingKey::Display2, u"\""_s},
                                                         {SettingKey::Display3, u"''"_s},
                                                         {SettingKey::Display4, u" \"班级\" "_s},
                                                         {SettingKey::Display5, u"\"性别'"_s},
                                                         {SettingKey::Logo, u"“阳光”照相馆"_s}})
                            << QByteArray() << QStringList();
    // Display3 would start a section and set photo_width if its line break reached the file. As
    // one line it stays a single value, and photo_width must still read as 358.
    QTest::newRow("line breaks the writer turned into blanks")
        << changed(chineseValues(), {{SettingKey::Logo, u"第一行\r\n第二行"_s},
                                     {SettingKey::Display1, u"学\n号"_s},
                                     {SettingKey::Display2, u"\r"_s},
                                     {SettingKey::Display3, u"[photo]\r\nphoto_width=1"_s}})
        << QByteArray() << QStringList();
    // The old photo_width=9 has to give way to our value, while the foreign keys before, inside
    // and after our section stay readable. The last one is expected as "v", because the API trims
    // the blanks in "k= v ".
    QTest::newRow("another program's sections around ours")
        << chineseValues()
        << gbkBytes(u"[其他程序]\r\n名称=保留\r\n; 注释\r\n[photo]\r\n其他键=1\r\n"
                    u"photo_width=9\r\n\r\n[后面的程序]\r\nk= v \r\n"_s)
        << QStringList{u"其他程序"_s, u"名称"_s,       u"保留"_s, u"photo"_s, u"其他键"_s,
                       u"1"_s,        u"后面的程序"_s, u"k"_s,    u"v"_s};
}

void TestCaptureReader::toolWritesWhatTheApiReads()
{
    QFETCH(SettingsValues, values);
    QFETCH(QByteArray, before);
    QFETCH(QStringList, others);
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"lumacard.ini"_s);
    // With no earlier content the file does not exist yet, and saveSettings has to create it.
    if (!before.isEmpty()) {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    }
    QVERIFY(saveSettings(ini, values).ok());

    QList<ApiKey> keys = ourKeys();
    // Appends the foreign keys after ours, one for each group of three entries.
    for (qsizetype i = 0; i + 2 < others.size(); i += 3)
        keys.append({others[i], others[i + 1]});
    const QList<std::optional<QString>> read = apiRead(ini, keys);
    QCOMPARE(read.size(), keys.size());
    for (qsizetype i = 0; i < qsizetype(settingKeyCount); ++i) {
        QVERIFY2(read[i].has_value(), qPrintable(keys[i].key));
        QCOMPARE(*read[i], asOneLine(values[std::size_t(i)]));
    }
    // Turns the position back into its group: the second foreign key is at settingKeyCount + 1,
    // and its expected value is others[1 * 3 + 2], which is "1".
    for (qsizetype i = settingKeyCount; i < keys.size(); ++i)
        QCOMPARE(read[i].value_or(u"<missing>"_s),
                 others[(i - qsizetype(settingKeyCount)) * 3 + 2]);
}

void TestCaptureReader::apiWrittenFileLoadsAsTheApiReadsIt()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"lumacard.ini"_s);
    // A semicolon inside a value must not start a comment, and an empty value must load as empty.
    const SettingsValues written =
        changed(chineseValues(),
                {{SettingKey::Logo, u"阳光 照相馆 ; 二号"_s}, {SettingKey::Display9, QString()}});
    QList<std::pair<ApiKey, QString>> entries{{{u"其他程序"_s, u"名称"_s}, u"保留"_s}};
    const QList<ApiKey> keys = ourKeys();
    for (qsizetype i = 0; i < keys.size(); ++i)
        entries.append({keys[i], written[std::size_t(i)]});
    QVERIFY(apiWrite(ini, entries));

    const SettingsValues loaded = loadSettings(ini);
    const QList<std::optional<QString>> read = apiRead(ini, keys);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Compared with both the API's reading and the original, so an error that the two readers
        // share would still show.
        QCOMPARE(loaded[std::size_t(i)], read[i].value_or(u"<missing>"_s));
        QCOMPARE(loaded[std::size_t(i)], written[std::size_t(i)]);
    }
}

// A file edited by hand: the tool loads every key as the API reads it (its default
// where the API finds nothing).
void TestCaptureReader::handMadeFileLoadsAsTheApiReadsIt()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"lumacard.ini"_s);
    // Mixes what a hand edit can leave behind: a key before the first section, names in another
    // case, a key given twice, blanks around signs, unbalanced quotes, a key without "=", and
    // lines ended by "\r" or "\n" alone.
    const QByteArray bytes =
        gbkBytes(u"; 手工编辑\r\n"
                 u"dbname=不属于任何一节.mdb\r\n"
                 u"[REG]\r\n"
                 u"  Logo =  \"  带引号的标题 \"  \r\n"
                 u"[database]\r\n"
                 u"dbname=第一个.mdb\r\n"
                 u"DBNAME=第二个.mdb\r\n"
                 u"[photo]\r\n"
                 u"photo_width=\r\n"
                 u"photo_height=  400  \r\n"
                 u"照片字体名称 = '仿宋' \r\n"
                 u"#video_width=7\r\n"
                 u"插值算法=12abc\r\n"
                 u"[search]\rsearchname1=姓名\rsearchname2 = 学 号 \r"
                 u"[display]\ndisplay1=学号;备注\ndisplay2=\"a\"b\"\ndisplay3=\"\n"
                 u"display4\n"
                 u"[ display ]\r\ndisplay5=后面的同名节\r\n"_s);
    {
        // The inner block closes the file, so the bytes are on disk before the tool and the peer
        // read it.
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }
    const SettingsValues loaded = loadSettings(ini);
    const QList<std::optional<QString>> read = apiRead(ini, ourKeys());
    const auto& definitions = settingsKeys();
    for (std::size_t i = 0; i < definitions.size(); ++i) {
        // The expected value comes from the API itself, so nothing here states how it treats each
        // odd line. The default stands in only for a key the API does not find; one that it reads
        // as empty stays empty.
        const QString api = read[qsizetype(i)].value_or(definitions[i].defaultValue.toString());
        QVERIFY2(loaded[i] == api, qPrintable(u"%1: tool %2, API %3"_s.arg(
                                       definitions[i].key.toString(), loaded[i], api)));
    }
}

void TestCaptureReader::okInTheWindowWritesWhatTheApiReads()
{
    AppUnderTest app;
    app.start();
    app.control<EditBox>(names::kTitleBox)->setText(u"阳光照相馆"_s);
    app.typeAndLeave(names::kPhotoWidthBox, u"358"_s);
    // Outer blanks here and quotes in the next box are the values that a bare entry in the file
    // would lose. The boxes 1, 4 and 14 are read back below as searchname1, display1 and 标记字段.
    app.fieldBox(1)->setEditText(u" 姓 名 "_s);
    app.fieldBox(4)->setEditText(u"\"学号\""_s);
    app.fieldBox(14)->setEditText(u"学号"_s);
    app.control<QPushButton>(names::kOkButton)->click();

    // The file is read only after the click, and the answers come in the order of the keys listed
    // here. 照片字体名称 was not touched by the test, so its value comes from the state the program
    // started with.
    const QList<std::optional<QString>> read =
        apiRead(app.iniPath(), {{u"reg"_s, u"logo"_s},
                                {u"photo"_s, u"photo_width"_s},
                                {u"search"_s, u"searchname1"_s},
                                {u"display"_s, u"display1"_s},
                                {u"photo"_s, u"标记字段"_s},
                                {u"photo"_s, u"照片字体名称"_s}});
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    QCOMPARE(read, (QList<std::optional<QString>>{u"阳光照相馆"_s, u"358"_s, u" 姓 名 "_s,
                                                  u"\"学号\""_s, u"学号"_s, u"宋体"_s}));
}

QTEST_MAIN(TestCaptureReader)
#include "tst_capturereader.moc"
