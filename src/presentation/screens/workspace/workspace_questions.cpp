/*
 * Turns a question shown by a dialog into an answer that a command can await. ask stores the
 * question and a promise, then suspends; answerQuestion clears the question and completes the
 * promise. One promise is held at a time, and after dispose each ask returns empty at once.
 */
#include "presentation/screens/workspace/workspace_questions.h"

#include <qcoro/qcorofuture.h>

namespace corvane {

WorkspaceQuestions::WorkspaceQuestions(QObject* parent) : QObject(parent) {}

WorkspaceQuestions::~WorkspaceQuestions()
{
    dispose();
}

void WorkspaceQuestions::finishPending(const QVariant& answer)
{
    if (!pending_) {
        return;
    }
    // Moved out first, so pending_ is already free if code reacting to the result asks again.
    auto pending = std::move(pending_);
    pending->addResult(answer);
    pending->finish();
}

QCoro::Task<QVariant> WorkspaceQuestions::ask(QString question, QString subject, QVariantList options)
{
    if (disposed_) {
        co_return QVariant();
    }
    // One question at a time: a new one dismisses the old.
    finishPending(QVariant());
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    pending_ = promise;
    question_ = std::move(question);
    subject_ = std::move(subject);
    options_ = std::move(options);
    emit questionChanged();
    const QFuture<QVariant> answered = promise->future();
    co_return co_await answered;
}

void WorkspaceQuestions::answerQuestion(const QVariant& answer)
{
    if (!pending_) {
        return;
    }
    // The question is cleared before the promise completes, so clearing cannot wipe a follow-up
    // question.
    question_.clear();
    subject_.clear();
    options_.clear();
    emit questionChanged();
    finishPending(answer);
}

void WorkspaceQuestions::dispose()
{
    disposed_ = true;
    answerQuestion(QVariant());
}

}  // namespace corvane
