// What one row of the sidebar's task list shows, held as C++ members: the
// list's model writes each row's values here when a row is bound, re-bound
// or changed. A string kept in a QML-declared property lives on the script
// heap, so each write of a row made one more string there for the collector
// to find; a member keeps the model's own implicitly shared string, and a
// string reaches the script heap only when a tile binds it.
#pragma once

#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

namespace corvane {

class ConversationListRowItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind MEMBER kind_ NOTIFY kindChanged REQUIRED)
    Q_PROPERTY(QString conversationId MEMBER conversationId_ NOTIFY conversationIdChanged REQUIRED)
    Q_PROPERTY(QString title MEMBER title_ NOTIFY titleChanged REQUIRED)
    Q_PROPERTY(QString status MEMBER status_ NOTIFY statusChanged REQUIRED)
    Q_PROPERTY(int priority MEMBER priority_ NOTIFY priorityChanged REQUIRED)
    Q_PROPERTY(bool pinned MEMBER pinned_ NOTIFY pinnedChanged REQUIRED)
    Q_PROPERTY(QString activityLabel MEMBER activityLabel_ NOTIFY activityLabelChanged REQUIRED)
    Q_PROPERTY(bool hasPreview MEMBER hasPreview_ NOTIFY hasPreviewChanged REQUIRED)
    Q_PROPERTY(QString previewText MEMBER previewText_ NOTIFY previewTextChanged REQUIRED)
    // Lists of {start, length} ranges, or nothing for a row without matches.
    Q_PROPERTY(QVariant titleHighlights MEMBER titleHighlights_ NOTIFY titleHighlightsChanged REQUIRED)
    Q_PROPERTY(QVariant previewHighlights MEMBER previewHighlights_ NOTIFY previewHighlightsChanged REQUIRED)
    Q_PROPERTY(QString conflictLabel MEMBER conflictLabel_ NOTIFY conflictLabelChanged REQUIRED)
    Q_PROPERTY(QString projectName MEMBER projectName_ NOTIFY projectNameChanged REQUIRED)
    Q_PROPERTY(int openDialogCount MEMBER openDialogCount_ NOTIFY openDialogCountChanged REQUIRED)
    Q_PROPERTY(bool selected MEMBER selected_ NOTIFY selectedChanged REQUIRED)
    Q_PROPERTY(bool showPreviews MEMBER showPreviews_ NOTIFY showPreviewsChanged REQUIRED)
    Q_PROPERTY(bool showProjectName MEMBER showProjectName_ NOTIFY showProjectNameChanged REQUIRED)
    Q_PROPERTY(bool showPriorityNumber MEMBER showPriorityNumber_ NOTIFY showPriorityNumberChanged REQUIRED)
    Q_PROPERTY(int count MEMBER count_ NOTIFY countChanged REQUIRED)
    Q_PROPERTY(bool collapsed MEMBER collapsed_ NOTIFY collapsedChanged REQUIRED)
    Q_PROPERTY(QString dayKey MEMBER dayKey_ NOTIFY dayKeyChanged REQUIRED)
    Q_PROPERTY(QString label MEMBER label_ NOTIFY labelChanged REQUIRED)
    Q_PROPERTY(double extent MEMBER extent_ NOTIFY extentChanged REQUIRED)
    Q_PROPERTY(double rowTop MEMBER rowTop_ NOTIFY rowTopChanged REQUIRED)
    Q_PROPERTY(double titleRowHeight MEMBER titleRowHeight_ NOTIFY titleRowHeightChanged REQUIRED)
    Q_PROPERTY(QColor priorityColor MEMBER priorityColor_ NOTIFY priorityColorChanged REQUIRED)

public:
    explicit ConversationListRowItem(QQuickItem* parent = nullptr) : QQuickItem(parent) {}

signals:
    void kindChanged();
    void conversationIdChanged();
    void titleChanged();
    void statusChanged();
    void priorityChanged();
    void pinnedChanged();
    void activityLabelChanged();
    void hasPreviewChanged();
    void previewTextChanged();
    void titleHighlightsChanged();
    void previewHighlightsChanged();
    void conflictLabelChanged();
    void projectNameChanged();
    void openDialogCountChanged();
    void selectedChanged();
    void showPreviewsChanged();
    void showProjectNameChanged();
    void showPriorityNumberChanged();
    void countChanged();
    void collapsedChanged();
    void dayKeyChanged();
    void labelChanged();
    void extentChanged();
    void rowTopChanged();
    void titleRowHeightChanged();
    void priorityColorChanged();

private:
    QString kind_;
    QString conversationId_;
    QString title_;
    QString status_;
    int priority_ = 0;
    bool pinned_ = false;
    QString activityLabel_;
    bool hasPreview_ = false;
    QString previewText_;
    QVariant titleHighlights_;
    QVariant previewHighlights_;
    QString conflictLabel_;
    QString projectName_;
    int openDialogCount_ = 0;
    bool selected_ = false;
    bool showPreviews_ = false;
    bool showProjectName_ = false;
    bool showPriorityNumber_ = false;
    int count_ = 0;
    bool collapsed_ = false;
    QString dayKey_;
    QString label_;
    double extent_ = 0;
    double rowTop_ = 0;
    double titleRowHeight_ = 0;
    QColor priorityColor_;
};

}  // namespace corvane
