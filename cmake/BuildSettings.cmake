# Build-time settings of the application, written into a generated header.
set(CORVANE_SYNC_PUSH_URL "" CACHE STRING "Cloud sync push URL; empty switches cloud sync off")
set(CORVANE_SYNC_PULL_URL "" CACHE STRING "Cloud sync pull URL; empty switches cloud sync off")
set(CORVANE_AUTH_SESSION_KEY_NAMESPACE "" CACHE STRING "Namespace of the stored auth session keys")
set(CORVANE_SYNC_DEVICE_ID "" CACHE STRING "Fixed sync device id; empty lets the app make one")
set(CORVANE_STORAGE_ROOT "" CACHE STRING "Storage root; empty uses the application-support folder")
set(CORVANE_UPDATE_ENABLED "false" CACHE STRING "Whether the update service is enabled")
set(CORVANE_UPDATE_CHANNEL "stable" CACHE STRING "Update channel")
set(CORVANE_UPDATE_CHECK_INTERVAL "0" CACHE STRING "Update check interval in seconds (0, or at least 3600)")
set(CORVANE_UPDATE_FEED_URL "" CACHE STRING "Update feed URL")
set(CORVANE_LEGACY_DATABASE_HEX_KEY "" CACHE STRING
    "Key of legacy encrypted libraries as 64 hex digits; empty disables their conversion")

set(CORVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in
               ${CORVANE_GENERATED_DIR}/corvane/build_settings.h @ONLY)
