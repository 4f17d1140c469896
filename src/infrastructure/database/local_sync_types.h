// The enumerations of the cloud-sync bookkeeping. They are stored (and sent)
// by their value names, so a value's name is part of the file format.
#pragma once

#include <QtCore/QString>

#include <stdexcept>
#include <utility>
#include <vector>

namespace corvane {

// Each enumeration is listed once, values in declaration order; the enum,
// its names and its lookups are made from these lists.
#define CORVANE_SYNC_ENTITY_TYPE_VALUES(X) \
    X(project) X(conversation) X(dialog) X(dialogVersion) X(tag) X(dialogTagLink) X(snippet) X(attachment)
#define CORVANE_PENDING_MUTATION_OPERATION_VALUES(X) \
    X(create) X(update) X(deleteEntity) X(upsert) X(addLink) X(removeLink) X(createDialogVersion) \
    X(setDirectConversationStatus)
#define CORVANE_PENDING_MUTATION_STATUS_VALUES(X) X(queued) X(blocked) X(processing) X(retryScheduled) X(failed)
#define CORVANE_SYNC_BOOTSTRAP_STATE_VALUES(X) \
    X(notStarted) X(initialSyncPending) X(initialSyncInProgress) X(ready) X(failed)
#define CORVANE_CONFLICT_KIND_VALUES(X) \
    X(staleWrite) X(deleteConflict) X(uniquenessConflict) X(remoteDeleted) X(unknown)
#define CORVANE_CONFLICT_FORK_JOB_STATUS_VALUES(X) X(pending) X(completed)
#define CORVANE_ATTACHMENT_TRANSFER_DIRECTION_VALUES(X) X(upload) X(download)
#define CORVANE_ATTACHMENT_TRANSFER_JOB_STATUS_VALUES(X) \
    X(queued) X(inProgress) X(retryScheduled) X(failed) X(completed)
#define CORVANE_ATTACHMENT_AVAILABILITY_STATE_VALUES(X) X(available) X(missing) X(evicted)

#define CORVANE_SYNC_ENUMS(E)                                                      \
    E(SyncEntityType, CORVANE_SYNC_ENTITY_TYPE_VALUES)                             \
    E(PendingMutationOperation, CORVANE_PENDING_MUTATION_OPERATION_VALUES)         \
    E(PendingMutationStatus, CORVANE_PENDING_MUTATION_STATUS_VALUES)               \
    E(SyncBootstrapState, CORVANE_SYNC_BOOTSTRAP_STATE_VALUES)                     \
    E(ConflictKind, CORVANE_CONFLICT_KIND_VALUES)                                  \
    E(ConflictForkJobStatus, CORVANE_CONFLICT_FORK_JOB_STATUS_VALUES)              \
    E(AttachmentTransferDirection, CORVANE_ATTACHMENT_TRANSFER_DIRECTION_VALUES)   \
    E(AttachmentTransferJobStatus, CORVANE_ATTACHMENT_TRANSFER_JOB_STATUS_VALUES)  \
    E(AttachmentAvailabilityState, CORVANE_ATTACHMENT_AVAILABILITY_STATE_VALUES)

#define CORVANE_ENUM_VALUE(value) value,
#define CORVANE_DECLARE_SYNC_ENUM(Enum, VALUES)                                             \
    enum class Enum { VALUES(CORVANE_ENUM_VALUE) };                                          \
    /* The stored name, e.g. "dialogTagLink". */                                             \
    QString toName(Enum value);                                                              \
    /* The text form inside rows and change sets, e.g. "SyncEntityType.dialogTagLink". */    \
    QString toQualifiedName(Enum value);

CORVANE_SYNC_ENUMS(CORVANE_DECLARE_SYNC_ENUM)

#undef CORVANE_DECLARE_SYNC_ENUM

// A stored text that is not exactly one of an enumeration's value names.
// what() is always "No enum value with that name"; the text itself is kept.
class InvalidEnumNameError : public std::invalid_argument {
public:
    explicit InvalidEnumNameError(QString invalidValue)
        : std::invalid_argument("No enum value with that name"), invalidValue_(std::move(invalidValue))
    {
    }
    const QString& invalidValue() const { return invalidValue_; }

private:
    QString invalidValue_;
};

// The value whose name equals `name` exactly (case-sensitive, no trimming);
// throws InvalidEnumNameError otherwise. Defined for the nine enumerations.
template<class E>
E enumFromName(const QString& name);

// Every value in declaration order (a value's position is its index).
template<class E>
const std::vector<E>& enumValues();

// Whether a mutation of this operation must carry the server row version it
// was based on: true for update, deleteEntity and setDirectConversationStatus.
bool requiresBaseRowVersion(PendingMutationOperation operation);

}  // namespace corvane
