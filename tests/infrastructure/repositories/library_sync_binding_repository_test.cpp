#include "infrastructure/repositories/sync/library_sync_binding_repository.h"
#include "repository_test_fixture.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

class LibrarySyncBindingRepositoryTest : public RepositoryTest {};

}  // namespace

TEST_F(LibrarySyncBindingRepositoryTest, ReadsTheAccountOfTheCurrentLibraryBindingOnly)
{
    LibrarySyncBindingRepository repository(*db);
    EXPECT_EQ(await(repository.boundAccountId()), std::nullopt);

    // Only the row under the current library's key binds it.
    exec(QStringLiteral("INSERT INTO library_sync_binding (binding_key, account_id, bound_at) "
                        "VALUES ('another_library', 'acct-other', 1)"));
    EXPECT_EQ(await(repository.boundAccountId()), std::nullopt);

    exec(QStringLiteral("INSERT INTO library_sync_binding (binding_key, account_id, bound_at) "
                        "VALUES ('current_library', 'acct-1', 2)"));
    EXPECT_EQ(await(repository.boundAccountId()), std::optional<QString>(QStringLiteral("acct-1")));
}
