/*
 * Hands settings content to an elevated second run of the program and reports how that run ended.
 * The content travels in a temporary file with an access list of its own, and only the file's path
 * goes on the command line. saveThroughElevatedWriter() creates the file, starts the run, waits
 * for it and turns its exit code into a result. The file object lives until that function returns,
 * so the content stays in place while the writer reads it and goes on each way out.
 */
#include "settings/elevatedsave.h"

#ifdef Q_OS_WIN

#include <QDir>
#include <QRandomGenerator>

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include <sddl.h>
#include <shellapi.h>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

// The pointer leads into the string's own buffer, so the string must outlive its use and stay
// unchanged meanwhile. The cast holds because wchar_t has 16 bits on Windows.
const wchar_t* wide(const QString& text)
{
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

struct HandleCloser
{
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// For memory the system allocates with LocalAlloc, as both security descriptor and SID conversions
// below do; delete or free() would be wrong for it.
struct LocalFreer
{
    void operator()(void* memory) const { LocalFree(memory); }
};

QString lastError()
{
    return qt_error_string(int(GetLastError()));
}

std::optional<QString> currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::nullopt;
    const Handle owned(token);
    DWORD size = 0;
    // Asked without a buffer, this call fails but gives the size needed; the second call then
    // fills a buffer of that size. A size still 0 means the question itself failed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return std::nullopt;
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return std::nullopt;
    const std::unique_ptr<wchar_t, LocalFreer> freed(text);
    return QString::fromWCharArray(text);
}

} // namespace

// The path is set only after create() has made the file, so a failed creation never deletes a file
// that belongs to something else.
PrivateTemporaryFile::~PrivateTemporaryFile()
{
    if (!m_path.isEmpty())
        DeleteFileW(wide(m_path));
}

QString PrivateTemporaryFile::create(QByteArrayView content)
{
    // Administrators may also enter every user's profile, where the temporary folder is.
    const std::optional<QString> sid = currentUserSid();
    if (!sid)
        return lastError();
    // P keeps the folder's inherited entries out. The user gets full access (FA), the
    // administrators group (BA) read access (FR), enough for the elevated run.
    const QString sddl = u"D:P(A;;FA;;;%1)(A;;FR;;;BA)"_s.arg(*sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return lastError();
    const std::unique_ptr<void, LocalFreer> freed(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};

    const DWORD folderSize = GetTempPathW(0, nullptr);
    std::wstring folder(folderSize, L'\0');
    const DWORD folderLength = GetTempPathW(folderSize, folder.data());
    if (folderLength == 0 || folderLength >= folderSize)
        return lastError();
    folder.resize(folderLength);

    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString path = QString::fromStdWString(folder) +
                             u"lumacard-settings-content-%1.ini"_s.arg(
                                 QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'));
        // CREATE_NEW refuses an existing file, which would keep its own access list instead of
        // taking this one. A taken name leads to another random one, 16 tries in all.
        HANDLE file = CreateFileW(wide(path), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return lastError();
        }
        // Closes the file on return. It was opened without sharing, so the writer could not read
        // it while this handle is open.
        const Handle owned(file);
        m_path = path;
        const char* data = content.data();
        qsizetype left = content.size();
        while (left > 0) {
            DWORD written = 0;
            if (!WriteFile(file, data, DWORD(left), &written, nullptr) || written == 0)
                return lastError();
            data += written;
            left -= written;
        }
        return {};
    }
    return qt_error_string(ERROR_FILE_EXISTS);
}

namespace {

ElevatedSaveResult failed(const QString& detail)
{
    return {ElevatedSaveResult::Outcome::Failed, std::nullopt, detail};
}

} // namespace

ElevatedSaveResult saveThroughElevatedWriter(QByteArrayView content, const QString& writerProgram,
                                             quintptr parentWindow)
{
    PrivateTemporaryFile file;
    if (const QString error = file.create(content); !error.isEmpty())
        return failed(error);

    // Nothing but the file on the command line; a Windows path holds no quote.
    const QString program = QDir::toNativeSeparators(writerProgram);
    // The quotes keep a path with spaces one argument; runSettingsWriter() accepts exactly one
    // after the option.
    const QString parameters =
        QString::fromLatin1(kWriteSettingsOption) + u" \""_s + file.path() + u'"';
    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof(run);
    // No error boxes of the shell: the caller says what failed. The consent prompt is no
    // error box and shows all the same.
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    run.hwnd = reinterpret_cast<HWND>(parentWindow);
    run.lpVerb = L"runas";
    run.lpFile = wide(program);
    run.lpParameters = wide(parameters);
    run.nShow = SW_HIDE;
    if (!ShellExecuteExW(&run)) {
        if (GetLastError() == ERROR_CANCELLED)
            return {ElevatedSaveResult::Outcome::Declined, std::nullopt, {}};
        return failed(lastError());
    }
    // The shell can succeed without giving a process, and then there is nothing to wait for or to
    // ask for an exit code.
    if (!run.hProcess)
        return failed(qt_error_string(ERROR_INVALID_HANDLE));
    const Handle process(run.hProcess);

    DWORD code = 0;
    if (WaitForSingleObject(run.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(run.hProcess, &code))
        return failed(lastError());
    // Code 5 becomes FolderNotWritable, for example, while 0xc0000005 is no exit of the writer and
    // ends up as text in the detail.
    const std::optional<WriterExit> exit = writerExitOf(code);
    if (exit == WriterExit::Written)
        return {ElevatedSaveResult::Outcome::Written, std::nullopt, {}};
    if (exit)
        return {ElevatedSaveResult::Outcome::Failed, exit, {}};
    return failed(u"退出代码 0x%1"_s.arg(qulonglong(code), 8, 16, QChar(u'0')));
}

} // namespace lumacard

#endif
