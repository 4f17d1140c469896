// The questions the workspace's commands ask the person (confirm an import,
// choose a project to delete): a command awaits `ask`, the question dialogs
// show the one named by `question` and answer through `answerQuestion`.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

namespace corvane {

class WorkspaceQuestions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    // The open question's name; empty while none is open.
    Q_PROPERTY(QString question READ question NOTIFY questionChanged)
    Q_PROPERTY(QVariantList questionOptions READ questionOptions NOTIFY questionChanged)
    Q_PROPERTY(QString questionSubject READ questionSubject NOTIFY questionChanged)

public:
    explicit WorkspaceQuestions(QObject* parent = nullptr);
    ~WorkspaceQuestions() override;

    QString question() const { return question_; }
    QVariantList questionOptions() const { return options_; }
    QString questionSubject() const { return subject_; }

    // Shows a question and waits for the answer: a value, or an empty one
    // when dismissed, replaced by a newer question or disposed.
    QCoro::Task<QVariant> ask(QString question, QString subject, QVariantList options);
    // The view's answer to the open question.
    Q_INVOKABLE void answerQuestion(const QVariant& answer);
    // A command still waiting ends with nothing; nothing is asked afterwards.
    void dispose();

signals:
    void questionChanged();

private:
    void finishPending(const QVariant& answer);

    QString question_;
    QString subject_;
    QVariantList options_;
    std::shared_ptr<QPromise<QVariant>> pending_;
    bool disposed_ = false;
};

}  // namespace corvane
