// The resources of the built Windows programs as the system reads them: the application
// manifest (RT_MANIFEST 1), which names the runtime assembly beside them, the version
// information and the icon.

#include <QDir>
#include <QTest>
#include <QXmlStreamReader>

#include <windows.h>

using namespace Qt::StringLiterals;

namespace {

// Reads the resources of the built programs without running them and compares them with the
// expected values. The manifest check flattens XML into a list of elements and looks them up by
// full path, first for the program and then for the runtime assembly that its manifest names.
// Version strings come through the version API from the file itself, while the manifest and icon
// are read through a module loaded as data. Paths start at the test's own directory, so the
// programs and the runtime folder must lie beside the test executable.
const QString kAsmV1 = u"urn:schemas-microsoft-com:asm.v1"_s;
const QString kAsmV3 = u"urn:schemas-microsoft-com:asm.v3"_s;
const QString kCompatibility = u"urn:schemas-microsoft-com:compatibility.v1"_s;
const QString kSettings2005 = u"http://schemas.microsoft.com/SMI/2005/WindowsSettings"_s;
const QString kSettings2016 = u"http://schemas.microsoft.com/SMI/2016/WindowsSettings"_s;

struct Element
{
    QString path; // the names from the root, "assembly/dependency/..."
    QString ns;
    QXmlStreamAttributes attributes;
    // Holds only the element's own characters, not those of its children.
    QString text;
};

// Returns the elements in document order, so the root comes first. Malformed or empty input ends
// the test program through qFatal, so a returned list has at least the root.
QList<Element> parse(const QByteArray& xml)
{
    QList<Element> elements;
    QStringList path;
    // Indexes into elements of the tags not yet closed, in step with path. Indexes stay valid when
    // append moves the list's storage, as pointers would not. In <a><b/>x</a>, b (index 1) is
    // closed by the time x arrives, so x goes to a (index 0).
    QList<qsizetype> open;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            path << reader.name().toString();
            open << elements.size();
            elements.append(
                {path.join(u'/'), reader.namespaceUri().toString(), reader.attributes(), {}});
            break;
        case QXmlStreamReader::Characters:
            // last() must not be called on an empty list, so characters outside the root are
            // dropped. Trimming each piece keeps indentation between tags out of the text.
            if (!open.isEmpty())
                elements[open.last()].text += reader.text().trimmed();
            break;
        case QXmlStreamReader::EndElement:
            path.removeLast();
            open.removeLast();
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after an error, so the loop alone cannot tell a finished document from
    // a broken one.
    if (reader.hasError())
        qFatal("manifest: %s", qPrintable(reader.errorString()));
    return elements;
}

// Matches the whole path exactly and ignores the namespace; duplicates are all returned.
QList<Element> named(const QList<Element>& elements, const QString& path)
{
    QList<Element> found;
    for (const Element& element : elements) {
        if (element.path == path)
            found.append(element);
    }
    return found;
}

QString buildPath(const QString& name)
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + u'/' + name);
}

// Loading as data maps the file without running its code or loading the DLLs it depends on. The
// handle is null if loading fails, so callers check it first.
struct Module
{
    explicit Module(const QString& path)
        : handle(LoadLibraryExW(reinterpret_cast<const wchar_t*>(path.utf16()), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~Module()
    {
        if (handle)
            FreeLibrary(handle);
    }
    // A copy would free the same handle a second time.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Copies the bytes, so the result outlives the module. A missing resource gives an empty
    // array.
    QByteArray resource(const wchar_t* name, const wchar_t* type) const
    {
        HRSRC found = FindResourceW(handle, name, type);
        HGLOBAL loaded = found ? LoadResource(handle, found) : nullptr;
        if (!loaded)
            return {};
        return QByteArray(static_cast<const char*>(LockResource(loaded)),
                          qsizetype(SizeofResource(handle, found)));
    }

    HMODULE handle;
};

// Looks only in the 080404B0 string table; a string stored under another language or code page
// counts as missing. The value points into info and needs no freeing. Its length includes the
// closing null, so "1.2" is reported as 4 and 3 characters are kept.
QString versionText(const QByteArray& info, const QString& name)
{
    void* value = nullptr;
    UINT length = 0;
    const QString key = u"\\StringFileInfo\\080404B0\\"_s + name;
    if (!VerQueryValueW(info.constData(), reinterpret_cast<const wchar_t*>(key.utf16()), &value,
                        &length) ||
        length == 0)
        return u"<missing>"_s;
    return QString::fromWCharArray(static_cast<const wchar_t*>(value), int(length) - 1);
}

} // namespace

class ProgramResourcesTest : public QObject
{
    Q_OBJECT

private slots:
    void manifest_data();
    void manifest();
    void versionInformation_data();
    void versionInformation();
    void icon();
};

void ProgramResourcesTest::manifest_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("lumacard-settings") << u"lumacard-settings.exe"_s;
    QTest::newRow("lumacard-probe") << u"lumacard-probe.exe"_s;
}

