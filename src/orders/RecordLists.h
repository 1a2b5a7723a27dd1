#pragma once

#include "orders/OrderRecords.h"

#include <QList>
#include <QString>

#include <functional>

// The order history ("Istoric.dba") and the inbox ("Mesaje.dba"): table files of at most 50
// rows, newest last in the file and first on screen. A full file drops its oldest row for a
// new one. Every operation opens, acts and closes; a line that is no record is not a row, and
// is kept aside by the table file (RecordTable).
namespace taxi::orders {

// One entry of a list: its row in the file and the text shown.
struct ListEntry {
    int row = 0;
    QString text;
    friend bool operator==(const ListEntry &, const ListEntry &) = default;
};

class RecordList
{
public:
    explicit RecordList(QString path);
    virtual ~RecordList() = default;
    RecordList(const RecordList &) = default;
    RecordList &operator=(const RecordList &) = default;

    [[nodiscard]] const QString &path() const { return m_path; }
    [[nodiscard]] int count() const;
    [[nodiscard]] QString record(int row) const;
    // Adds a record as the newest row (the oldest goes when the file is full); its row or 0.
    int append(const QString &record) const;
    // Deletes row `row` (> 0); the rows after it move up by one.
    bool remove(int row) const;
    // Deletes several rows, the highest first so that the other numbers stay valid.
    int removeRows(QList<int> rows) const;
    // Leaves an empty file.
    bool clear() const;
    // Every row, newest first, with its display text in `language`.
    [[nodiscard]] QList<ListEntry> entries(int language) const;
    [[nodiscard]] virtual QString entryText(const QString &record, int language) const = 0;

private:
    QString m_path;
};

// The numbers of the entries still shown after row `deleted` went: every number above it
// moves down by one; the deleted one is dropped.
[[nodiscard]] QList<int> RenumberAfterDelete(const QList<int> &rows, int deleted);

class HistoryStore : public RecordList
{
public:
    using RecordList::RecordList;
    // "[101] (TAXI [102])" CR LF the address line, and CR LF how the order ended when the row
    // keeps it.
    [[nodiscard]] QString entryText(const QString &record, int language) const override;
    // "Finished", "Cancelled by you", … ; empty for None.
    [[nodiscard]] static QString OutcomeText(HistoryOutcome outcome, int language);
    // The address line of a record: street, "Nr. " number, "Bl. " block, … each followed by a blank.
    [[nodiscard]] static QString AddressLine(const QString &record, int language);
    // "NUVO,17" for [102] "17-NUVO"; empty when either part is missing.
    [[nodiscard]] static QString CarKeyOf(const QString &record);
    [[nodiscard]] QString carKey(int row) const { return CarKeyOf(record(row)); }

    // Writes the history row of the order under way, known by `orderKey` (its pickup point),
    // unless that order's row was already written — also by an earlier run of
    // the application, as when an order is recovered after a restart. The written order is
    // remembered in "IstoricComanda.dba" beside the history (its key and the row's [101]).
    // Returns the new row, or 0.
    int appendForOrder(const QString &orderKey, const QString &record) const;
    // The row of the order under way, found by the remembered key and moment (rows move when
    // older ones are deleted), its record in `found`; 0 when the order has no row or the passenger
    // deleted it.
    [[nodiscard]] int orderRow(QString *found = nullptr) const;
    // The order under way is served by another car (the passenger refused the first one): its
    // row names that car. Returns the row when it changed, else 0.
    int setOrderCar(const QString &car, const QString &shortName) const;
    // How the order under way ended (or that it runs). Returns the row when it changed, else 0.
    int setOrderOutcome(HistoryOutcome outcome) const;
    // The order under way ended, or a new one starts: the next row is a new order's.
    void forgetOrder() const;

private:
    [[nodiscard]] QString orderMarkPath() const;
    // Rewrites the order's row with `change` applied; the row when the record changed, else 0.
    int changeOrderRow(const std::function<QString(const QString &)> &change) const;
};

class MessageStore : public RecordList
{
public:
    using RecordList::RecordList;
    // "[102] direction" CR LF "[103]".
    [[nodiscard]] QString entryText(const QString &record, int language) const override;
    // "-> to driver (17)", "<- from dispatch", … ; empty for an unknown kind.
    [[nodiscard]] static QString Direction(const QString &kind, const QString &car, int language);
};

} // namespace taxi::orders
