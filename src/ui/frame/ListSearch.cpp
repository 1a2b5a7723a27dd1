/*
 * Builds a list's search box and filters the list by hiding rows in the view as the box's text
 * changes; the model itself is never changed.
 */
#include "ui/frame/ListSearch.h"

#include "core/Texts.h"

#include <QLineEdit>
#include <QListView>

namespace taxi::layout {

QLineEdit *NewListSearch(QListView *list, int tagRole, const QString &objectName, QWidget *parent)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(objectName);
    // The list is the connection's context, so filtering stops once the list is deleted.
    QObject::connect(box, &QLineEdit::textChanged, list,
                     [list, tagRole](const QString &text) { FilterListEntries(list, text, tagRole); });
    return box;
}

void FilterListEntries(QListView *list, const QString &text, int tagRole)
{
    const QAbstractItemModel *model = list->model();
    if (model == nullptr)
        return;
    // The text is trimmed before matching, so a search of only blanks shows every row.
    const QString wanted = text.trimmed();
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex index = model->index(r, 0);
        const bool header = index.data(tagRole).toInt() < 0;
        const bool shown =
            header || wanted.isEmpty() || index.data(Qt::DisplayRole).toString().contains(wanted, Qt::CaseInsensitive);
        list->setRowHidden(r, !shown);
    }
}

void RetranslateListSearch(QLineEdit *box, int language)
{
    box->setPlaceholderText(GetTranslate(language, texts::ListSearch));
    // The accessible name copies the placeholder just set, so it follows the language too.
    box->setAccessibleName(box->placeholderText());
}

} // namespace taxi::layout
