/*
 * Holds the fixed list of object names with their Romanian and English captions and applies it to
 * a widget tree. CaptionTable() builds the list once, tableIndex() maps each name to its position
 * in it, and Traducere() walks every named object under a root, looks the name up and hands the
 * entry to applyCaption(), which chooses where the text goes from the object's class. CaptionFor()
 * uses the same index for single look-ups without touching any widget.
 */
#include "ui/text/Captions.h"

#include "core/Texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace taxi {

namespace {

// Look-up goes through tableIndex() by name, so list order does not matter; if a name appeared
// twice, QHash::insert would keep the later position.
QList<CaptionEntry> buildTable()
{
    QList<CaptionEntry> t{
        // Side menu: section headings and items.
        {u"HLabel1", {u"Opțiuni", u"Options"}},
        {u"HLabel2", {u"Dispecerat", u"Dispatch"}},
        {u"HLabel3", {u"Comenzi", u"Orders"}},
        {u"HLabel4", {u"Alte informații", u"Other information"}},
        {u"MLabel1", {u"Setări", u"Settings"}},
        {u"MLabel2", {u"Date personale", u"Personal data"}},
        {u"MLabel3", {u"Adresele mele", u"My addresses"}},
        {u"MLabel4", {u"Filtru TAXI", u"TAXI filter"}},
        {u"MLabel5", {u"Sună la dispecerat", u"Call to dispatch"}},
        {u"MLabel6", {u"Casuța de mesaje", u"Message box"}},
        {u"MLabel7", {u"Trimite reclamație", u"Send complain"}},
        {u"MLabel8", {u"Comandă programată", u"Sheduled order"}},
        {u"MLabel9", {u"Istoric comenzi", u"Orders history"}},
        {u"MLabel10", {u"Politica de securitate", u"Privacy policy"}},
        {u"MLabel11", {u"Ajutor", u"Help"}},
        {u"MLabel12", {u"Despre ...", u"About ..."}},
        // Order button on the map.
        {u"CButon1", texts::FixedMyLocation},
        // Settings.
        {u"COptiune1", texts::SaveAddress},
        {u"COptiune2", {u"Căutare radar", u"Radar scan"}},
        {u"COptiune3", {u"Afișare grupuri", u"Show clusters"}},
        {u"COptiune4", {u"Arată poziția localizării", u"Show localization"}},
        {u"COptiune5", {u"Română", u"Romanian"}},
        {u"COptiune6", {u"Engleză", u"English"}},
        // Personal data.
        {u"LbPers1", {u"Nume (*)", u"Name (*)"}},
        {u"LbPers2", {u"Număr telefon (*)", u"Phone number (*)"}},
        {u"LbPers3", {u"Adresă e-mail", u"E-mail address"}},
        {u"LbPers4", {u"Alte informații", u"Other information"}},
        {u"LbPers5", {u"(*) - Câmpuri obligatorii", u"(*) - Mandatory fields"}},
        // Address editing.
        {u"CAdr1", texts::AddToFavoriteAddresses},
        {u"CAdr2", texts::AddToOtherAddresses},
        // Messages.
        {u"COptMes1", texts::ToDispatch},
        {u"COptMes2", texts::ToDriver},
        {u"CButonMesaj", texts::SendMessage},
        {u"EdMesaj", texts::WriteMessageHere},
        // Order form (the option captions are placeholders until the dispatch list replaces them).
        {u"COptCom1", {u"Opțiune 1", u"Option 1"}},
        {u"COptCom2", {u"Opțiune 2", u"Option 2"}},
        {u"COptCom3", {u"Opțiune 3", u"Option 3"}},
        {u"COptCom4", {u"Opțiune 4", u"Option 4"}},
        {u"COptCom5", {u"Opțiune 5", u"Option 5"}},
        {u"COptCom6", {u"Opțiune 6", u"Option 6"}},
        {u"CComanda1", {u"Continuare comandă TAXI", u"Continue TAXI order"}},
        // Scheduled order.
        {u"CProgramare", texts::SelectHourMinute},
        // Delete buttons of the saved-address and message lists.
        {u"ListViewAdrese", texts::Delete, CaptionTarget::DeleteButton},
        {u"ListViewMesaje", texts::Delete, CaptionTarget::DeleteButton},
    };
    // The six address fields carry the same labels on the address editing screen
    // (LbAdr1..6) and on the order form (LbCom1..6).
    static constexpr TextPair addressLabels[] = {
        {u"Strada", u"Street"},  {u"Număr", u"Number"},   {u"Bloc", u"Block"},
        {u"Scară", u"Entrance"}, {u"Reper", u"Landmark"}, {u"Observații", u"Observation"},
    };
    static constexpr const char16_t *addressNames[] = {u"LbAdr1", u"LbAdr2", u"LbAdr3",
                                                       u"LbAdr4", u"LbAdr5", u"LbAdr6"};
    static constexpr const char16_t *orderNames[] = {u"LbCom1", u"LbCom2", u"LbCom3", u"LbCom4", u"LbCom5", u"LbCom6"};
    // Each of the six label pairs is appended twice, once under its LbAdr name and once under its
    // LbCom name, adding twelve entries; LbAdr1 and LbCom1 both get Strada/Street.
    for (int i = 0; i < 6; ++i) {
        t.append({addressNames[i], addressLabels[i]});
        t.append({orderNames[i], addressLabels[i]});
    }
    return t;
}

const QHash<QString, qsizetype> &tableIndex()
{
    // Built on the first call from the already built table and kept for the program's life; C++
    // initialises a function-local static once, even with several threads.
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> h;
        const auto &table = CaptionTable();
        for (qsizetype i = 0; i < table.size(); ++i)
            h.insert(QString::fromUtf16(table[i].objectName), i);
        return h;
    }();
    return index;
}

