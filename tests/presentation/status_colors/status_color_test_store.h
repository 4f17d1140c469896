// The real preferences-backed colour store, recording every palette written.
#pragma once

#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/status_color_preferences_store.h"

#include <vector>

namespace corvane::testing {

class RecordingStatusColorStore final : public StatusColorPreferencesStore {
public:
    explicit RecordingStatusColorStore(PreferencesStore& preferences) : inner_(preferences) {}

    QCoro::Task<StatusColorPalette> read() override { return inner_.read(); }
    QCoro::Task<void> write(StatusColorPalette palette) override
    {
        // Recorded at the call, before the returned task has finished, so the list counts writes
        // started, not completed. The copy has to come first because the next line moves the
        // palette away.
        writes.push_back(palette);
        return inner_.write(std::move(palette));
    }

    // In call order, the latest last.
    std::vector<StatusColorPalette> writes;

private:
    SharedPreferencesStatusColorPreferencesStore inner_;
};

}  // namespace corvane::testing
