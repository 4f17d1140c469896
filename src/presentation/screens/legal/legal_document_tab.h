// The tabs of the legal page, in the order they stand.
#pragma once

namespace corvane {

enum class LegalDocumentTab { terms, privacy, openSource };

}  // namespace corvane
