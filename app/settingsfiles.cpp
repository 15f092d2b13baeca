// The settings file where the program is installed: loading the right copy, the line on
// page 1, and saving on OK, through the elevated writer where the folder takes no file.

#include "app/settingsfiles.h"

#include "app/dialogs.h"
#include "app/elevatedsaver.h"
#include "settings/elevatedwriter.h"
#include "settings/filesafety.h"
#include "settings/settingsstore.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

const QString kSaveFailedTitle = u"保存失败"_s;
const QString kSaveAsAdministrator = u"以管理员身份保存(&A)"_s;
const QString kGoBack = u"返回"_s;
// The values are positions in the button list given to ask() in saveAsAdministrator(); the list
// and this order must change together.
enum AdministratorButtons { kSaveAsAdministratorButton, kGoBackButton };

// None and Other end in the general text at the bottom, the only one that adds result.detail. A
// new error without a case of its own would end there too.
QString saveErrorText(const SaveResult& result, const QString& file)
{
    using E = SaveResult::Error;
    switch (result.error) {
    case E::None:
        break;
    case E::ReadOnlyFile:
        return u"设置文件是只读的，无法保存：\n%1\n请去掉它的只读属性，再按“确定”。"_s.arg(file);
    case E::FolderNotWritable:
        return u"没有在这个文件夹中写文件的权限，无法保存设置文件：\n%1"_s.arg(file);
    case E::FolderMissing:
        return u"保存设置文件的文件夹不存在：\n%1"_s.arg(file);
    case E::NotAFile:
        return u"设置文件的位置上是一个文件夹，无法保存：\n%1"_s.arg(file);
    case E::DiskFull:
        return u"磁盘已满，无法保存设置文件：\n%1"_s.arg(file);
    case E::Unencodable:
        // The key is named because the user has to find the box with the character; result.key is
        // read for this error only.
        return u"“%1”的内容中有GBK编码不能保存的字符，请改掉后再按“确定”。\n设置文件：%2"_s.arg(
            keyDefinition(result.key).key.toString(), file);
    case E::Other:
        break;
    }
    return u"无法保存设置文件：\n%1\n%2"_s.arg(file, result.detail);
}

// What in the file keeps the elevated writer from taking it.
QString refusalOf(ContentProblem problem)
{
    // Each text continues the sentence "程序文件夹中的设置文件%2" in saveAsAdministrator(), so it has to read
    // on from there. None gives an empty text, which that caller excludes beforehand.
    switch (problem) {
    case ContentProblem::None:
        break;
    case ContentProblem::TooLarge:
        return u"大于64 MB"_s;
    case ContentProblem::ControlCharacters:
        return u"里有控制字符"_s;
    case ContentProblem::NotGbk:
        return u"里有不是GBK编码的文字"_s;
    case ContentProblem::NotAnIniLine:
        return u"里有既不是“[节名]”也不是“名称=值”的行"_s;
    case ContentProblem::KeyMissing:
        return u"缺少设置项"_s;
    }
    return {};
}

QString writerFailureOf(const ElevatedSaveResult& result)
{
    // Without an exit code the writer has nothing to say for itself, and the reason is in detail.
    if (!result.writerExit)
        return u"原因：%1"_s.arg(result.detail);
    switch (*result.writerExit) {
    // This function is asked only after the outcome Failed, so even this code ends in the general
    // error text.
    case WriterExit::Written:
        break;
    case WriterExit::FolderNotWritable:
        return u"以管理员身份运行的程序也没有在这个文件夹中写文件的权限。"_s;
    case WriterExit::ReadOnlyFile:
        return u"设置文件是只读的。请去掉它的只读属性，再按“确定”。"_s;
    case WriterExit::DiskFull:
        return u"磁盘已满。"_s;
    case WriterExit::NotASettingsFile:
        return u"以管理员身份运行的程序认为交给它的内容不是设置文件。"_s;
    case WriterExit::ContentUnreadable:
        return u"以管理员身份运行的程序读不到交给它的设置内容。"_s;
    case WriterExit::BadCommandLine:
        return u"以管理员身份运行的程序没有收到设置内容的文件名。"_s;
    case WriterExit::WriteFailed:
        break;
    }
    return u"写入设置文件时出错。"_s;
}

} // namespace

// elevated may be null: accessLine() then says that a protected folder can't be saved to, and
// save() reports the error instead of offering administrator rights.
SettingsFiles::SettingsFiles(Dialogs& dialogs, ElevatedSaver* elevated)
    : m_dialogs(dialogs), m_elevated(elevated)
{
}

