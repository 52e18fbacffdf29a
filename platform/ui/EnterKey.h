#pragma once

#include <QChar>

namespace zelta::ui {

class Form;

// Which controls keep the Enter key for themselves instead of the form
// moving the focus on.
enum EnterKeyPass {
    EnterPassNone = 0,
    EnterPassMemo = 1,     // multi-line text boxes get their line break
    EnterPassGridSite = 2, // a table view's cell area handles it itself
};

// The forms' Enter-key navigation. Enter in a plain data grid moves its
// selected column one to the right (from the last back to the first) and the
// key goes on to the grid; in a control covered by `pass` the key goes on
// untouched; anywhere else the key is swallowed (key set to null) and the
// focus moves to the next control in tab order, as Tab would.
void enterKeyNavigation(Form& form, QChar& key, int pass);

} // namespace zelta::ui
