/*
 * Funnels each text or selection write through setValue, which clamps positions, drops writes that
 * change nothing and emits valueChanged once all three fields are set.
 */
#include "application/services/text_editing_controller.h"

#include <algorithm>

namespace corvane {

void TextEditingController::setText(const QString& text)
{
    setValue(text, static_cast<int>(text.size()), static_cast<int>(text.size()));
}

void TextEditingController::setSelection(int start, int end)
{
    setValue(text_, start, end);
}

void TextEditingController::setValue(const QString& text, int selectionStart, int selectionEnd)
{
    const int size = static_cast<int>(text.size());
    // Positions stay within the text: for "abc", -1 becomes 0 and 9 becomes 3. Start may still
    // exceed end.
    selectionStart = std::clamp(selectionStart, 0, size);
    selectionEnd = std::clamp(selectionEnd, 0, size);
    if (text == text_ && selectionStart == selectionStart_ && selectionEnd == selectionEnd_) {
        return;
    }
    text_ = text;
    selectionStart_ = selectionStart;
    selectionEnd_ = selectionEnd;
    emit valueChanged();
}

}  // namespace corvane
