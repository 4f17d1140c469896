#include "infrastructure/database/schema_steps.h"

namespace corvane {

void upgradeSchema(SqlConnection& connection, int fromVersion)
{
    Q_UNUSED(connection);
    throw SqlError("Upgrading a library of schema version " + std::to_string(fromVersion)
                   + " is not supported yet");
}

}  // namespace corvane
