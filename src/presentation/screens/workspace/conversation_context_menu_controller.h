// Opens the task menu for one task and carries out what was chosen through
// the editor service: pin, status, priority, project, all prompts' status,
// rename, notes and delete. Made afresh by each opener; holds no state.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "infrastructure/database/app_database_tables.h"
#include "presentation/widgets/conversation_context_menu.h"
#include "presentation/widgets/conversation_view_model.h"

#include <QtCore/QPointF>
#include <qcoro/qcorotask.h>

#include <vector>

namespace corvane {

class AppToastController;
class ConversationEditorService;
class ConversationRepository;
class WorkspaceDialogHost;
class WorkspaceMenuHost;

// What the menu acts through; everything must outlive the opener's token.
struct ConversationMenuServices {
    WorkspaceMenuHost* menus = nullptr;
    WorkspaceDialogHost* dialogs = nullptr;
    ConversationEditorService* editor = nullptr;
    // Reads the task's current notes before they are edited.
    ConversationRepository* conversations = nullptr;
    AppToastController* toasts = nullptr;
};

class ConversationContextMenuController {
public:
    struct ShowOptions {
        bool focusFirstOption = false;
        ConversationSubmenu::Value initialSubmenu = ConversationSubmenu::None;
    };

    static ConversationContextMenuController forConversation(ConversationMenuServices services,
                                                             ConversationViewModel model,
                                                             std::vector<Project> projects);

    const ConversationViewModel& model() const { return model_; }

    // Opens the menu at the point (window coordinates) and, once it closed,
    // carries out the choice while `opener` holds. Completes when that is done.
    QCoro::Task<> showAt(QPointF point, ShowOptions options, LifetimeToken opener) const;
    // Carries out one choice (the menu's result).
    QCoro::Task<> apply(ConversationMenuSelection selection, LifetimeToken opener) const;

private:
    static QCoro::Task<> runShowAt(ConversationContextMenuController self, QPointF point, ShowOptions options,
                                   LifetimeToken opener);
    static QCoro::Task<> runApply(ConversationContextMenuController self, ConversationMenuSelection selection,
                                  LifetimeToken opener);

    ConversationMenuServices services_;
    ConversationViewModel model_;
    std::vector<Project> projects_;
};

}  // namespace corvane
