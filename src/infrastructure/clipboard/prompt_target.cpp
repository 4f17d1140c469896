/*
 * Translates prompt targets to their stored names and display labels through one table indexed by
 * the enum value, and finds a target by searching the same table for an exact, case-sensitive
 * name.
 */
#include "infrastructure/clipboard/prompt_target.h"

namespace corvane {

namespace {

struct TargetNames {
    const char* name;
    const char* label;
};

// Rows must keep the order of PromptTarget: claudeCodeCli has value 3 and reads the fourth row. A
// value past the table makes at() throw.
constexpr std::array<TargetNames, 6> kNames{{{"codexCli", "Codex CLI"},
                                             {"codexWeb", "Codex Web"},
                                             {"chatGptWeb", "ChatGPT Web"},
                                             {"claudeCodeCli", "Claude Code CLI"},
                                             {"claudeCodeWeb", "Claude Code Web"},
                                             {"claudeWeb", "Claude Web"}}};

}  // namespace

QString promptTargetName(PromptTarget target)
{
    return QString::fromLatin1(kNames.at(static_cast<std::size_t>(target)).name);
}

QString promptTargetLabel(PromptTarget target)
{
    return QString::fromLatin1(kNames.at(static_cast<std::size_t>(target)).label);
}

std::optional<PromptTarget> promptTargetFromName(const QString& name)
{
    for (PromptTarget target : kPromptTargets) {
        if (name == QLatin1String(kNames.at(static_cast<std::size_t>(target)).name)) {
            return target;
        }
    }
    return std::nullopt;
}

}  // namespace corvane
