/*
 * Gives the window's widgets spoken names, live descriptions, Enter-to-press on buttons and a
 * drawn focus ring. NameControls walks a subtree and takes each name from derivedName, in this
 * order: fixed readout names, picture words, button captions, then field labels, placeholders and
 * tool tips. It stores the name it set in a dynamic property so a later pass can tell its own
 * names from hand-set ones. One application-wide EnterPresses filter is shared by every button.
 * FocusRing is a child of the window that follows QApplication::focusChanged, watches the focused
 * widget and its ancestors for moves, and polls with a timer until its place stops changing.
 */
#include "ui/frame/Accessibility.h"

#include "core/AccessTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace taxi::access {

namespace {

// The name this helper gave a widget last time; a different name was set by hand.
constexpr char AutoNameProperty[] = "_accessAutoName";

// Enter and Return press the focused button, as Space does.
class EnterPresses final : public QObject
{
public:
    using QObject::QObject;

    static EnterPresses *instance()
    {
        // Created on first use and parented to qApp, so it lives as long as the application and
        // every button shares the one filter.
        static auto *filter = new EnterPresses(qApp);
        return filter;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Any modifier other than the keypad flag, which the numeric pad's Enter carries, lets the
        // key pass. So Shift+Enter or Ctrl+Enter are left to other handlers.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // A disabled or hidden button lets the key go on to its normal handlers.
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        button->click();
        // Returning true consumes the key, so the press is not also delivered to the button or its
        // parents.
        return true;
    }
};

// A ring around the focused control: dark blue with a white edge, visible on the yellow tool
// bar, on white screens and on the map alike.
class FocusRing final : public QWidget
{
public:
    explicit FocusRing(QWidget *window)
        : QWidget(window)
    {
        // InstallFocusRing finds an existing ring by this object name.
        setObjectName(QStringLiteral("FocusRing"));
        // Mouse-transparent so clicks reach the control underneath, and NoFocus so the ring never
        // enters the focus chain or becomes its own target.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
        // Every focus change in the application reaches follow, and follow drops targets that
        // belong to other windows.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
        // The ring follows moves of the focused control and of every widget around it (a screen
        // sliding in, a callout moving). As a safety net it also checks its place a few times a
        // second for a moment after each such change, then rests: an untouched window wakes
        // for nothing here.
        m_settle = new QTimer(this);
        m_settle->setInterval(150);
        connect(m_settle, &QTimer::timeout, this, [this] {
            const QRect before = geometry();
            const bool shown = isVisible();
            place();
            // A tick with unchanged geometry and visibility counts as quiet, and any change resets
            // the count. Example: six quiet 150 ms ticks, 900 ms, stop the timer; a move at tick 4
            // resets the count to 0, and six more quiet ticks are needed.
            m_quietChecks = geometry() == before && isVisible() == shown ? m_quietChecks + 1 : 0;
            // The timer also stops at once when the target is gone, since the QPointer clears
            // itself when its widget is deleted.
            if (!m_target || m_quietChecks >= QuietChecks)
                m_settle->stop();
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // The same rounded path is drawn twice: a 5-pixel white pen, then a 3-pixel blue pen on
        // top, leaving one pixel of white on each side. The 2.5 inset is half the wider pen, which
        // keeps the stroke inside the widget.
        painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 5));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 6, 6);
        painter.setPen(QPen(QColor(0x0D, 0x47, 0xA1), 3));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 6, 6);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Installed on the focused control and the widgets around it, up to the window.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::Show:
        case QEvent::ParentChange:
            place();
            settle();
            break;
        default:
            break;
        }
        // Always returns false, so the watched widgets still receive every event; the filter only
        // reacts to geometry and visibility changes.
        return false;
    }