// Has to run before line() and save(), which work from the paths, access and flags stored here.
// Calling it again replaces them all.
SettingsValues SettingsFiles::open(const ProgramFolder& folder)
{
    const QString file = folder.settingsFile();
    removeStaleTemporaryFiles(file);
    if (!folder.virtualStoreFile.isEmpty())
        removeStaleTemporaryFiles(folder.virtualStoreFile);
    m_files = chooseSettingsFile(file, folder.virtualStoreFile);
    m_access = settingsWriteAccess(file);
    m_programFolderFileExists = QFileInfo(file).isFile();

    SettingsValues loaded = loadSettings(m_files.fileToLoad());
    // Reset on each call, because the comparison below is skipped unless there are two files to
    // compare.
    m_copyHoldsTheSameSettings = false;
    if (!m_files.virtualStoreFile.isEmpty() && m_programFolderFileExists) {
        const bool loadedCopy = m_files.loadFrom == SettingsFileCopy::VirtualStore;
        // Reads the file that was not loaded: the program folder's when the copy was loaded,
        // otherwise the copy. The comparison is of the loaded values, not of the files' bytes.
        m_copyHoldsTheSameSettings =
            loadSettings(loadedCopy ? file : m_files.virtualStoreFile) == loaded;
    }
    return loaded;
}

SettingsFileLine SettingsFiles::accessLine() const
{
    const QString& file = m_files.programFolderFile;
    switch (m_access) {
    case SettingsWriteAccess::Writable:
        break;
    case SettingsWriteAccess::FolderNotWritable:
        if (m_elevated)
            return {u"文件夹受保护，按“确定”时会请求管理员权限来保存："_s, file, {}};
        return {u"没有在这个文件夹中写文件的权限，按“确定”不能保存："_s, file, {}};
    case SettingsWriteAccess::ReadOnlyFile:
        return {u"设置文件是只读的，请先去掉它的只读属性再按“确定”："_s, file, {}};
    case SettingsWriteAccess::FolderMissing:
        return {u"保存设置文件的文件夹不存在："_s, file, {}};
    }
    // The one case without an obstacle, and the only one that passes false as the last field; the
    // others leave it at its default.
    return {u"按“确定”把设置保存到："_s, file, {}, false};
}

// The capture program, an old 32-bit program without a manifest, reads the copy when it
// runs without administrator rights, as it usually does; as administrator, the other file.
QString SettingsFiles::copyLine() const
{
    // The order matters: the later texts speak of two files, so a missing one is dealt with first.
    // Equal settings come next, since it then makes no difference which file was loaded; only for
    // differing ones does loadFrom choose the text.
    if (!m_programFolderFileExists)
        return u"程序文件夹中没有lumacard.ini，读入的是VirtualStore中的副本，拍照程序平常读它；"
               u"“确定”两份都保存。"_s;
    if (m_copyHoldsTheSameSettings)
        return u"程序文件夹和VirtualStore中的lumacard.ini设置相同，拍照程序平常读后者；"
               u"“确定”两份都保存。"_s;
    if (m_files.loadFrom == SettingsFileCopy::VirtualStore)
        return u"读入的是较新的VirtualStore副本，拍照程序平常读它，以管理员身份运行时读另一份；"
               u"“确定”两份都保存。"_s;
    return u"读入的是程序文件夹中较新的设置；拍照程序平常读的是VirtualStore中较旧的副本。"
           u"“确定”两份都保存。"_s;
}

SettingsFileLine SettingsFiles::line() const
{
    SettingsFileLine line = accessLine();
    const QString& copy = m_files.virtualStoreFile;
    // A read-only file or a missing folder has to stay in the line, since the user must mend it
    // before OK can work. In the other two cases the line about the copy takes its place.
    const bool copyDecides = m_access == SettingsWriteAccess::Writable ||
                             m_access == SettingsWriteAccess::FolderNotWritable;
    if (!copy.isEmpty() && copyDecides)
        line = {copyLine(), {}, {}};
    // Joined after the possible swap, so the details begin with the same words as the line shown;
    // the copy's line has an empty path.
    line.details = line.lead + line.path;
    if (copy.isEmpty())
        return line;
    line.details +=
        u"\n\n程序文件夹中的设置文件：%1\nVirtualStore中的副本：%2\n\n"
        u"拍照程序是没有清单的32位程序：您不以管理员身份运行它时，Windows让它读写您的VirtualStore"
        u"中的副本，而不是程序文件夹中的文件；以管理员身份运行时，它读写程序文件夹中的文件。"_s.arg(
            m_files.programFolderFile, copy);
    // The copy's line has replaced the one announcing the request for administrator rights, so the
    // details mention it here.
    if (m_access == SettingsWriteAccess::FolderNotWritable && m_elevated)
        line.details += u"\n按“确定”时，副本直接保存；程序文件夹受保护，那里的文件要请求管理员权限"
                        u"来保存。"_s;
    return line;
}

