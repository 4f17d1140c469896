/*
 * Runs the legal page in two modes, plain reading and acceptance, and hands its opener a yes or no
 * when it closes. Both modes go through show(), which resets the page and awaits a promise;
 * finish() hides the page and fulfils that promise. Only accept() passes true, so closing,
 * reopening, disposal and destruction all answer false.
 */
#include "presentation/screens/legal/legal_documents_screen_state.h"

#include "application/services/legal_document_catalog.h"
#include "presentation/screens/legal/open_source_notices_state.h"

#include <QtCore/QFuture>
#include <qcoro/qcorofuture.h>

namespace corvane {

namespace {

// Must match the entries of LegalDocumentTab and tabTitles(), since selectTab() casts any index
// below it to the enum.
constexpr int kTabCount = 3;

}  // namespace

LegalDocumentsScreenState::LegalDocumentsScreenState(std::unique_ptr<OpenSourceNoticesState> notices, QObject* parent)
    : QObject(parent), notices_(notices ? std::move(notices) : std::make_unique<OpenSourceNoticesState>())
{
}

LegalDocumentsScreenState::~LegalDocumentsScreenState()
{
    // An opener still waiting hears "not accepted".
    finish(false);
}

QString LegalDocumentsScreenState::title() const
{
    return acceptanceMode_ ? QStringLiteral("Legal Terms") : QStringLiteral("Legal");
}

QStringList LegalDocumentsScreenState::tabTitles() const
{
    return {QStringLiteral("Terms of Use"), QStringLiteral("Privacy Policy"), QStringLiteral("Open Source Notices")};
}

QString LegalDocumentsScreenState::termsText() const
{
    return LegalDocumentCatalog::termsOfUseText();
}

QString LegalDocumentsScreenState::privacyText() const
{
    return LegalDocumentCatalog::privacyPolicyText();
}

QString LegalDocumentsScreenState::acceptanceText() const
{
    return LegalDocumentCatalog::acceptanceText();
}

QCoro::Task<> LegalDocumentsScreenState::showDocuments(LegalDocumentTab tab)
{
    co_await show(false, tab);
}

QCoro::Task<bool> LegalDocumentsScreenState::showAcceptance()
{
    return show(true, LegalDocumentTab::terms);
}

QCoro::Task<bool> LegalDocumentsScreenState::show(bool acceptanceMode, LegalDocumentTab tab)
{
    if (disposed_) {
        co_return false;
    }
    // The page shown before closes first (its view goes, so the new one
    // starts from the top with nothing ticked).
    finish(false);
    acceptanceMode_ = acceptanceMode;
    currentTab_ = tab;
    agreed_ = false;
    notices_->reset();
    auto result = std::make_shared<QPromise<bool>>();
    result->start();
    result_ = result;
    shown_ = true;
    // Signals go out once all the fields are set, so listeners read the new page's state.
    emit currentTabChanged();
    emit agreedChanged();
    emit shownChanged();
    QFuture<bool> answered = result->future();
    const bool accepted = co_await answered;
    co_return accepted;
}

// Each exchange empties its member, so a second call emits nothing and never answers the same
// promise twice.
void LegalDocumentsScreenState::finish(bool result)
{
    const bool wasShown = std::exchange(shown_, false);
    if (wasShown) {
        emit shownChanged();
    }
    if (std::shared_ptr<QPromise<bool>> waiting = std::exchange(result_, nullptr)) {
        waiting->addResult(result);
        waiting->finish();
    }
}

void LegalDocumentsScreenState::selectTab(int index)
{
    if (index < 0 || index >= kTabCount || index == currentTab()) {
        return;
    }
    currentTab_ = static_cast<LegalDocumentTab>(index);
    emit currentTabChanged();
}

void LegalDocumentsScreenState::selectAdjacentTab(int step)
{
    // Wraps at both ends; adding the count keeps a negative remainder in range. From tab 0 with
    // step -1: -1 + 3 = 2, the last tab.
    selectTab(((currentTab() + step) % kTabCount + kTabCount) % kTabCount);
}

void LegalDocumentsScreenState::setAgreed(bool agreed)
{
    if (agreed == agreed_) {
        return;
    }
    agreed_ = agreed;
    emit agreedChanged();
}

void LegalDocumentsScreenState::accept()
{
    // Without the tick, or outside acceptance mode, the call is ignored and the page stays open.
    if (shown_ && acceptanceMode_ && agreed_) {
        finish(true);
    }
}

void LegalDocumentsScreenState::close()
{
    finish(false);
}

void LegalDocumentsScreenState::dispose()
{
    // Set first, so any later show() returns false without displaying anything.
    disposed_ = true;
    finish(false);
    notices_->dispose();
}

}  // namespace corvane
