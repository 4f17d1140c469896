// The library resolution dialog: why sync waits, the facts beside the
// choice, and the repair choices, each closing the dialog with its action.
#pragma once

#include "presentation/screens/workspace/library_resolution.h"
#include "presentation/widgets/workspace_dialog_host.h"

#include <QtCore/QStringList>
#include <QtCore/QVariantList>

namespace corvane {

struct SyncRepairChoiceItem {
    Q_GADGET
    QML_VALUE_TYPE(syncRepairChoiceItem)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(bool filled MEMBER filled)
    Q_PROPERTY(QString key MEMBER key)
public:
    QString title{};
    QString description{};
    bool filled = false;
    QString key{};
};

class SyncRepairDialogRequest : public corvane::WorkspaceDialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the workspace's sync resolution")
    Q_PROPERTY(QStringList contextLines READ contextLines CONSTANT)
    Q_PROPERTY(QVariantList choices READ choicesVariant CONSTANT)
    Q_PROPERTY(QString closingNote READ closingNote CONSTANT)

public:
    static inline const QString kDialogKey = QStringLiteral("syncRepairDialog");

    SyncRepairDialogRequest(LibraryResolutionReason reason, const LibraryResolutionContext& context,
                            bool offerUseLocal);

    QStringList contextLines() const { return contextLines_; }
    QVariantList choicesVariant() const;
    QString closingNote() const { return QString::fromLatin1(kLibraryResolutionClosingNote); }
    const std::vector<SyncRepairChoice>& choices() const { return choices_; }

    // A choice closes the dialog with its action (an int of SyncRepairDialogAction).
    Q_INVOKABLE void choose(int index);

private:
    QStringList contextLines_;
    std::vector<SyncRepairChoice> choices_;
};

}  // namespace corvane
