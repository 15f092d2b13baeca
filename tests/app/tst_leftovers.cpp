/*
 * Checks that starting the program removes an aged temporary file beside the settings file, while
 * a fresh one, an equally aged file with another ending and the settings themselves stay.
 */
#include "apptest.h"

using namespace Qt::StringLiterals;
using namespace lumacard::testing;

// What a killed save left beside lumacard.ini is gone after the next start.
class TestLeftovers : public QObject
{
    Q_OBJECT

private slots:
    void startRemovesWhatAKilledSaveLeft();
};

void TestLeftovers::startRemovesWhatAKilledSaveLeft()
{
    AppUnderTest app;
    app.writeIni(u"[reg]\r\nlogo=旧的\r\n"_s);
    const QString stale = app.iniPath() + u".0123abcd.lumacard-tmp"_s;
    const QString young = app.iniPath() + u".4567cdef.lumacard-tmp"_s;
    const QString usersCopy = app.iniPath() + u".backup"_s;
    for (const QString& path : {stale, young, usersCopy})
        QVERIFY(writeFile(path, *lumacard::gbk::encode(u"[reg]\r\nlogo=新的\r\n"_s)));
    QVERIFY(makeOlder(stale, 120));
    QVERIFY(makeOlder(usersCopy, 120));

    app.start();
    QCOMPARE(entries(app.dir()),
             QStringList({u"lumacard.ini"_s, u"lumacard.ini.4567cdef.lumacard-tmp"_s,
                          u"lumacard.ini.backup"_s}));
    // The extra files hold 新的, so 旧的 in the title box shows that the settings came from
    // lumacard.ini itself and not from a leftover.
    QCOMPARE(app.text(lumacard::names::kTitleBox), u"旧的"_s);
}

QTEST_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
