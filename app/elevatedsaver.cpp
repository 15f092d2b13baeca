/*
 * Ties the elevated writer to this program's own executable and a window handle on Windows, and
 * gives null on other systems.
 */
#include "app/elevatedsaver.h"

#include <QCoreApplication>
#include <QWidget>

namespace lumacard {

#ifdef Q_OS_WIN

namespace {

class SystemElevatedSaver final : public ElevatedSaver
{
public:
    explicit SystemElevatedSaver(const QWidget& window) : m_window(window) {}

    ElevatedSaveResult save(QByteArrayView content) override
    {
        return saveThroughElevatedWriter(content, QCoreApplication::applicationFilePath(),
                                         quintptr(m_window.winId()));
    }

private:
    // Held by reference and read at each save, so the window must outlive the saver.
    const QWidget& m_window;
};

} // namespace

std::unique_ptr<ElevatedSaver> systemElevatedSaver(const QWidget& window)
{
    return std::make_unique<SystemElevatedSaver>(window);
}

#else

std::unique_ptr<ElevatedSaver> systemElevatedSaver(const QWidget&)
{
    return nullptr;
}

#endif

} // namespace lumacard
