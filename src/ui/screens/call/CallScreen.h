#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace taxi {

// The call screen (tab 7): up to ten rows LCall1..10, each with a phone picture, its entry
// text CCall1..10 ("name" CR "phone") and the operator picture of the number. A tap on a
// row asks for a call through `callRequested` with the row's dialable number.
class CallScreen : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallScreen)

public:
    static constexpr int RowCount = 10;
    static constexpr double CallFontSize = 20;

    explicit CallScreen(QWidget *parent = nullptr);

    // Entry i goes to row i + 1; missing entries leave their rows empty (and hidden).
    void setEntries(const QStringList &entries);
    // Places the rows for a window whose client area is `client`.
    void layOutRows(QSize client);
    [[nodiscard]] QPushButton *row(int n) const; // 1..10
    // Calls the number of row n (1..10; anything else does nothing).
    void Formeaza(int ixTel);

Q_SIGNALS:
    // A non-empty dialable number ("tel:" is the caller's business).
    void callRequested(const QString &number);

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Row {
        QPushButton *button = nullptr;
        QLabel *phone = nullptr;
        QLabel *text = nullptr;
        QLabel *operatorImage = nullptr;
    };
    QList<Row> m_rows;
    QSize m_client; // the client size of the last layout
};

} // namespace taxi
