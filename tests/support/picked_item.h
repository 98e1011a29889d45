#pragma once
// The window's selector with one of its items picked, as a user picks it from the list.
#include <string>

#include "app/window_design.h"
#include "app/window_session.h"

namespace quillmate::testing {

struct PickedItem final : app::SelectorControl {
    int index = 0;  // 0 "Auto", k "COMk:"
    int pickedIndex() const override { return index; }
    std::string shownText() const override { return app::selectorItem(index); }
};

}  // namespace quillmate::testing