private:
    static constexpr int QuietChecks = 6; // about a second without a change
    // The ring's rectangle grows by this much on each side, the same as the white pen's width.
    static constexpr int RingWidth = 5;

    void follow(QWidget *now)
    {
        // Filters on the previous target and its ancestors are removed first, and QPointer skips
        // any that were already deleted.
        for (const QPointer<QWidget> &watched : std::as_const(m_watched)) {
            if (watched)
                watched->removeEventFilter(this);
        }
        m_watched.clear();
        // Only a control in the ring's own window, other than the window itself, is followed.
        // Focus elsewhere, or on nothing, leaves no target, and place then hides the ring.
        m_target = now && now->window() == parentWidget() && now != parentWidget() ? now : nullptr;
        // The target and each ancestor up to, but not including, the window are watched, since
        // moving any of them moves the target.
        for (QWidget *w = m_target; w && w != parentWidget(); w = w->parentWidget()) {
            w->installEventFilter(this);
            m_watched.append(w);
        }
        place();
        settle();
    }
    void settle()
    {
        // Each change earns a fresh run of quiet checks. The timer is started only when it is not
        // already running and there is a target.
        m_quietChecks = 0;
        if (m_target && !m_settle->isActive())
            m_settle->start();
    }
    void place()
    {
        if (!m_target || !m_target->isVisible()) {
            hide();
            return;
        }
        // The target's window is the ring's parent, as follow ensures, so mapTo has a valid
        // ancestor.
        const QPoint topLeft = m_target->mapTo(parentWidget(), QPoint(0, 0));
        // Around the control, not over it: the ring's band lies outside the control's edge, so a
        // list's first row or a field's text stays whole while it has the focus.
        const QRect ring = QRect(topLeft, m_target->size()).adjusted(-RingWidth, -RingWidth, RingWidth, RingWidth);
        // With nothing to change, the method returns early, so a timer tick counts as quiet.
        if (ring == geometry() && isVisible())
            return;
        setGeometry(ring);
        show();
        // raise puts the ring back above siblings stacked over it since it was created, such as a
        // screen shown later.
        raise();
    }

    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched; // the target and its ancestors below the window
    QTimer *m_settle = nullptr;
    int m_quietChecks = 0;
};

QString plain(QString text)
{
    // A mnemonic marker is no part of the spoken caption ("&&" stays one "&").
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text.simplified();
}

QString labelFor(const QWidget *field, const QList<QLabel *> &labels)
{
    // The first label whose buddy is the field and whose text is not empty wins, in findChildren
    // order.
    for (const QLabel *label : labels) {
        if (label->buddy() == field && !label->text().isEmpty())
            return plain(label->text());
    }
    return {};
}

QString buttonName(const QAbstractButton *button)
{
    // Tries the caption, then the first direct child label with text, then the tool tip, which may
    // be empty.
    if (!button->text().isEmpty())
        return plain(button->text());
    // A button drawn with a caption label inside it.
    for (const QLabel *label : button->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        if (!label->text().isEmpty())
            return plain(label->text());
    }
    return plain(button->toolTip());
}

QString derivedName(const QWidget *widget, int language, const QList<QLabel *> &labels)
{
    // The fixed readout name wins over everything else, so these objects keep their set names
    // whatever their captions say.
    if (const QString readout = ReadoutName(widget->objectName(), language); !readout.isEmpty())
        return readout;
    // A picture without a word falls through to the button rules below.
    if (const QString picture = widget->property(PictureProperty).toString(); !picture.isEmpty()) {
        if (QString word = PictureActionName(picture, language); !word.isEmpty())
            return word;
    }
    // Buttons return here even with an empty result, so they never reach the field rules.
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return buttonName(button);
    const bool field = qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
                       qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QComboBox *>(widget) ||
                       qobject_cast<const QAbstractSpinBox *>(widget);
    // For fields, a buddy label comes before the placeholder; a QComboBox or spin box has no
    // placeholder step and falls to the tool tip.
    if (field) {
        if (QString label = labelFor(widget, labels); !label.isEmpty())
            return label;
        if (const auto *line = qobject_cast<const QLineEdit *>(widget); line && !line->placeholderText().isEmpty())
            return plain(line->placeholderText());
        if (const auto *edit = qobject_cast<const QTextEdit *>(widget); edit && !edit->placeholderText().isEmpty())
            return plain(edit->placeholderText());
        if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget); edit && !edit->placeholderText().isEmpty())
            return plain(edit->placeholderText());
    }
    if (const auto *list = qobject_cast<const QAbstractItemView *>(widget)) {
        if (QString label = labelFor(list, labels); !label.isEmpty())
            return label;
    }
    // The tool tip is the last resort only for fields and item views. Other widgets get an empty
    // name, and NameControls skips them.
    if (qobject_cast<const QAbstractItemView *>(widget) || field)
        return plain(widget->toolTip());
    return {};
}

} // namespace

QString PictureActionName(const QString &picture, int language)
{
    // Built on the first call and shared by later calls; a picture not listed gives an empty
    // string.
    static const QHash<QString, TextPair> words{
        {QStringLiteral("Meniu"), texts::PictureMenu},
        {QStringLiteral("Stanga"), texts::PictureBack},
        {QStringLiteral("Radar"), texts::PictureRadar},
        {QStringLiteral("Ceas"), texts::PictureSchedule},
        {QStringLiteral("Adrese"), texts::PictureAddresses},
        {QStringLiteral("Mesaj"), texts::PictureMessages},
        {QStringLiteral("CheckBlack"), texts::PictureSave},
        {QStringLiteral("Delete"), texts::PictureDelete},
        {QStringLiteral("TAXI"), texts::PictureMyTaxi},
        {QStringLiteral("Localizare"), texts::PictureMyLocation},
        {QStringLiteral("Mareste"), texts::PictureZoomIn},
        {QStringLiteral("Micsoreaza"), texts::PictureZoomOut},
        {QStringLiteral("RadarStop"), texts::PictureStopSearch},
    };
    const auto it = words.constFind(picture);
    return it == words.cend() ? QString() : it->text(language);
}