void ProgramResourcesTest::manifest()
{
    QFETCH(QString, program);
    const Module module(buildPath(program));
    QVERIFY(module.handle);
    const QByteArray xml = module.resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
    QVERIFY2(!xml.isEmpty(), "no manifest");
    const QList<Element> elements = parse(xml);
    QCOMPARE(elements.first().ns, kAsmV1);

    // QVERIFY returns without a value, which a lambda returning an Element cannot do, so a
    // mismatch ends the whole test program. The count ignores the namespace: a second element at
    // the same path fails even if its namespace differs.
    const auto one = [&](const QString& path, const QString& ns) {
        const QList<Element> found = named(elements, path);
        if (found.size() != 1 || found.first().ns != ns)
            qFatal("%s: %lld in the namespace %s", qPrintable(path), qlonglong(found.size()),
                   qPrintable(ns));
        return found.first();
    };
    const Element level =
        one(u"assembly/trustInfo/security/requestedPrivileges/requestedExecutionLevel"_s, kAsmV3);
    QCOMPARE(level.attributes.value(u"level"_s), u"asInvoker"_s);
    QCOMPARE(level.attributes.value(u"uiAccess"_s), u"false"_s);
    const QString settings = u"assembly/application/windowsSettings/"_s;
    QCOMPARE(one(settings + u"dpiAwareness"_s, kSettings2016).text, u"PerMonitorV2"_s);
    QCOMPARE(one(settings + u"dpiAware"_s, kSettings2005).text, u"true/pm"_s);
    QCOMPARE(one(settings + u"longPathAware"_s, kSettings2016).text, u"true"_s);
    // Windows 10 and 11 share this one.
    QCOMPARE(one(u"assembly/compatibility/application/supportedOS"_s, kCompatibility)
                 .attributes.value(u"Id"_s),
             u"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"_s);
    // The ANSI code page stays the system's (936), not UTF-8.
    for (const Element& element : elements)
        QVERIFY2(!element.path.endsWith(u"activeCodePage"_s), qPrintable(element.path));

    // The assembly it names is the one in the folder beside it, which holds its DLLs.
    const Element wanted = one(u"assembly/dependency/dependentAssembly/assemblyIdentity"_s, kAsmV1);
    const QString runtime = QStringLiteral(LUMACARD_RUNTIME_ASSEMBLY);
    QCOMPARE(wanted.attributes.value(u"name"_s), runtime);
    QFile assemblyFile(buildPath(runtime + u'/' + runtime + u".manifest"_s));
    QVERIFY(assemblyFile.open(QIODevice::ReadOnly));
    const QList<Element> assembly = parse(assemblyFile.readAll());
    // value(0) gives an empty Element if the identity is absent, so the comparisons below fail
    // instead of reading past the list.
    const Element identity = named(assembly, u"assembly/assemblyIdentity"_s).value(0);
    for (const QString& attribute :
         {u"type"_s, u"name"_s, u"version"_s, u"processorArchitecture"_s}) {
        // Without this, an attribute absent from both manifests would compare equal.
        QVERIFY(!wanted.attributes.value(attribute).isEmpty());
        QCOMPARE(identity.attributes.value(attribute), wanted.attributes.value(attribute));
    }
    const QList<Element> files = named(assembly, u"assembly/file"_s);
    // An empty list would let the loop below pass without checking a file.
    QVERIFY(!files.isEmpty());
    for (const Element& file : files) {
        const QString name = file.attributes.value(u"name"_s).toString();
        QVERIFY2(QFile::exists(buildPath(runtime + u'/' + name)), qPrintable(name));
    }
}

void ProgramResourcesTest::versionInformation_data()
{
    manifest_data();
}

void ProgramResourcesTest::versionInformation()
{
    QFETCH(QString, program);
    const QString path = buildPath(program);
    const auto* file = reinterpret_cast<const wchar_t*>(path.utf16());
    // The size is 0 when the file has no version information or cannot be read, which the next
    // check catches.
    QByteArray info(qsizetype(GetFileVersionInfoSizeW(file, nullptr)), '\0');
    QVERIFY(!info.isEmpty());
    QVERIFY(GetFileVersionInfoW(file, 0, DWORD(info.size()), info.data()));
    QCOMPARE(versionText(info, u"CompanyName"_s), QString::fromUtf8(LUMACARD_COMPANY));
    QCOMPARE(versionText(info, u"LegalCopyright"_s), QString::fromUtf8(LUMACARD_COPYRIGHT));
    QCOMPARE(versionText(info, u"ProductVersion"_s), QString::fromUtf8(LUMACARD_VERSION));
    QCOMPARE(versionText(info, u"OriginalFilename"_s), program);
}

// The icon that Qt gives every window of the program (and Explorer shows for the file).
void ProgramResourcesTest::icon()
{
    const Module module(buildPath(u"lumacard-settings.exe"_s));
    QVERIFY(module.handle);
    QVERIFY(!module.resource(L"IDI_ICON1", RT_GROUP_ICON).isEmpty());
    // Finding the group above proves only that the entry exists; this builds a 32 by 32 icon from
    // it. Without LR_SHARED the caller owns the icon and must destroy it.
    HANDLE icon = LoadImageW(module.handle, L"IDI_ICON1", IMAGE_ICON, 32, 32, 0);
    QVERIFY(icon);
    DestroyIcon(static_cast<HICON>(icon));
}

// Creates a QCoreApplication, which applicationDirPath() needs, without a GUI.
QTEST_GUILESS_MAIN(ProgramResourcesTest)
#include "tst_programresources.moc"
