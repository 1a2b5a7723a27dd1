#pragma once

#include <QString>

#include <functional>

class QObject;
class QWidget;
class QByteArray;

namespace taxi {

// Message boxes and Yes/No questions that never run a nested event loop: each box is opened
// and its answer delivered through a callback, so the main loop, the workers and their
// hand-offs keep running while it is open. Several boxes may be open at once; each deletes
// itself when answered.
// The int property of a window that holds its language; its boxes answer in that language.
inline constexpr char DialogLanguageProperty[] = "language";

void ShowMessage(QWidget *parent, const QString &text);
// `onYes` runs only when the passenger answers Yes; it is dropped if `parent` is gone by then.
// Enter answers Yes: the question offers an action and Enter takes it.
void AskYesNo(QWidget *parent, const QString &text, std::function<void()> onYes, std::function<void()> onNo = {});
// The same for a question whose Yes destroys something (cancel an order, delete): Enter answers No.
void AskBeforeDestroying(QWidget *parent, const QString &text, std::function<void()> onYes,
                         std::function<void()> onNo = {});
// A message with a value the passenger may need elsewhere (a phone number, an address): the
// text can be selected, and a Copy button puts `value` on the clipboard.
void ShowMessageWithCopy(QWidget *parent, const QString &text, const QString &value);
// A short notice at the bottom of the window that goes by itself after `ms` (feedback that
// needs no answer: the order is finished, the order is scheduled).
void ShowNotice(QWidget *parent, const QString &text, int ms = 4000);

// Animations of the window. A duration of 0 or less sets the value at once (tests and
// reduced motion use that); otherwise the property runs to `end` and `done` follows.
void AnimateProperty(QObject *target, const QByteArray &property, const QVariant &end, int durationMs,
                     std::function<void()> done = {});

} // namespace taxi
