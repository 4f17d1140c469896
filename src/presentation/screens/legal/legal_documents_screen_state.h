// The legal page over the workspace: the Terms of Use, the Privacy Policy and
// the open-source notices in three tabs. Read from the drawer's legal rows,
// or shown to ask for agreement, with a box to tick and a button that closes
// the page with the answer true; any other way of closing answers false.
#pragma once

#include "presentation/screens/legal/legal_document_tab.h"

#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

Q_MOC_INCLUDE("presentation/screens/legal/open_source_notices_state.h")

namespace corvane {

class OpenSourceNoticesState;

class LegalDocumentsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace screen")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool acceptanceMode READ acceptanceMode NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY shownChanged)
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
    Q_PROPERTY(bool agreed READ agreed NOTIFY agreedChanged)
    Q_PROPERTY(QString termsText READ termsText CONSTANT)
    Q_PROPERTY(QString privacyText READ privacyText CONSTANT)
    Q_PROPERTY(QString acceptanceText READ acceptanceText CONSTANT)
    Q_PROPERTY(QString acceptButtonText READ acceptButtonText CONSTANT)
    Q_PROPERTY(QString backToolTip READ backToolTip CONSTANT)
    Q_PROPERTY(corvane::OpenSourceNoticesState* notices READ notices CONSTANT)

public:
    // The bundled licence registry when notices is null.
    explicit LegalDocumentsScreenState(std::unique_ptr<OpenSourceNoticesState> notices = nullptr,
                                       QObject* parent = nullptr);
    ~LegalDocumentsScreenState() override;

    bool shown() const { return shown_; }
    bool acceptanceMode() const { return acceptanceMode_; }
    QString title() const;
    QStringList tabTitles() const;
    int currentTab() const { return static_cast<int>(currentTab_); }
    LegalDocumentTab currentDocumentTab() const { return currentTab_; }
    bool agreed() const { return agreed_; }
    QString termsText() const;
    QString privacyText() const;
    QString acceptanceText() const;
    QString acceptButtonText() const { return QStringLiteral("Accept and Continue"); }
    QString backToolTip() const { return QStringLiteral("Back"); }
    OpenSourceNoticesState* notices() const { return notices_.get(); }

    // Reading mode on the given tab; completes when the page closes.
    QCoro::Task<> showDocuments(LegalDocumentTab tab);
    // Acceptance mode on the Terms of Use: true only when the accept button
    // closed the page. A page already shown is closed first (answering false).
    QCoro::Task<bool> showAcceptance();

    Q_INVOKABLE void selectTab(int index);
    // Control+Tab and Control+Shift+Tab: the next or previous tab, wrapping.
    Q_INVOKABLE void selectAdjacentTab(int step);
    // The agreement box; a cleared value counts as false.
    Q_INVOKABLE void setAgreed(bool agreed);
    // Closes the page with true; only in acceptance mode and while agreed.
    Q_INVOKABLE void accept();
    // The back control and Escape: closes without a result.
    Q_INVOKABLE void close();
    // Closes the page (answering false); later openings answer false at once.
    void dispose();

signals:
    void shownChanged();
    void currentTabChanged();
    void agreedChanged();

private:
    QCoro::Task<bool> show(bool acceptanceMode, LegalDocumentTab tab);
    void finish(bool result);

    std::unique_ptr<OpenSourceNoticesState> notices_;
    std::shared_ptr<QPromise<bool>> result_;
    LegalDocumentTab currentTab_ = LegalDocumentTab::terms;
    bool shown_ = false;
    bool acceptanceMode_ = false;
    bool agreed_ = false;
    bool disposed_ = false;
};

}  // namespace corvane
