#pragma once

#include <QWidget>

class QLabel;
class QListWidget;

namespace taxi {

// The schedule screen (tab 9): the prompt CProgramare, the chosen time COra ":" CMinute, and the
// hour list ListViewOra (header, then hours 00..23) beside the minute list ListViewMinute
// (header, then minutes 00, 05, … 55). Item k of a list is its row k (the header is row 0).
class ScheduleScreen : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScheduleScreen)

public:
    explicit ScheduleScreen(QWidget *parent = nullptr);

    [[nodiscard]] QListWidget *hours() const { return m_hours; }
    [[nodiscard]] QListWidget *minutes() const { return m_minutes; }
    void setPrompt(const QString &text);
    [[nodiscard]] QString prompt() const;
    void setTime(const QString &hour, const QString &minute);
    [[nodiscard]] QString timeText() const;
    // Fills both lists in `language` (ListaOraMinut).
    void fillLists(int language);

protected:
    void changeEvent(QEvent *event) override;

private:
    QLabel *m_prompt = nullptr;
    QLabel *m_hour = nullptr;
    QLabel *m_minute = nullptr;
    QListWidget *m_hours = nullptr;
    QListWidget *m_minutes = nullptr;
};

} // namespace taxi