// Sets the caption on whatever kind of control carries the name; false when the object
// has no place for a caption.
bool applyCaption(QObject *object, const CaptionEntry &entry, int language)
{
    const QString text = entry.text.text(language);
    // Delete-button captions go into a dynamic property whatever the object's class, for the list
    // to read later, and count as applied.
    if (entry.target == CaptionTarget::DeleteButton) {
        object->setProperty(DeleteButtonTextProperty, text);
        return true;
    }
    // QAbstractButton covers push buttons, checkboxes and radio buttons. Text editors get a
    // placeholder instead, so nothing the user typed is overwritten.
    if (auto *button = qobject_cast<QAbstractButton *>(object)) {
        button->setText(text);
    } else if (auto *label = qobject_cast<QLabel *>(object)) {
        label->setText(text);
    } else if (auto *line = qobject_cast<QLineEdit *>(object)) {
        line->setPlaceholderText(text);
    } else if (auto *edit = qobject_cast<QTextEdit *>(object)) {
        edit->setPlaceholderText(text);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(object)) {
        plain->setPlaceholderText(text);
    } else if (auto *group = qobject_cast<QGroupBox *>(object)) {
        group->setTitle(text);
    } else if (auto *action = qobject_cast<QAction *>(object)) {
        action->setText(text);
    } else if (auto *widget = qobject_cast<QWidget *>(object); widget && widget->isWindow()) {
        widget->setWindowTitle(text);
    } else {
        return false;
    }
    return true;
}

} // namespace

const QList<CaptionEntry> &CaptionTable()
{
    static const QList<CaptionEntry> table = buildTable();
    return table;
}

QString CaptionFor(const QString &objectName, int language)
{
    const auto it = tableIndex().constFind(objectName);
    // An unknown name yields an empty string, with no fallback to the other language.
    if (it == tableIndex().cend())
        return {};
    return CaptionTable().at(*it).text.text(language);
}

int Traducere(QObject *root, int language)
{
    // A null root or any language other than the two known ones changes nothing and reports zero.
    if (root == nullptr || (language != LanguageRomanian && language != LanguageEnglish))
        return 0;
    // findChildren() searches recursively but leaves out the root itself, so the root is prepended
    // to let a named window get its title too.
    QList<QObject *> objects = root->findChildren<QObject *>();
    objects.prepend(root);
    const auto &index = tableIndex();
    int captioned = 0;
    for (QObject *object : std::as_const(objects)) {
        const QString name = object->objectName();
        // Unnamed objects are skipped before the hash look-up.
        if (name.isEmpty())
            continue;
        const auto it = index.constFind(name);
        // Only objects that actually received a caption are counted: a table name carried by, say,
        // a child QFrame is found but not counted.
        if (it != index.cend() && applyCaption(object, CaptionTable().at(*it), language))
            ++captioned;
    }
    return captioned;
}

} // namespace taxi
