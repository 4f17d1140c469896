// Makes the application start as if freshly installed when the marker file
// ".corvane_start_as_new_install" asks for it: preferences and stored account
// secrets are cleared and the library, its leftovers and the log are deleted.
// Runs first at start-up, before the logger writes its file.
#pragma once

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class PreferencesStore;
class SecureValueStore;

class LocalNewInstallResetService {
public:
    static constexpr const char* kMarkerFileName = ".corvane_start_as_new_install";
    static constexpr const char* kSelectionFileName = "app_storage_selection.json";

    // The application-support folder holds the marker; preferences and
    // secrets must outlive the call.
    LocalNewInstallResetService(QString applicationSupportPath, PreferencesStore& preferences,
                                SecureValueStore& secureValues);

    // True when a reset was carried out, false without a marker. Any error
    // passes on and leaves the marker, so the next start tries again.
    QCoro::Task<bool> applyPendingResetIfPresent();

    // The "selectedRootPath" of the selection file, trimmed, when it is a
    // text that is not blank.
    static std::optional<QString> readSelectedRootPath(const QString& selectionFilePath);

    // Whether the reset may delete library entries in folder: an absolute,
    // existing folder that holds a library ("data.sqlite" or
    // "corvane.storage.json"). The selection file is outside input, so a
    // root it names that is missing, relative or foreign is left alone.
    static bool isVerifiableLibraryRoot(const QString& folder);

private:
    QString applicationSupportPath_;
    PreferencesStore* preferences_;
    SecureValueStore* secureValues_;
};

}  // namespace corvane
