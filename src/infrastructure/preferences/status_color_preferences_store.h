// Where the user's status colours are kept between runs.
#pragma once

#include "domain/models/status_color_palette.h"

#include <qcoro/qcorotask.h>

namespace corvane {

class PreferencesStore;

class StatusColorPreferencesStore {
public:
    virtual ~StatusColorPreferencesStore() = default;
    // The stored palette, or the defaults; never fails.
    virtual QCoro::Task<StatusColorPalette> read() = 0;
    virtual QCoro::Task<void> write(StatusColorPalette palette) = 0;
};

// The palette as a JSON object from status text to decimal ARGB integer,
// held as a string preference under "workspace.statusColors".
class SharedPreferencesStatusColorPreferencesStore final : public StatusColorPreferencesStore {
public:
    static constexpr const char* preferenceKey = "workspace.statusColors";

    // The preferences must outlive this store.
    explicit SharedPreferencesStatusColorPreferencesStore(PreferencesStore& preferences);

    QCoro::Task<StatusColorPalette> read() override;
    QCoro::Task<void> write(StatusColorPalette palette) override;

private:
    PreferencesStore& preferences_;
};

}  // namespace corvane
