/*
 * Drives the scheduled order. The hour and minute lists feed m_hourTag, m_minuteTag and the
 * badges. ShowScreenProgram prepares the screen from the stored schedule or from a blank choice.
 * ProgramareComanda checks the address and time and asks before saveSchedule composes and stores
 * the order. VerificaProgramare runs on the session's scheduleCheckDue signal: a due schedule
 * opens on the order screen through openDue, or, while an order runs, it is reminded and held in
 * m_dueAfterOrder until orderEnded repeats the check. now() uses the injected clock when one is
 * set.
 */
#include "ui/screens/schedule/ScheduleController.h"

#include "app/ClientServices.h"
#include "core/FixedFormats.h"
#include "core/TextHelpers.h"
#include "core/Texts.h"
#include "orders/OrderRecords.h"
#include "ui/frame/Dialogs.h"
#include "ui/frame/WindowUtil.h"
#include "ui/map/MapWidget.h"
#include "ui/platform/DesktopNotifier.h"
#include "ui/platform/Sounds.h"
#include "ui/screens/map/MapScreen.h"
#include "ui/screens/order/OrderController.h"
#include "ui/screens/order/OrderScreen.h"
#include "ui/screens/schedule/ScheduleScreen.h"

#include <QListWidget>

namespace taxi {

namespace {
const QString Notification = QStringLiteral("PRGORDER");
// Pads to two digits: two(7) gives "07" and two(12) gives "12".
QString two(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}
} // namespace

ScheduleController::ScheduleController(ClientServices &services, ScheduleScreen &screen, OrderScreen &orderScreen,
                                       OrderController &orders, MapScreen &map, DesktopNotifier *notifier,
                                       SoundPlayer *sounds, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
    , m_orderScreen(orderScreen)
    , m_orders(orders)
    , m_map(map)
    , m_notifier(notifier)
    , m_sounds(sounds)
    , m_window(window)
{
    // Row 0 is the header, so row k means hour k-1. The header or no selection (-1) leaves the tag
    // at 0 and the badge unchanged. Example: row 9 sets the hour to "08" and keeps the minute half
    // of the badge text.
    connect(m_screen.hours(), &QListWidget::currentRowChanged, this, [this](int k) {
        m_hourTag = std::max(0, k);
        if (k > 0)
            m_screen.setTime(two(k - 1), m_screen.timeText().section(u':', 1));
    });
    // Minute rows step by 5: row 4 sets the minute to (4-1)*5 = 15, shown as "15".
    connect(m_screen.minutes(), &QListWidget::currentRowChanged, this, [this](int k) {
        m_minuteTag = std::max(0, k);
        if (k > 0)
            m_screen.setTime(m_screen.timeText().section(u':', 0, 0), two((k - 1) * 5));
    });
    connect(&m_services.session(), &DispatchSession::scheduleCheckDue, this, &ScheduleController::VerificaProgramare);
    // After the order's own end steps (queued), the schedule that waited for it opens.
    connect(&m_services.orders(), &orders::OrderMachine::orderEnded, this, &ScheduleController::orderEnded,
            Qt::QueuedConnection);
}

int ScheduleController::language() const
{
    return m_services.language();
}

QDateTime ScheduleController::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void ScheduleController::clearSelection()
{
    // The blockers keep the row handlers out of this reset. The tags and badges are reset by hand
    // below.
    const QSignalBlocker h(m_screen.hours());
    const QSignalBlocker m(m_screen.minutes());
    m_screen.hours()->setCurrentRow(-1);
    m_screen.minutes()->setCurrentRow(-1);
    m_screen.hours()->scrollToTop();
    m_screen.minutes()->scrollToTop();
    m_hourTag = 0;
    m_minuteTag = 0;
    m_screen.setTime(QStringLiteral("??"), QStringLiteral("??"));
    m_screen.setPrompt(GetTranslate(language(), texts::SelectHourMinute));
}

bool ScheduleController::ShowScreenProgram(bool fromOrderScreen)
{
    // The screen opens when a schedule exists, or when a valid pickup with a non-blank street can
    // be scheduled. Otherwise it refuses with a message.
    const bool exists = m_services.scheduler().exists();
    const bool place = m_services.pickup().isValid() && !m_orderScreen.address().street.trimmed().isEmpty();
    if (!place && !exists) {
        ShowMessage(m_window, GetTranslate(language(), texts::NoAddressSelected));
        return false;
    }
    // Remembered for saveSchedule and AnulareProgramareComanda, which use it to choose where the
    // passenger goes afterwards.
    m_returnToOrder = fromOrderScreen;
    // The lists are refilled in the current language, and fillLists keeps rows already selected.
    m_screen.fillLists(language());
    if (exists)
        DateProgramare();
    else
        clearSelection();
    return true;
}

void ScheduleController::DateProgramare()
{
    const QString record = m_services.scheduler().record();
    // Tags 24 and 25 of the stored record hold the hour and minute. Unparsable values fall back to
    // -1 and -10, which both fail the range checks below (-10 gives k = lround(-1) = -1).
    const QString hour = TagField(24, record);
    const QString minute = TagField(25, record);
    m_screen.setTime(hour, minute);
    const int h = IntOrDefault(hour, -1);
    const int m = IntOrDefault(minute, -10);
    // Signals are blocked so selecting rows does not rewrite the badges just set from the record.
    const QSignalBlocker hb(m_screen.hours());
    const QSignalBlocker mb(m_screen.minutes());
    if (h >= 0 && h < 24) {
        m_hourTag = h + 1;
        m_screen.hours()->setCurrentRow(m_hourTag);
        m_screen.hours()->scrollToItem(m_screen.hours()->item(m_hourTag));
    }
    // The minute is rounded to the nearest 5-minute row. Minute 17 gives 17/5+1 = 4.4, which is
    // row 4 (15). Minute 58 gives 12.6, which rounds to 13 and lies outside 1..12, so no minute
    // row is selected.
    const int k = int(std::lround(m / 5.0 + 1));
    if (k > 0 && k <= 12) {
        m_minuteTag = k;
        m_screen.minutes()->setCurrentRow(k);
        m_screen.minutes()->scrollToItem(m_screen.minutes()->item(k));
    }
    m_screen.setPrompt(orders::ScheduleTitle(language(), record, now().time()));
}

void ScheduleController::ProgramareComanda()
{
    const int lang = language();
    const orders::OrderAddress address = m_orderScreen.address();
    if (!m_services.pickup().isValid() || address.street.trimmed().isEmpty()) {
        ShowMessage(m_window, GetTranslate(lang, texts::NoAddressSelected));
        return;
    }
    // A tag of 0 means the header or nothing was chosen in that list.
    if (m_hourTag < 1 || m_minuteTag < 1) {
        ShowMessage(m_window, GetTranslate(lang, texts::MustSelectHourMinute));
        return;
    }
    // Besides the street, at least one of number, block or landmark must be filled.
    if (address.number.trimmed().isEmpty() && address.block.trimmed().isEmpty() &&
        address.landmark.trimmed().isEmpty()) {
        ShowMessage(m_window, GetTranslate(lang, texts::StreetNumberEmpty));
        return;
    }
    // Tags are turned back into a time: hour tag 9 becomes 8, and minute tag 4 becomes 4*5-5 = 15.
    const QString question = GetTranslate(lang, texts::ScheduleQuestion) +
                             orders::SchedulePhrase(lang, m_hourTag - 1, m_minuteTag * 5 - 5, now().time()) +
                             QStringLiteral(":\r\n") + orders::AddressProgram(lang, address);
    // saveSchedule runs only when the passenger answers Yes.
    AskYesNo(m_window, question, [this] { saveSchedule(); });
}

void ScheduleController::saveSchedule()
{
    const orders::OrderAddress address = m_orderScreen.address();
    // The sender comes from the session's hardware key, the device position, the language and the
    // stored personal data. The body comes from the order screen's address, the pickup point and
    // the options.
    orders::OrderSender sender;
    sender.hardwareKey = m_services.session().state().HardwareKey;
    sender.deviceLat = m_services.device().lat();
    sender.deviceLon = m_services.device().lon();
    sender.language = language();
    sender.name = m_services.personal().name;
    sender.phone = m_services.personal().phone;
    sender.mail = m_services.personal().mail;
    sender.other = m_services.personal().other;
    const msg::OrderFields body = orders::ComposeOrder(sender, address, m_services.pickup().lat(),
                                                       m_services.pickup().lon(), m_orderScreen.options());
    // The stored record holds the composed order, the current time, and the chosen hour and
    // minute.
    if (!m_services.scheduler().save(orders::ScheduleRecord(body, now(), m_hourTag - 1, m_minuteTag * 5 - 5))) {
        // Nothing is scheduled: the passenger stays on the screen and may try again.
        ShowMessage(&m_screen, GetTranslate(language(), texts::ScheduleNotSaved));
        return;
    }
    if (m_notifier)
        m_notifier->Notify(Notification, GetTranslate(language(), texts::ScheduledTaxiOrder),
                           orders::AddressProgram(language(), address));
    // The tool bar is told to follow the new schedule. The passenger then returns to the order
    // screen or the map, depending on where the schedule screen was opened from.
    Q_EMIT toolbarChanged();
    if (m_returnToOrder)
        Q_EMIT orderScreenRequested();
    else
        Q_EMIT mapRequested();
    ShowNotice(m_window, GetTranslate(language(), texts::OrderScheduledNotice) +
                             orders::SchedulePhrase(language(), m_hourTag - 1, m_minuteTag * 5 - 5, now().time()));
}

void ScheduleController::AnulareProgramareComanda()
{
    // The stored schedule and its notification are dropped and the choice is reset. Opened from
    // the order screen, the passenger stays; otherwise the map is requested.
    m_services.scheduler().cancel();
    if (m_notifier)
        m_notifier->Cancel(Notification);
    clearSelection();
    Q_EMIT toolbarChanged();
    if (!m_returnToOrder)
        Q_EMIT mapRequested();
}

void ScheduleController::VerificaProgramare()
{
    const orders::Scheduler &scheduler = m_services.scheduler();
    // An order counts as running when the session reports an active order or the order machine's
    // appMode() is 3.
    const bool orderRuns = m_services.session().ExistaComandaActiva() != 0 || m_services.orders().appMode() == 3;
    if (m_dueAfterOrder) {
        // Reminded during the ride: it waits, past its window too, until the ride ends.
        if (!scheduler.exists()) {
            m_dueAfterOrder = false;
        } else if (!orderRuns) {
            const QString record = scheduler.record();
            scheduler.cancel();
            openDue(record);
        }
        return;
    }
    QString record;
    // While an order runs nothing is emptied: a due schedule is never thrown away unseen.
    const orders::ScheduleCheck result = orderRuns ? scheduler.peek(now(), &record) : scheduler.check(now(), &record);
    // During an order only Due matters here, and peek leaves the file as it is for a later check.
    if (orderRuns) {
        if (result == orders::ScheduleCheck::Due)
            remindDuringOrder(record);
        return;
    }
    // These results only withdraw the notification and refresh the tool bar here.
    if (result == orders::ScheduleCheck::Expired || result == orders::ScheduleCheck::NoPlace) {
        if (m_notifier)
            m_notifier->Cancel(Notification);
        Q_EMIT toolbarChanged();
        return;
    }
    // With no order running, a due schedule opens at once. Any other result does nothing.
    if (result == orders::ScheduleCheck::Due)
        openDue(record);
}

void ScheduleController::remindDuringOrder(const QString &record)
{
    // The passenger hears of it now and gets it on the order screen once this order ends.
    m_dueAfterOrder = true;
    // This is the same address extraction openDue uses, so the reminder and the later form name
    // the same address.
    const orders::OrderAddress address = orders::AddressFromRecord(record, 2);
    const QString text =
        GetTranslate(language(), texts::ScheduleWaitsForOrder) + u"\r\n" + orders::AddressProgram(language(), address);
    if (m_notifier)
        m_notifier->Notify(Notification, GetTranslate(language(), texts::ScheduledTaxiOrder), text);
    m_map.ArataInfo(text, false);
    if (m_sounds)
        m_sounds->Play(Sound::Alert);
}

void ScheduleController::orderEnded()
{
    // Only a schedule held back during the order triggers a check. The queued connection makes
    // this run after the order's own end handling.
    if (m_dueAfterOrder)
        VerificaProgramare();
}

void ScheduleController::openDue(const QString &record)
{
    // Cleared first, because the record is now being shown, so a later orderEnded has nothing to
    // reopen.
    m_dueAfterOrder = false;
    // Tags 8 and 9 hold the stored pickup position, with 360 as the fallback when they do not
    // parse.
    const double lat = FloatOrDefault(TagField(8, record), 360);
    const double lon = FloatOrDefault(TagField(9, record), 360);
    const orders::OrderAddress address = orders::AddressFromRecord(record, 2);
    // The map, the pickup point and the order machine are moved to the stored place before the
    // order screen opens with the stored address and tag 22 of the record.
    m_map.mapWidget()->SetCenter(lat, lon);
    m_services.pickup().moveTo(lat, lon);
    m_services.pickup().setAddress({address.street, address.number, address.block, address.entrance, address.landmark,
                                    address.observations, QString()},
                                   orders::AddressProgram(language(), address));
    m_services.orders().prepareOrder(lat, lon);
    m_orders.ShowScreenCommand(&address, TagField(22, record));
    if (m_notifier)
        m_notifier->Notify(Notification, GetTranslate(language(), texts::ScheduledTaxiOrder),
                           orders::AddressProgram(language(), address));
    if (m_window)
        BringToFrontNow(m_window);
    // The form opened by itself: the passenger reads why.
    ShowNotice(m_window, GetTranslate(language(), texts::ScheduleDueNotice), 10000);
    if (m_sounds)
        m_sounds->Play(Sound::Alert);
    Q_EMIT toolbarChanged();
}

} // namespace taxi
