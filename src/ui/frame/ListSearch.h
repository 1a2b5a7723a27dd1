#pragma once

#include <QString>

class QLineEdit;
class QListView;
class QWidget;

namespace taxi::layout {

// The search box above a list: as the passenger types, only the entries whose text holds the
// typed text (ignoring case and the blanks around it) stay shown. Entries whose `tagRole` is
// negative (the header) always show. The rows stay in the list's model: hiding is the view's, so
// the entries' tags and rows keep their meaning while a search runs.
[[nodiscard]] QLineEdit *NewListSearch(QListView *list, int tagRole, const QString &objectName, QWidget *parent);
// Hides the entries of `list` that do not hold `text`; an empty text shows every entry.
void FilterListEntries(QListView *list, const QString &text, int tagRole);
// The box's prompt and accessible name in `language`.
void RetranslateListSearch(QLineEdit *box, int language);

} // namespace taxi::layout
