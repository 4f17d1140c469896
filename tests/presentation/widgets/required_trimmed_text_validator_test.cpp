#include "presentation/widgets/required_trimmed_text_validator.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(RequiredTrimmedTextValidator, BlankTextIsAnErrorOnlyWhileValidationIsShown)
{
    struct Case {
        QString text;
        bool enabled;
        bool error;
    };
    const Case cases[] = {
        {"", false, false},
        {"   ", false, false},
        {"", true, true},
        {" \t\n ", true, true},
        {"\u00a0", true, true},
        {" x ", true, false},
        {"Work", true, false},
    };
    for (const Case& c : cases) {
        const QString error = requiredTrimmedTextError(c.text, c.enabled, "Project name is required");
        EXPECT_EQ(error, c.error ? QString("Project name is required") : QString())
            << c.text.toStdString() << " enabled=" << c.enabled;
    }

    RequiredTrimmedTextValidator validator;
    validator.setMessage("Title is required");
    EXPECT_EQ(validator.error("  ", true), "Title is required");
    EXPECT_EQ(validator.error("a", true), "");
}

}  // namespace
}  // namespace corvane
