#include "presentation/screens/pane/dialog_card_value.h"

namespace corvane {

DialogCardValue DialogCardValue::from(const DialogListItem& item)
{
    DialogCardValue value;
    value.item = item;
    return value;
}

}  // namespace corvane
