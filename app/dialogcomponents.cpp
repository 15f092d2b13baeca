/*
 * Passes the stored value to a modal dialog as its starting point and overwrites it only when the
 * dialog returns a choice.
 */
#include "app/dialogcomponents.h"

namespace lumacard {

bool FontDialogComponent::showModal(Dialogs& dialogs)
{
    const auto chosen = dialogs.chooseFont(m_choice);
    if (chosen)
        m_choice = *chosen;
    return chosen.has_value();
}

bool ColourDialogComponent::showModal(Dialogs& dialogs)
{
    const auto chosen = dialogs.chooseColour(m_colour, QStringLiteral("颜色"));
    if (chosen)
        m_colour = *chosen;
    return chosen.has_value();
}

} // namespace lumacard
