#include "infrastructure/network/sync_protocol_errors.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

const QUrl kUri(QStringLiteral("https://api.example.com/api/v1/sync/push"));

// The mapped error's type and text form, or "none".
std::pair<QString, QString> mapped(const QByteArray& body, int status)
{
    const std::exception_ptr error = syncProtocolExceptionFromResponseBody(body, kUri, status);
    if (!error) {
        return {QStringLiteral("none"), {}};
    }
    try {
        std::rethrow_exception(error);
    } catch (const SyncGenerationMismatchException& e) {
        return {QStringLiteral("generation mismatch"), QString::fromUtf8(e.what())};
    } catch (const SyncRestoreInProgressException& e) {
        return {QStringLiteral("restore in progress"), QString::fromUtf8(e.what())};
    } catch (const SyncClientUpdateRequiredException& e) {
        return {QStringLiteral("client update required"), QString::fromUtf8(e.what())};
    } catch (const SyncRestoreBaselineIncompleteException& e) {
        return {QStringLiteral("baseline incomplete"), QString::fromUtf8(e.what())};
    } catch (const SyncLegalAcceptanceRequiredException& e) {
        return {QStringLiteral("legal acceptance required"), QString::fromUtf8(e.what())};
    } catch (const SyncAuthContextMismatchException& e) {
        return {QStringLiteral("auth context mismatch"), QString::fromUtf8(e.what())};
    }
}

TEST(SyncProtocolErrorsTest, BodiesMapToTheirTypedErrors)
{
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        const char* type;
    };
    const Case cases[] = {
        {"auth context on 403", R"({"error":"auth_context_mismatch"})", 403, "auth context mismatch"},
        {"auth context on 401 is nothing", R"({"error":"auth_context_mismatch"})", 401, "none"},
        {"legal on 428", R"({"code":"legal_acceptance_required"})", 428, "legal acceptance required"},
        {"legal on 403 is nothing", R"({"code":"legal_acceptance_required"})", 403, "none"},
        {"baseline on any status", R"({"error_code":"restore_baseline_incomplete"})", 500, "baseline incomplete"},
        {"generation mismatch, case and blanks", R"({"errorCode":"  SYNC_GENERATION_MISMATCH ","currentGenerationId":"g2"})",
         409, "generation mismatch"},
        {"reset action", R"({"requiredAction":"reset_local_library"})", 409, "generation mismatch"},
        {"generation required", R"({"code":"sync_generation_required"})", 409, "generation mismatch"},
        {"generation required, update action in any case",
         R"({"code":"sync_generation_required","requiredAction":"Client_Update_Required"})", 409,
         "client update required"},
        {"restore in progress by code", R"({"error":"restore_in_progress"})", 409, "restore in progress"},
        {"wait or reset with an unknown code", R"({"error":"whatever","requiredAction":"wait_or_reset"})", 409,
         "restore in progress"},
        {"restore action", R"({"requiredAction":"restore_in_progress"})", 423, "restore in progress"},
        {"client update by code", R"({"error":"client_update_required"})", 426, "client update required"},
        {"blank errorCode falls to error", R"({"errorCode":"   ","error":"restore_in_progress"})", 409,
         "restore in progress"},
        {"numeric errorCode skipped", R"({"errorCode":7,"code":"restore_in_progress"})", 409, "restore in progress"},
        {"empty body", "", 409, "none"},
        {"not json", "<html>Bad gateway</html>", 502, "none"},
        {"json list", R"(["restore_in_progress"])", 409, "none"},
        {"unknown code only", R"({"error":"something_else"})", 409, "none"},
        {"invalid utf-8", "{\"error\":\"restore_in_progress\xff\"}", 409, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mapped(c.body, c.status).first, QString::fromLatin1(c.type));
    }
}

TEST(SyncProtocolErrorsTest, GenerationMismatchKeepsWhatTheServerSent)
{
    const auto error = syncProtocolExceptionFromResponseBody(
        R"({"errorCode":"  SYNC_GENERATION_MISMATCH ","currentGenerationId":" g2 ","requiredAction":"Reset_Local_Library",)"
        R"("restoreId":"r1","errorMessage":" Reset needed. ","message":"ignored"})",
        kUri, 409);
    try {
        std::rethrow_exception(error);
    } catch (const SyncGenerationMismatchException& e) {
        EXPECT_EQ(e.currentGenerationId(), QStringLiteral("g2"));
        EXPECT_EQ(e.code(), QStringLiteral("SYNC_GENERATION_MISMATCH"));
        EXPECT_EQ(e.requiredAction(), QStringLiteral("Reset_Local_Library"));
        EXPECT_EQ(e.restoreId(), QStringLiteral("r1"));
        EXPECT_EQ(e.message(), QStringLiteral("Reset needed."));
        EXPECT_EQ(e.statusCode(), 409);
        EXPECT_EQ(e.uri(), kUri);
        EXPECT_STREQ(e.what(),
                     "sync generation mismatch at https://api.example.com/api/v1/sync/push; current generation is g2.");
    }

    const auto required = syncProtocolExceptionFromResponseBody(R"({"code":"sync_generation_required"})", kUri, 409);
    try {
        std::rethrow_exception(required);
    } catch (const SyncGenerationMismatchException& e) {
        EXPECT_EQ(e.currentGenerationId(), QString());
        EXPECT_FALSE(e.requiredAction());
    }
}

TEST(SyncProtocolErrorsTest, TextForms)
{
    EXPECT_EQ(mapped(R"({"code":"legal_acceptance_required"})", 428).second,
              QStringLiteral("sync legal acceptance required at https://api.example.com/api/v1/sync/push."));
    EXPECT_EQ(mapped(R"({"error":"restore_in_progress"})", 409).second,
              QStringLiteral("sync restore is in progress at https://api.example.com/api/v1/sync/push."));
    EXPECT_EQ(mapped(R"({"error":"client_update_required"})", 409).second,
              QStringLiteral("sync client update required at https://api.example.com/api/v1/sync/push."));
    EXPECT_EQ(mapped(R"({"error":"restore_baseline_incomplete"})", 409).second,
              QStringLiteral("restore baseline is incomplete at https://api.example.com/api/v1/sync/push."));
    EXPECT_EQ(mapped(R"({"error":"auth_context_mismatch"})", 403).second,
              QStringLiteral("sync auth context mismatch at https://api.example.com/api/v1/sync/push."));
    EXPECT_STREQ(SyncGenerationMismatchException({.currentGenerationId = "g9"}).what(),
                 "sync generation mismatch; current generation is g9.");

    const auto legal = syncProtocolExceptionFromResponseBody(
        R"({"code":" Legal_Acceptance_Required ","message":"Accept the terms."})", kUri, 428);
    try {
        std::rethrow_exception(legal);
    } catch (const SyncLegalAcceptanceRequiredException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("Legal_Acceptance_Required"));
        EXPECT_EQ(e.message(), QStringLiteral("Accept the terms."));
        EXPECT_EQ(e.statusCode(), 428);
    }
}

}  // namespace
}  // namespace corvane
