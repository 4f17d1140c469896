// The coding agents a prompt is copied for. Stored and sent by name only; a
// name that is none of the six gives no target.
#pragma once

#include <QtCore/QString>

#include <array>
#include <optional>

namespace corvane {

enum class PromptTarget { codexCli, codexWeb, chatGptWeb, claudeCodeCli, claudeCodeWeb, claudeWeb };

inline constexpr std::array<PromptTarget, 6> kPromptTargets{
    PromptTarget::codexCli,      PromptTarget::codexWeb,      PromptTarget::chatGptWeb,
    PromptTarget::claudeCodeCli, PromptTarget::claudeCodeWeb, PromptTarget::claudeWeb};

QString promptTargetName(PromptTarget target);
// The label used in texts shown to the user ("Codex CLI").
QString promptTargetLabel(PromptTarget target);
std::optional<PromptTarget> promptTargetFromName(const QString& name);

}  // namespace corvane
