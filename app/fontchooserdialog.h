#pragma once

#include "app/dialogs.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace lumacard {

// Picks a font face, a size in pixels and a text colour; the colour through the dialogs'
// colour dialog.
class FontChooserDialog : public QDialog
{
    Q_OBJECT

public:
    FontChooserDialog(const FontChoice& initial, Dialogs& dialogs, QWidget* parent = nullptr);

    FontChoice choice() const;

    QComboBox* familyBox() const { return m_family; }
    QSpinBox* sizeBox() const { return m_size; }
    QPushButton* colourButton() const { return m_colourButton; }
    // Also refreshes the button's swatch and the sample, which setting m_colour alone would leave
    // stale.
    void setColour(ColorRef colour);

private:
    void pickColour();
    void showSample();

    Dialogs& m_dialogs;
    QComboBox* m_family;
    QSpinBox* m_size;
    QPushButton* m_colourButton;
    QLabel* m_sample;
    ColorRef m_colour = 0;
};

} // namespace lumacard
