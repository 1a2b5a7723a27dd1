#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The scheduled order ("Programare.dba", one record): at most one, for a later hour of today or
// tomorrow in five-minute steps. It is due from one minute before to two minutes after its
// moment; a later check discards it. A record whose creation date cannot be read is never due.
namespace taxi::orders {

// "astăzi la ora 14:25" / "for today at 14:25", or tomorrow when `now` is past hour:minute.
[[nodiscard]] QString SchedulePhrase(int language, int hour, int minute, const QTime &now);
// The moment a record is due; none when its creation date cannot be read.
[[nodiscard]] std::optional<QDateTime> ScheduleTarget(const QString &record);
// "Comandă TAXI:" / "Order TAXI:" (or for tomorrow), CR LF and the record's address line.
[[nodiscard]] QString ScheduleTitle(int language, const QString &record, const QTime &now);

enum class ScheduleCheck {
    None,    // nothing scheduled, or its date cannot be read
    Early,   // not yet
    Due,     // open the order screen with it (the file is emptied)
    Expired, // discarded (the file is emptied)
    NoPlace, // due but without a pickup point: discarded
};

class Scheduler
{
public:
    explicit Scheduler(QString path);

    [[nodiscard]] bool exists() const;
    [[nodiscard]] QString record() const;
    bool save(const QString &record) const;
    // Saves the empty record.
    bool cancel() const;
    // What the due check at `now` finds, changing nothing; on Due the record is returned in `due`.
    ScheduleCheck peek(const QDateTime &now, QString *due = nullptr) const;
    // The due check at `now`: as peek, and a record found due, expired or without a place is
    // emptied.
    ScheduleCheck check(const QDateTime &now, QString *due = nullptr) const;

private:
    QString m_path;
};

} // namespace taxi::orders
