// Prompt index refreshes that the editing service delays (2 s after a save)
// survive a crash: the save marks the prompt in its own transaction, the
// delayed refresh clears the mark in the refresh's transaction, and every
// open and every close of the library refreshes what is still marked.
#pragma once

#include "infrastructure/database/app_database.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

namespace corvane {

class DialogIndexRefresh {
public:
    explicit DialogIndexRefresh(AppDatabase& db) : db_(db) {}

    // Refreshes the prompt's full-text row and clears its mark, in one transaction.
    QCoro::Task<> refresh(QString dialogId);
    // Refreshes every marked prompt in one transaction.
    QCoro::Task<> flushPending();

    // Synchronous forms, inside the caller's job or transaction.
    // Call in the transaction that saves the prompt.
    static void markPending(SqlConnection& connection, const QString& dialogId);
    static void refresh(SqlConnection& connection, const QString& dialogId);
    // Returns how many prompts were refreshed.
    static int flushPending(SqlConnection& connection);

    // The library's open-and-close upkeep, for its AppDatabase: refreshes
    // what a crash or the close itself cut off.
    static AppDatabaseUpkeep upkeep();

private:
    AppDatabase& db_;
};

}  // namespace corvane
