// How the "Sync account" page opens: the drawer and the locked screen ask for
// the sign-in form, the account-history banner for the review of the binding.
#pragma once

namespace corvane {

enum class SyncAccountInitialMode { login, registration, reviewLibraryBinding };

}  // namespace corvane