QString ReadoutName(const QString &objectName, int language)
{
    // Both filter layouts map to the same text.
    static const QHash<QString, TextPair> names{
        {QStringLiteral("LInfo"), texts::ReadoutInformation},
        {QStringLiteral("LTips"), texts::ReadoutTips},
        {QStringLiteral("Numartaxi"), texts::ReadoutFreeTaxis},
        {QStringLiteral("Harta"), texts::ReadoutMap},
        {QStringLiteral("MeniuPrincipal"), texts::ReadoutMenu},
        {QStringLiteral("LayoutToolBar"), texts::PartToolBar},
        {QStringLiteral("TabHarta"), texts::PartMainScreen},
        {QStringLiteral("TabSetari"), texts::PartSettings},
        {QStringLiteral("LayoutDatePersonale"), texts::PartPersonal},
        {QStringLiteral("TabCall"), texts::PartCall},
        {QStringLiteral("TabMessages"), texts::PartMessages},
        {QStringLiteral("TabHistory"), texts::PartHistory},
        {QStringLiteral("TabOrder"), texts::PartOrder},
        {QStringLiteral("TabSchedule"), texts::PartSchedule},
        {QStringLiteral("LayoutFiltru1"), texts::PartFilter},
        {QStringLiteral("LayoutFiltru2"), texts::PartFilter},
    };
    const auto it = names.constFind(objectName);
    return it == names.cend() ? QString() : it->text(language);
}

int NameControls(QWidget *root, int language)
{
    if (root == nullptr)
        return 0;
    // findChildren searches recursively. root is prepended so it is named too.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    // All labels under root are collected once and searched for each field, so a buddy label
    // outside root is not seen.
    const QList<QLabel *> labels = root->findChildren<QLabel *>();
    int named = 0;
    for (QWidget *widget : std::as_const(widgets)) {
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            button->installEventFilter(EnterPresses::instance()); // once: a repeat is ignored
        const QString name = derivedName(widget, language, labels);
        if (name.isEmpty())
            continue;
        const QString current = widget->accessibleName();
        const bool picture = !widget->property(PictureProperty).toString().isEmpty();
        // A name counts as set by hand when it is not empty and differs from the name this code
        // stored last time.
        const bool byHand = !current.isEmpty() && current != widget->property(AutoNameProperty).toString();
        // Picture buttons are renamed even over a hand-set name, so their name follows the
        // picture. Example: a button this code named "Save" whose caption becomes "OK" still
        // matches the stored property, so it is renamed "OK".
        if (byHand && !picture)
            continue;
        // The property is always updated. Only a real change calls setAccessibleName and counts,
        // so a repeat pass with nothing changed returns 0.
        widget->setProperty(AutoNameProperty, name);
        if (current != name) {
            widget->setAccessibleName(name);
            ++named;
        }
    }
    return named;
}

void SetLiveText(QWidget *box, const QString &text)
{
    // A null box, or the same text again, raises no event.
    if (box == nullptr || box->accessibleDescription() == text)
        return;
    // QWidget::setAccessibleDescription tells an active screen reader itself; the event below
    // is sent in any case so that listeners in tests see it too.
    box->setAccessibleDescription(text);
    QAccessibleEvent event(box, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void InstallFocusRing(QWidget *window)
{
    // The ring is looked up by object name among direct children, so repeated calls add at most
    // one ring per window, and the window owns it.
    if (window && !window->findChild<QWidget *>(QStringLiteral("FocusRing"), Qt::FindDirectChildrenOnly))
        new FocusRing(window);
}

QWidget *FocusFirstIn(QWidget *container)
{
    // A hidden container gets no focus and returns nullptr.
    if (container == nullptr || !container->isVisible())
        return nullptr;
    // Focus already inside the container stays where it is and is returned.
    if (QWidget *focused = QApplication::focusWidget(); focused && container->isAncestorOf(focused))
        return focused;
    QWidget *w = container;
    // One lap of the focus chain at most.
    for (QWidget *next = w->nextInFocusChain(); next && next != container; next = next->nextInFocusChain()) {
        // Takes the first widget that lies inside the container, is visible and enabled, and
        // accepts Tab focus.
        if (container->isAncestorOf(next) && next->isVisible() && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus)) {
            next->setFocus(Qt::TabFocusReason);
            return next;
        }
    }
    // As a fallback, the container itself takes the focus when it accepts Tab focus.
    if (container->focusPolicy() & Qt::TabFocus) {
        container->setFocus(Qt::TabFocusReason);
        return container;
    }
    return nullptr;
}

} // namespace taxi::access
