#pragma once

#include <QStringList>

#include <functional>

class QWidget;

namespace lumacard {

// Creates the tab control, the controls of the basic settings page and the dialog
// components of the main window, each with its object name, place, caption and look, and
// sets the page's keyboard order. The search page stays empty: the tab control calls
// `beforeSearchPageShown` once, before it first shows that page.
void buildForm(QWidget& window, std::function<void()> beforeSearchPageShown);

// Creates the controls of the search page and sets its keyboard order; once per window.
void buildSearchPage(QWidget& window);

// The pictures that buildForm() shows (app/pictures.h), by file name.
QStringList basicPagePictures();

} // namespace lumacard
