#include "presentation/screens/workspace/sync_repair_dialog.h"

namespace corvane {

SyncRepairDialogRequest::SyncRepairDialogRequest(LibraryResolutionReason reason,
                                                 const LibraryResolutionContext& context, bool offerUseLocal)
    : WorkspaceDialogRequest(SyncRepair, kDialogKey, libraryResolutionTitle(reason), libraryResolutionText(reason),
                             {WorkspaceDialogButton{.label = QStringLiteral("Cancel"),
                                                    .style = WorkspaceDialogButton::kText,
                                                    .key = QStringLiteral("syncRepairCancelButton")}}),
      contextLines_(context.hasAnyContext() ? libraryResolutionContextLines(context) : QStringList()),
      choices_(syncRepairChoices(reason, offerUseLocal))
{
}

QVariantList SyncRepairDialogRequest::choicesVariant() const
{
    QVariantList list;
    for (const SyncRepairChoice& choice : choices_) {
        list.append(QVariant::fromValue(SyncRepairChoiceItem{
            .title = choice.title, .description = choice.description, .filled = choice.filled, .key = choice.key}));
    }
    return list;
}

void SyncRepairDialogRequest::choose(int index)
{
    if (index >= 0 && index < int(choices_.size())) {
        finish(QVariant(static_cast<int>(choices_[size_t(index)].action)));
    }
}

}  // namespace corvane
