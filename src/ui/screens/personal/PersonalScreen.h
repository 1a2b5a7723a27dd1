#pragma once

#include "app/SettingsStore.h"
#include "core/Translate.h"

#include <QWidget>

#include <optional>

class QLineEdit;

namespace taxi {

// The personal-data screen (tab 3): name, phone, e-mail and other information (EdPers1..4)
// with their labels (LbPers1..5). Enter moves to the next field; a tap on the empty part of
// the screen takes the focus away.
class PersonalScreen : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PersonalScreen)

public:
    explicit PersonalScreen(QWidget *parent = nullptr);

    void load(const PersonalData &data);
    [[nodiscard]] PersonalData data() const;
    [[nodiscard]] QLineEdit *field(int n) const; // 1..4

    // Replaces a leading "+" of the phone field by "00", then checks the fields: the message
    // of the first rule they break, or nothing when they are valid.
    [[nodiscard]] std::optional<TextPair> normaliseAndValidate();
    // Focus to the name field when it is blank, else to the phone field when that is blank.
    void focusFirstBlank();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<QLineEdit *> m_fields;
};

// The message for a validation failure of personal data; nothing for valid data.
[[nodiscard]] std::optional<TextPair> PersonalDataMessage(PersonalDataError error);

} // namespace taxi
