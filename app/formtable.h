#pragma once

class QWidget;

namespace lumacard {

// Creates every control and dialog component of the main window, each with its object
// name, place, caption and look, and sets the keyboard order of both pages.
void buildForm(QWidget& window);

} // namespace lumacard
