/*
 * Builds four labelled personal-data fields and keeps them in m_fields in the order name, phone,
 * e-mail, other. Every accessor indexes that list by position. load and data copy a PersonalData
 * in and out in that order. normaliseAndValidate rewrites the phone field, then reads all fields
 * back and turns the validator's error into a message through PersonalDataMessage.
 */
#include "ui/screens/personal/PersonalScreen.h"

#include "core/Texts.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace taxi {

std::optional<TextPair> PersonalDataMessage(PersonalDataError error)
{
    // A value not listed here falls out of the switch to nullopt, so only the three named errors
    // yield a message.
    switch (error) {
    case PersonalDataError::Name:
        return texts::NameTooShort;
    case PersonalDataError::Phone:
        return texts::IncorrectPhone;
    case PersonalDataError::Mail:
        return texts::IncorrectEmail;
    case PersonalDataError::None:
        break;
    }
    return std::nullopt;
}

PersonalScreen::PersonalScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LayoutDatePersonale"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(4);
    // Field n ends up at index n-1 of m_fields, the offset that field(n) undoes.
    for (int n = 1; n <= 4; ++n) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("LbPers") + QString::number(n));
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("EdPers") + QString::number(n));
        // Only the phone field (2) and the e-mail field (3) get input-method hints for on-screen
        // keyboards.
        if (n == 2)
            edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        else if (n == 3)
            edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        label->setBuddy(edit); // the field is named by its label
        layout->addWidget(label);
        layout->addWidget(edit);
        layout->addSpacing(8);
        m_fields.append(edit);
    }
    // LbPers5 is a fifth label with no field after it.
    auto *note = new QLabel(this);
    note->setObjectName(QStringLiteral("LbPers5"));
    layout->addWidget(note);
    layout->addStretch(1);

    // Enter moves name → phone → e-mail → other.
    for (int n = 0; n < 3; ++n) {
        // Indices 0..2 are chained to 1..3. The last field (other) has no successor, so Enter
        // there moves nothing.
        QLineEdit *next = m_fields.at(n + 1);
        connect(m_fields.at(n), &QLineEdit::returnPressed, next, [next] { next->setFocus(); });
    }
}

void PersonalScreen::load(const PersonalData &data)
{
    m_fields.at(0)->setText(data.name);
    m_fields.at(1)->setText(data.phone);
    m_fields.at(2)->setText(data.mail);
    m_fields.at(3)->setText(data.other);
}

PersonalData PersonalScreen::data() const
{
    return {m_fields.at(0)->text(), m_fields.at(1)->text(), m_fields.at(2)->text(), m_fields.at(3)->text()};
}

QLineEdit *PersonalScreen::field(int n) const
{
    // An out-of-range n gives nullptr instead of failing in at(). For example, field(4) is index 3
    // and field(5) is null.
    return n >= 1 && n <= m_fields.size() ? m_fields.at(n - 1) : nullptr;
}

std::optional<TextPair> PersonalScreen::normaliseAndValidate()
{
    QLineEdit *phone = m_fields.at(1);
    // The field is written only when normalising changed it, which avoids a needless setText on
    // the passenger's text.
    const QString normalised = NormalisePhone(phone->text());
    if (normalised != phone->text())
        phone->setText(normalised);
    // The fields are read after the rewrite, so validation sees the normalised phone.
    const PersonalData d = data();
    return PersonalDataMessage(ValidatePersonalData(d.name, d.phone, d.mail));
}

void PersonalScreen::focusFirstBlank()
{
    // Trimmed text is used, so a field of spaces counts as blank. When both fields are filled, the
    // focus stays where it is.
    if (m_fields.at(0)->text().trimmed().isEmpty())
        m_fields.at(0)->setFocus();
    else if (m_fields.at(1)->text().trimmed().isEmpty())
        m_fields.at(1)->setFocus();
}

void PersonalScreen::mousePressEvent(QMouseEvent *event)
{
    // A press that reaches the screen itself rather than a child field drops whatever focus a
    // widget holds.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    QWidget::mousePressEvent(event);
}

} // namespace taxi
