// One prompt as its card receives it from the timeline's model: the list
// item, carried whole, with the accessors the card's QML reads.
#pragma once

#include "infrastructure/repositories/dialog_repository.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

namespace corvane {

struct DialogCardValue {
    Q_GADGET
    QML_VALUE_TYPE(dialogCardValue)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString status READ status)
    Q_PROPERTY(int versionNumber READ versionNumber)
    Q_PROPERTY(QStringList tagNames READ tagNames)
    Q_PROPERTY(int attachmentCount READ attachmentCount)
    Q_PROPERTY(bool valid READ valid)

public:
    static DialogCardValue from(const DialogListItem& item);

    QString id() const { return item.dialog.id; }
    QString status() const { return item.dialog.status; }
    int versionNumber() const { return int(item.dialog.currentVersionNumber); }
    QStringList tagNames() const { return item.tagNames; }
    int attachmentCount() const { return int(item.attachmentCount); }
    bool valid() const { return !item.dialog.id.isEmpty(); }

    DialogListItem item;
    bool operator==(const DialogCardValue& other) const = default;
};

}  // namespace corvane
