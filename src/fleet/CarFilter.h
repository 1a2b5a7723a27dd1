#pragma once

#include "fleet/FleetRules.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace taxi::fleet {

class FleetModel;

// Which cars the map shows: a car filter (car keys "NUVO,12") and a dispatch filter (short
// names). An empty part lets every car through; a car must pass both parts. Keys and names are
// compared whole and literally, so a typed "|" or protocol text never widens the filter.
struct CarFilter {
    QStringList cars;       // in the order they were added
    QStringList dispatches; // short names

    [[nodiscard]] bool isSet() const { return !cars.isEmpty() || !dispatches.isEmpty(); }
    // ExistaInFiltru.
    [[nodiscard]] bool passes(const QString &shortName, const QString &callSign) const;
    [[nodiscard]] bool passes(const Car &car) const { return passes(car.shortName, car.callSign); }
    // The filter as its text "[1]|NUVO,12|[2]|TIRA|[3]" (empty parts stay empty).
    [[nodiscard]] QString text() const;
    // Reads such a text; entries are split at "|", trimmed, blanks dropped.
    [[nodiscard]] static CarFilter fromText(const QString &text);

    friend bool operator==(const CarFilter &, const CarFilter &) = default;
};

// The car filter of the map, the one owner of it. Installed into the fleet model, it decides
// which cars pass; each change re-applies it to every car and reports whether any car is left.
class FleetFilter : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FleetFilter)

public:
    // The dispatch list of the search: row 0 "all" when more than one dispatch is configured.
    static constexpr int AllDispatchesRow = 0;

    // Installs the filter's hook into `model`; the model must outlive the filter.
    explicit FleetFilter(FleetModel &model, QObject *parent = nullptr);
    ~FleetFilter() override;

    [[nodiscard]] const CarFilter &filter() const { return m_filter; }
    [[nodiscard]] bool isSet() const { return m_filter.isSet(); }

    // Replaces the car filter or the dispatch filter (the other part stays) and applies.
    void setCars(const QStringList &keys);
    void setDispatches(const QStringList &shortNames);
    // Clears both parts and applies (the clear-filter button also forgets every selection mark).
    void clear();

    // The rows of the search's dispatch list: "all" (when more than one dispatch is configured),
    // then the short name of every configured dispatch in slot order.
    [[nodiscard]] QStringList searchRows(const QString &allCaption) const;
    // Adds the keys of call sign `callSign` (as typed) to the car filter: for every configured
    // dispatch when `row` is the "all" row of several, else for the dispatch of that row. Returns
    // false (nothing changes) for a blank call sign or a row outside the list.
    bool searchCallSign(const QString &callSign, int row);

    // Applies the filter to every car (AplicaFiltre) and returns how many cars it shows.
    int apply();

Q_SIGNALS:
    // The filter changed and was applied; `shown` cars pass it and are on the map.
    void applied(bool filterSet, int shown);

private:
    [[nodiscard]] QStringList configuredDispatches() const;

    FleetModel &m_model;
    CarFilter m_filter;
    QHash<QString, QSet<QString>> m_carSet; // m_filter.cars by short name: call signs
    QSet<QString> m_dispatchSet;
};

} // namespace taxi::fleet
