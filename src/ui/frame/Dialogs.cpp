#include "ui/frame/Dialogs.h"

#include "core/AccessTexts.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPropertyAnimation>

namespace taxi {

namespace {

QMessageBox *makeBox(QWidget *parent, const QString &text, QMessageBox::StandardButtons buttons)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("MessageBox"));
    box->setWindowTitle(parent ? parent->window()->windowTitle() : QString());
    box->setText(text);
    box->setStandardButtons(buttons);
    // Yes and No in the window's language; the marked letter answers from the keyboard
    // (D/N in Romanian, Y/N in English), Enter the default button, Escape "No".
    if (const QVariant language = parent ? parent->window()->property(DialogLanguageProperty) : QVariant();
        language.isValid()) {
        if (QAbstractButton *yes = box->button(QMessageBox::Yes))
            yes->setText(texts::AnswerYes.text(language.toInt()));
        if (QAbstractButton *no = box->button(QMessageBox::No))
            no->setText(texts::AnswerNo.text(language.toInt()));
    }
    return box;
}

} // namespace

void ShowMessage(QWidget *parent, const QString &text)
{
    QMessageBox *box = makeBox(parent, text, QMessageBox::Ok);
    box->setIcon(QMessageBox::Information);
    box->open();
}

void AskYesNo(QWidget *parent, const QString &text, std::function<void()> onYes, std::function<void()> onNo)
{
    QMessageBox *box = makeBox(parent, text, QMessageBox::Yes | QMessageBox::No);
    box->setIcon(QMessageBox::Question);
    box->setDefaultButton(QMessageBox::No);
    // The context object keeps a callback from running after its window is gone.
    QObject *context = parent ? static_cast<QObject *>(parent) : box;
    QObject::connect(box, &QMessageBox::finished, context, [box, yes = std::move(onYes), no = std::move(onNo)](int) {
        const bool accepted = box->clickedButton() == box->button(QMessageBox::Yes);
        if (accepted && yes)
            yes();
        else if (!accepted && no)
            no();
    });
    box->open();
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
