#pragma once

#include "app/dialogs.h"

#include <QObject>

namespace lumacard {

// The window's font dialog: it keeps the values it was given until a choice replaces them.
class FontDialogComponent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize)
    Q_PROPERTY(qint32 colour READ colour WRITE setColour)

public:
    using QObject::QObject;

    QString fontName() const { return m_choice.name; }
    void setFontName(const QString& name) { m_choice.name = name; }
    int fontSize() const { return m_choice.size; }
    void setFontSize(int size) { m_choice.size = size; }
    ColorRef colour() const { return m_choice.colour; }
    void setColour(ColorRef colour) { m_choice.colour = colour; }

    // Shows the font dialog on the current values; false when it was cancelled, and the
    // values then stay as they were.
    bool showModal(Dialogs& dialogs);

private:
    FontChoice m_choice;
};

// The window's colour dialog, on the same terms.
class ColourDialogComponent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(qint32 colour READ colour WRITE setColour)

public:
    using QObject::QObject;

    ColorRef colour() const { return m_colour; }
    void setColour(ColorRef colour) { m_colour = colour; }

    bool showModal(Dialogs& dialogs);

private:
    ColorRef m_colour = 0;
};

} // namespace lumacard
