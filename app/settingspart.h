#pragma once

#include "settings/settingskeys.h"

namespace lumacard {

// A job of the window that shows some of the settings: it takes them at start-up and gives
// them back when OK saves.
class SettingsPart
{
public:
    virtual ~SettingsPart() = default;

    virtual void load(const SettingsValues& values) = 0;
    // Sets the keys it shows and leaves the others.
    virtual void save(SettingsValues& values) const = 0;
};

} // namespace lumacard
