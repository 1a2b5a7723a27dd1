#include "ui/frame/Dialogs.h"

#include "core/AccessTexts.h"
#include "ui/frame/Accessibility.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace taxi {

namespace {

// The text of a box, in a scroll area once it is taller than the window leaves room for: a long
// text (the privacy policy, the help) then scrolls instead of running off the screen. It shows
// the box's text in a label of its own; the box keeps its own label, hidden, for its text().
class BoxText : public QScrollArea
{
public:
    BoxText(const QString &text, int width, int maxHeight)
        : m_label(new QLabel(text))
        , m_width(width)
        , m_maxHeight(maxHeight)
    {
        m_label->setObjectName(QStringLiteral("MessageBoxLabel"));
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidget(m_label);
        viewport()->setAutoFillBackground(false);
        m_label->setAutoFillBackground(false);
        // Reachable from the keyboard (arrows and Page Up/Down scroll) only when it scrolls.
        setFocusPolicy(scrolls() ? Qt::StrongFocus : Qt::NoFocus);
    }
    [[nodiscard]] QLabel *label() const { return m_label; }
    [[nodiscard]] QSize sizeHint() const override
    {
        const int bar = scrolls() ? verticalScrollBar()->sizeHint().width() : 0;
        return {m_width + bar, std::min(textHeight(), m_maxHeight)};
    }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

private:
    [[nodiscard]] bool scrolls() const { return textHeight() > m_maxHeight; }
    [[nodiscard]] int textHeight() const
    {
        const QFontMetrics metrics(m_label->font());
        const int flags = int(Qt::TextWordWrap | Qt::TextExpandTabs);
        return metrics.boundingRect(QRect(0, 0, m_width, 100000), flags, m_label->text()).height() + 8;
    }
    QLabel *m_label;
    int m_width;
    int m_maxHeight;
};

QMessageBox *makeBox(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setWindowTitle(parent ? parent->window()->windowTitle() : QString());
    box->setText(text);
    box->setStandardButtons(buttons);
    // Yes and No in the window's language; the marked letter answers from the keyboard
    // (D/N in Romanian, Y/N in English), Escape "No".
    if (const QVariant language = parent ? parent->window()->property(DialogLanguageProperty) : QVariant();
        language.isValid()) {
        if (QAbstractButton *yes = box->button(QMessageBox::Yes))
            yes->setText(texts::AnswerYes.text(language.toInt()));
        if (QAbstractButton *no = box->button(QMessageBox::No))
            no->setText(texts::AnswerNo.text(language.toInt()));
    }
    return box;
}

// Opens the box with its text in a scroll area no wider and no taller than the window allows
// (the icon, the buttons and the box's margins need about 120 by 140 pixels). Done last: the
// box lays itself out anew whenever its icon or buttons change.
void openBox(QMessageBox *box)
{
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    if (label && grid && grid->indexOf(label) >= 0) {
        const QWidget *window = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        const QSize room = window ? window->size() : QSize(480, 600);
        auto *scroll =
            new BoxText(box->text(), std::clamp(room.width() - 120, 160, 380), std::max(120, room.height() - 140));
        scroll->setObjectName(QStringLiteral("MessageBoxText"));
        scroll->label()->setTextInteractionFlags(label->textInteractionFlags());
        delete grid->replaceWidget(label, scroll);
        label->hide();
    }
    box->open();
}

QMessageBox *askBox(QWidget *parent, const QString &text, std::function<void()> onYes, std::function<void()> onNo,
                    QMessageBox::StandardButton enterAnswer)
{
    QMessageBox *box = makeBox(parent, text, QMessageBox::Yes | QMessageBox::No);
    box->setIcon(QMessageBox::Question);
    box->setDefaultButton(enterAnswer);
    box->setEscapeButton(QMessageBox::No);
    // The context object keeps a callback from running after its window is gone.
    QObject *context = parent ? static_cast<QObject *>(parent) : box;
    QObject::connect(box, &QMessageBox::finished, context, [box, yes = std::move(onYes), no = std::move(onNo)](int) {
        const bool accepted = box->clickedButton() == box->button(QMessageBox::Yes);
        if (accepted && yes)
            yes();
        else if (!accepted && no)
            no();
    });
    return box;
}

} // namespace

void ShowMessage(QWidget *parent, const QString &text)
{
    QMessageBox *box = makeBox(parent, text, QMessageBox::Ok);
    box->setIcon(QMessageBox::Information);
    openBox(box);
}

void AskYesNo(QWidget *parent, const QString &text, std::function<void()> onYes, std::function<void()> onNo)
{
    openBox(askBox(parent, text, std::move(onYes), std::move(onNo), QMessageBox::Yes));
}

void AskBeforeDestroying(QWidget *parent, const QString &text, std::function<void()> onYes, std::function<void()> onNo)
{
    openBox(askBox(parent, text, std::move(onYes), std::move(onNo), QMessageBox::No));
}

void ShowMessageWithCopy(QWidget *parent, const QString &text, const QString &value)
{
    QMessageBox *box = makeBox(parent, text, QMessageBox::Ok);
    box->setIcon(QMessageBox::Information);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QVariant language = parent ? parent->window()->property(DialogLanguageProperty) : QVariant();
    QPushButton *copy =
        box->addButton(texts::CopyValue.text(language.isValid() ? language.toInt() : 1), QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("ButonCopiaza"));
    box->setDefaultButton(QMessageBox::Ok);
    QObject::connect(copy, &QPushButton::clicked, box, [value] { QGuiApplication::clipboard()->setText(value); });
    openBox(box);
}

void ShowNotice(QWidget *parent, const QString &text, int ms)
{
    QWidget *window = parent ? parent->window() : nullptr;
    if (!window || text.isEmpty())
        return;
    // One notice at a time: a new one replaces the one showing.
    if (auto *old = window->findChild<QLabel *>(QStringLiteral("Notice"), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setObjectName(QString());
        old->deleteLater();
    }
    auto *notice = new QLabel(text, window);
    notice->setObjectName(QStringLiteral("Notice"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice->setStyleSheet(
        QStringLiteral("#Notice{background:#202020;color:#FFFFFF;border-radius:8px;padding:10px 14px;}"));
    access::SetLiveText(notice, text);
    const int width = std::min(window->width() - 40, 440);
    notice->setFixedWidth(width);
    notice->adjustSize();
    notice->move((window->width() - width) / 2,
                 window->height() - notice->height() - std::min(160, window->height() / 5));
    notice->show();
    notice->raise();
    QTimer::singleShot(std::max(ms, 0), notice, &QObject::deleteLater);
}

void AnimateProperty(QObject *target, const QByteArray &property, const QVariant &end, int durationMs,
                     std::function<void()> done)
{
    if (!target)
        return;
    // One animation per property: a new target replaces the running one.
    const QByteArray key = "_anim_" + property;
    if (auto *running = target->property(key.constData()).value<QPropertyAnimation *>()) {
        running->stop(); // deletes itself later
        target->setProperty(key.constData(), QVariant());
    }
    if (durationMs <= 0) {
        target->setProperty(property.constData(), end);
        if (done)
            done();
        return;
    }
    auto *animation = new QPropertyAnimation(target, property, target);
    animation->setDuration(durationMs);
    animation->setEndValue(end);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    target->setProperty(key.constData(), QVariant::fromValue(animation));
    QObject::connect(animation, &QPropertyAnimation::finished, target, [target, key, animation, d = std::move(done)] {
        if (target->property(key.constData()).value<QPropertyAnimation *>() == animation)
            target->setProperty(key.constData(), QVariant());
        if (d)
            d();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace taxi
