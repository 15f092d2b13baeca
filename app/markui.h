#pragma once

#include "app/settingspart.h"
#include "photo/marksettings.h"
#include "photo/preview.h"
#include "photo/videoratio.h"

#include <QObject>

namespace lumacard {

class Dialogs;
class MainWindow;

// Photo size, preview and mark: the handlers of the basic settings page, with the mark's
// look, which no control shows, and the preview it is placed on.
class MarkUi : public QObject, public SettingsPart
{
    Q_OBJECT

public:
    MarkUi(MainWindow& window, Dialogs& dialogs);

    // The mark's look, the preview of the loaded sizes and the presets' first size.
    void load(const SettingsValues& values) override;
    // The mark's look.
    void save(SettingsValues& values) const override;

    const photo::MarkSettings& markSettings() const { return m_mark; }
    double previewScale() const { return m_preview.scale; }

private:
    void recomputePreview();
    void showPreview(std::optional<photo::PreviewGeometry> geometry);
    void presetPicked(int index);
    void videoWidthChanged();
    void applyRatio(photo::AspectRatio ratio);
    void markerDropped();
    void fontButtonClicked();

    MainWindow& m_window;
    Dialogs& m_dialogs;
    photo::MarkSettings m_mark;
    photo::PhotoPresets m_presets;
    photo::PreviewGeometry m_preview;
};

} // namespace lumacard