// Begins with a blank line so that it can be appended to a message. It holds only once save() has
// written the copy, so the message about a failed copy goes without it.
QString SettingsFiles::copySavedNote() const
{
    if (m_files.virtualStoreFile.isEmpty())
        return {};
    return u"\n\nVirtualStore中的副本已经保存，拍照程序平常读它：\n%1"_s.arg(
        m_files.virtualStoreFile);
}

bool SettingsFiles::save(const SettingsValues& values)
{
    const QString& copy = m_files.virtualStoreFile;
    // The copy goes first: if it fails, the program folder's file is still untouched. If the
    // second file fails instead, the copy already has the new values, which copySavedNote() tells
    // the user; a retry writes both again.
    if (!copy.isEmpty()) {
        if (const SaveResult saved = saveSettings(copy, values); !saved.ok()) {
            m_dialogs.message(saveErrorText(saved, copy), kSaveFailedTitle);
            return false;
        }
    }
    const QString& file = m_files.programFolderFile;
    const SaveResult result = saveSettings(file, values);
    if (result.ok())
        return true;
    // The result of this attempt decides, not m_access, which dates from open(). Other errors,
    // such as a full disk, are reported without offering administrator rights.
    if (result.error == SaveResult::Error::FolderNotWritable && m_elevated)
        return saveAsAdministrator(values);
    // The window keeps everything typed in it; the user can mend the cause and retry.
    m_dialogs.message(saveErrorText(result, file) + copySavedNote(), kSaveFailedTitle);
    return false;
}

// Called by save() only when m_elevated is set and after the copy, if there is one, was written.
// The whole content is composed and checked here, so the elevated program receives finished bytes
// and not values. False means that the program folder's file was not saved.
bool SettingsFiles::saveAsAdministrator(const SettingsValues& values)
{
    const QString& file = m_files.programFolderFile;
    const SettingsFileContent content = composeSettingsFile(file, values);
    // Values that can't be composed into a file are reported like a failed direct save, before any
    // question about administrator rights.
    if (!content.problem.ok()) {
        m_dialogs.message(saveErrorText(content.problem, file) + copySavedNote(), kSaveFailedTitle);
        return false;
    }
    // The writer takes nothing but a settings file; other programs' lines that it would
    // refuse are found here, before the system asks for consent.
    if (const ContentProblem problem = settingsContentProblem(content.bytes);
        problem != ContentProblem::None) {
        // Both values go in through one arg() call, so a "%2" inside the path is not taken for a
        // placeholder.
        m_dialogs.message(
            u"程序文件夹中的设置文件%2，以管理员身份保存时不能写入它：\n%1\n\n"
            u"以管理员身份保存只写入纯粹的设置文件。请关闭本程序，右键单击它的程序文件，"
            u"选“以管理员身份运行”，再按“确定”保存；文件中其他程序的内容会原样保留。"_s.arg(
                file, refusalOf(problem)) +
                copySavedNote(),
            kSaveFailedTitle);
        return false;
    }

    const int pressed = m_dialogs.ask(
        u"没有在这个文件夹中写文件的权限，不能直接保存设置文件：\n%1\n\n"
        u"这个文件夹受系统保护。选“以管理员身份保存”，系统会请求许可（可能要输入管理员的密码），"
        u"然后本程序以管理员身份只写入这一个文件。选“返回”回到窗口，设置都还在。"_s.arg(file) +
            copySavedNote(),
        u"需要管理员权限"_s, {kSaveAsAdministrator, kGoBack}, kSaveAsAdministratorButton,
        kGoBackButton);
    // Escape gives kGoBackButton as well, so closing the question never starts the elevated
    // writer.
    if (pressed != kSaveAsAdministratorButton)
        return false;

    const ElevatedSaveResult result = m_elevated->save(content.bytes);
    switch (result.outcome) {
    case ElevatedSaveResult::Outcome::Written:
        return true;
    // Refused consent gets a message of its own, as nothing broke and the user can simply press OK
    // again; Failed goes on to the error text below.
    case ElevatedSaveResult::Outcome::Declined:
        m_dialogs.message(u"没有得到管理员权限，设置文件没有改变：\n%1\n\n"
                          u"窗口中的设置都还在：可以再按“确定”，或请管理员来保存。"_s.arg(file) +
                              copySavedNote(),
                          u"没有保存"_s);
        return false;
    case ElevatedSaveResult::Outcome::Failed:
        break;
    }
    m_dialogs.message(
        u"以管理员身份保存设置文件失败：\n%1\n%2"_s.arg(file, writerFailureOf(result)) +
            copySavedNote(),
        kSaveFailedTitle);
    return false;
}

} // namespace lumacard
